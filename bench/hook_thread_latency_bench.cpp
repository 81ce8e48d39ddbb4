// How long another thread waits for an answer from a window of the searching
// thread during a long search, and what taking the thread's messages between
// windows costs the search.
//
// The window stands for the hook library's: it lives on the thread that
// searches, as the library's does on the helper's serving thread, and a probe
// thread sends it SendMessageTimeout one message after another. For farms of
// 1000 and 5000 visible windows it times in the same run:
//   search      findClosestWindow without the pump, as before it had one
//               (closest_window_bench's search column);
//   pumped      findClosestWindow with the request's HookThreadPump;
//   waits       of the sends that started during a pumped search (three
//               runs): the longest, the 99th percentile, and how many of all
//               waited more than a frame (16 ms at 60 Hz);
//   idle        the same of sends to the thread while it only waits for
//               messages, as long as a pumped search takes: the floor that
//               the machine's own scheduling sets, which no pump can beat;
//   unpumped    the longest wait during one search without the pump.
// Search times are medians of interleaved runs; the spread is the lowest and
// highest pumped/search ratio of a pair of runs. Last, the cost of one look
// of the pump alone. Goal: no wait over 16 ms beyond what the idle thread
// shows, whatever the search takes; pumped at most 1.02 times search.
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "window_walk.h"
#include "fixtures/stand_in_hook.h"
#include "platform/message_pump.h"
#include "request/hook_thread_pump.h"
#include "search/closest_window.h"

namespace hookhelper::bench {
namespace {

constexpr int runs = 5;
constexpr int probedRuns = 3;
constexpr std::u16string_view searchSpecification = u"800,600,Window10";

constexpr double frameMs = 16;

// The waits of the sends of one or more probed runs, in milliseconds.
struct Waits {
    std::vector<double> ms;

    void add(const Waits& more) { ms.insert(ms.end(), more.ms.begin(), more.ms.end()); }
    [[nodiscard]] double worst() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
    [[nodiscard]] double percentile99() const {
        if (ms.empty()) return 0;
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() * 99 / 100];
    }
    // Tells a lone stall of a loaded machine from waits that are long by design.
    [[nodiscard]] size_t overAFrame() const {
        return static_cast<size_t>(std::count_if(ms.begin(), ms.end(), [](double wait) { return wait > frameMs; }));
    }
};

// Sends the probe to `window` from a thread of its own while `work` runs on
// the calling thread; the waits of the sends that started before `work` ended.
template <typename Work>
Waits waitsDuring(HWND window, Work&& work) {
    std::atomic<bool> working{true};
    std::atomic<bool> probing{true};
    Waits waits;
    std::thread prober([&] {
        while (working) {
            DWORD_PTR answer = 0;
            const double waitMs = bench::millisecondsOf([&] {
                SendMessageTimeoutW(window, standInProbeMessage, 0, 0, SMTO_NORMAL, 60000, &answer);
            });
            waits.ms.push_back(waitMs);
        }
        probing = false;
    });
    work();
    working = false;
    // The last send may still wait for this thread: answer it.
    while (probing) {
        dispatchQueuedMessages();
        Sleep(1);
    }
    prober.join();
    return waits;
}

// Takes the thread's messages as the serving loop does between requests, for `milliseconds`.
void waitForMessagesOnly(double milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(milliseconds);
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count() + 1;
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        dispatchQueuedMessages();
    }
}

struct Figures {
    std::vector<double> search, pumped, ratios;
    Waits pumpedWaits;    // over all probed runs
    Waits idleWaits;      // over as many runs of the idle thread
    Waits unpumpedWaits;
    bool wrongWindow = false;
};

void measure(DWORD processId, HWND expected, HWND probed, Figures& figures) {
    auto snapshot = [&] { return adoptHandle(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, processId)); };
    auto search = [&] {
        UniqueHandle threads = snapshot();
        return bench::millisecondsOf([&] {
            figures.wrongWindow |= findClosestWindow(processId, searchSpecification, std::move(threads)) != expected;
        });
    };
    auto pumped = [&] {
        UniqueHandle threads = snapshot();
        return bench::millisecondsOf([&] {
            HookThreadPump pump;
            figures.wrongWindow |= findClosestWindow(processId, searchSpecification, std::move(threads),
                                                     [&pump] { pump.betweenWindows(); }) != expected;
        });
    };
    search();  // warms up both paths
    pumped();
    for (int run = 0; run < runs; ++run) {  // interleaved, so that drift hits both alike
        figures.search.push_back(search());
        figures.pumped.push_back(pumped());
        figures.ratios.push_back(figures.pumped.back() / figures.search.back());
    }
    const double idleMs = median(figures.pumped);
    for (int run = 0; run < probedRuns; ++run) {  // interleaved too
        figures.pumpedWaits.add(waitsDuring(probed, [&] { pumped(); }));
        figures.idleWaits.add(waitsDuring(probed, [&] { waitForMessagesOnly(idleMs); }));
    }
    figures.unpumpedWaits = waitsDuring(probed, [&] { search(); });
}

// Microseconds that one look of the pump costs, averaged over many looks at
// the pace of nothing else: mostly a clock read, and once per interval a look
// at the queue. Beside the search's own cost per window, it shows what the noise of
// a shared machine hides in the ratios.
double pumpMicrosecondsPerLook() {
    constexpr int looks = 1000000;
    HookThreadPump pump;
    const double totalMs = bench::millisecondsOf([&] {
        for (int look = 0; look < looks; ++look) pump.betweenWindows();
    });
    return totalMs * 1000.0 / looks;
}

void printFigures(int windowCount, const Figures& figures) {
    const double searchMs = median(figures.search);
    const double pumpedMs = median(figures.pumped);
    const auto [lowest, highest] = std::minmax_element(figures.ratios.begin(), figures.ratios.end());
    const Waits& busy = figures.pumpedWaits;
    const Waits& idle = figures.idleWaits;
    std::printf("%8d %10.1f %10.1f %7.3f %6.3f-%6.3f | %8.1f %8.1f %4zu/%-4zu | %8.1f %8.1f %4zu/%-4zu | %9.1f%s\n",
                windowCount, searchMs, pumpedMs, pumpedMs / searchMs, *lowest, *highest, busy.worst(),
                busy.percentile99(), busy.overAFrame(), busy.ms.size(), idle.worst(), idle.percentile99(),
                idle.overAFrame(), idle.ms.size(), figures.unpumpedWaits.worst(),
                figures.wrongWindow ? "  (wrong window found)" : "");
    std::fflush(stdout);
}

int runBenchmark() {
    const HWND probed = makeStandInProbeWindow(GetModuleHandleW(nullptr));
    if (!probed) {
        std::printf("no probed window (%lu)\n", GetLastError());
        return 1;
    }
    std::printf("pump interval %lld ms\n", static_cast<long long>(HookThreadPump::interval.count()));
    std::printf("%8s %10s %10s %7s %13s | %-27s | %-27s | %9s\n", "", "", "", "", "",
                "waits of a searching thread", "waits of an idle thread", "unpumped");
    std::printf("%8s %10s %10s %7s %13s | %8s %8s %9s | %8s %8s %9s | %9s\n", "windows", "search ms", "pumped ms",
                "ratio", "ratio spread", "worst ms", "99% ms", ">16 ms", "worst ms", "99% ms", ">16 ms",
                "worst ms");
    for (const int windowCount : {1000, 5000}) {
        WindowFarm farm(manyWindowsScene(windowCount));
        Figures figures;
        measure(farm.processId(), farm.window("w10"), probed, figures);
        printFigures(windowCount, figures);
    }
    std::printf("one look of the pump: %.3f us\n", pumpMicrosecondsPerLook());
    DestroyWindow(probed);
    return 0;
}

}  // namespace
}  // namespace hookhelper::bench

int main() { return hookhelper::bench::runBenchmark(); }

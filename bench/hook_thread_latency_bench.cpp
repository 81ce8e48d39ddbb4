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
//   probed      the pumped search while the probe thread sends;
//   worst wait  the longest send that started during a probed search, how
//               many of all those sends waited more than 50 ms, and the
//               longest during one search without the pump, for comparison.
// Search times are medians of interleaved runs; the spread is the lowest and
// highest pumped/search ratio of a pair of runs. Last, the cost of one look
// of the pump alone. Goal: worst wait at most 50 ms whatever the search
// takes, pumped at most 1.02 times search.
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench/window_walk.h"
#include "fixtures/stand_in_hook.h"
#include "request/hook_thread_pump.h"
#include "search/closest_window.h"

namespace hookhelper::bench {
namespace {

constexpr int runs = 5;
constexpr int probedRuns = 3;
constexpr std::u16string_view searchSpecification = u"800,600,Window10";

void dispatchQueuedMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// The sends of one probed run.
struct Waits {
    double worstMs = 0;
    int sends = 0;
    int over50Ms = 0;  // tells a lone stall of a loaded machine from waits that are long by design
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
            waits.worstMs = std::max(waits.worstMs, waitMs);
            ++waits.sends;
            if (waitMs > 50) ++waits.over50Ms;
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

struct Figures {
    std::vector<double> search, pumped, probed, ratios;
    Waits pumpedWaits;    // over all probed runs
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
    for (int run = 0; run < probedRuns; ++run) {
        double probedMs = 0;
        const Waits waits = waitsDuring(probed, [&] { probedMs = pumped(); });
        figures.probed.push_back(probedMs);
        figures.pumpedWaits.worstMs = std::max(figures.pumpedWaits.worstMs, waits.worstMs);
        figures.pumpedWaits.sends += waits.sends;
        figures.pumpedWaits.over50Ms += waits.over50Ms;
    }
    figures.unpumpedWaits = waitsDuring(probed, [&] { search(); });
}

// Microseconds that one look of the pump costs, averaged over many looks at
// the pace of nothing else: mostly a clock read, and every 20 ms a look at the
// queue. Beside the search's own cost per window, it shows what the noise of
// a shared machine hides in the ratios.
double pumpMicrosecondsPerLook() {
    constexpr int looks = 1000000;
    HookThreadPump pump;
    const double totalMs = bench::millisecondsOf([&] {
        for (int look = 0; look < looks; ++look) pump.betweenWindows();
    });
    return totalMs * 1000.0 / looks;
}

int runBenchmark() {
    const HWND probed = makeStandInProbeWindow(GetModuleHandleW(nullptr));
    if (!probed) {
        std::printf("no probed window (%lu)\n", GetLastError());
        return 1;
    }
    std::printf("%8s %10s %10s %7s %13s %10s %7s %14s %14s %14s\n", "windows", "search ms", "pumped ms", "ratio",
                "ratio spread", "probed ms", "ratio", "worst wait ms", "sends >50 ms", "without pump");
    for (const int windowCount : {1000, 5000}) {
        WindowFarm farm(manyWindowsScene(windowCount));
        Figures figures;
        measure(farm.processId(), farm.window("w10"), probed, figures);
        const double searchMs = bench::median(figures.search);
        const double pumpedMs = bench::median(figures.pumped);
        const double probedMs = bench::median(figures.probed);
        const auto [lowest, highest] = std::minmax_element(figures.ratios.begin(), figures.ratios.end());
        std::printf("%8d %10.1f %10.1f %7.3f %6.3f-%6.3f %10.1f %7.3f %14.1f %8d/%-5d %14.1f%s\n", windowCount,
                    searchMs, pumpedMs, pumpedMs / searchMs, *lowest, *highest, probedMs, probedMs / searchMs,
                    figures.pumpedWaits.worstMs, figures.pumpedWaits.over50Ms, figures.pumpedWaits.sends,
                    figures.unpumpedWaits.worstMs, figures.wrongWindow ? "  (wrong window found)" : "");
        std::fflush(stdout);
    }
    std::printf("one look of the pump: %.3f us\n", pumpMicrosecondsPerLook());
    DestroyWindow(probed);
    return 0;
}

}  // namespace
}  // namespace hookhelper::bench

int main() { return hookhelper::bench::runBenchmark(); }

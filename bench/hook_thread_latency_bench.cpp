// How long a message to the helper's hook thread waits while the helper
// searches, against the same thread's idle floor in the same run.
//
// The helper runs as the application starts it: hookhelper_x64.exe from a
// folder of its own, beside the stand-in hook library whose SetHook makes a
// window on the thread that calls it, as a real hook library may. A probe
// thread of this program sends that window one message after another
// (SendMessageTimeout, about every 2 ms) and times each until answered: what
// every hooked keystroke and pointer move waits for. For farms of 1000, 5000
// and 9000 visible windows (a process holds at most 10,000 window handles on
// Windows), interleaved, three times each:
//   idle     the helper waits for requests; as long as the search phase took;
//   search   a client asks the helper about the farm, request after request,
//            for a second at least.
// Per size: median, 99th percentile and worst wait of both phases, the
// search's over the idle figures, and a request's median time. Goal: the 99th
// percentile and the worst during the search at most twice the idle ones.
//
// Before that, the helper's start-up (from CreateProcess until its pipe is
// served, median of five starts) and, after the searches, its working set and
// peak working set.
//
// An argument names another build of the helper to measure in its place (a
// full path), so that two builds can be compared on the same machine at the
// same time of day.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "window_walk.h"
#include "fixtures/stand_in_hook.h"
#include "hookhelper/client.h"
#include "toolkit/child_process.h"

namespace hookhelper::bench {
namespace {

constexpr int rounds = 3;
constexpr int starts = 5;
constexpr double searchPhaseMs = 1000;
constexpr DWORD probePauseMs = 2;
constexpr std::wstring_view searchSpecification = L"800,600,Window10";

// The helper's waits in milliseconds, of one phase over all rounds.
struct Waits {
    std::vector<double> ms;

    [[nodiscard]] double at(double fraction) const {
        if (ms.empty()) return 0;
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, static_cast<size_t>(static_cast<double>(sorted.size()) * fraction))];
    }
    [[nodiscard]] double median() const { return at(0.5); }
    [[nodiscard]] double percentile99() const { return at(0.99); }
    [[nodiscard]] double worst() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

// A folder of its own with the helper and the stand-in hook library that
// makes a window, under the names the application ships them; removed at the end.
class HelperFolder {
public:
    explicit HelperFolder(const std::filesystem::path& helper) {
        const std::filesystem::path bin(programFolder());
        path_ = std::filesystem::temp_directory_path() / ("hookhelper-latency-" + std::to_string(GetCurrentProcessId()));
        std::filesystem::create_directories(path_);
        std::filesystem::copy_file(helper.empty() ? bin / "hookhelper_x64.exe" : helper, path_ / "hookhelper_x64.exe");
        std::filesystem::copy_file(bin / "vandrelhook_with_window.dll", path_ / "vandrelhook_x64.dll");
    }
    ~HelperFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    HelperFolder(const HelperFolder&) = delete;
    HelperFolder& operator=(const HelperFolder&) = delete;

    [[nodiscard]] std::wstring program() const { return (path_ / "hookhelper_x64.exe").wstring(); }
    // The window the stand-in made, from the last "window <handle>" line of its record.
    [[nodiscard]] HWND hookWindow() const {
        HWND window = nullptr;
        std::ifstream log(path_ / standInRecordName);
        for (std::string line; std::getline(log, line);) {
            if (line.starts_with("window ")) {
                window = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(line.substr(7))));
            }
        }
        return window;
    }

private:
    std::filesystem::path path_;
};

// A helper started from `folder`, watching `watched`; null when it did not
// serve within 20 s. `startMs` gets the time from its start until its pipe was served.
ChildProcess startServingHelper(const HelperFolder& folder, DWORD watched, double& startMs) {
    const auto begin = std::chrono::steady_clock::now();
    ChildProcess helper = startProcess(folder.program(), {std::to_wstring(watched)}, {.creationFlags = CREATE_NO_WINDOW});
    if (!helper.process) return helper;
    for (int tries = 0; tries < 20000; ++tries) {
        if (detail::lookAtPipe(helperPipeName).serverId == helper.id) {
            startMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
            return helper;
        }
        if (WaitForSingleObject(helper.process.get(), 1) != WAIT_TIMEOUT) break;
    }
    TerminateProcess(helper.process.get(), 1);
    return {};
}

// Sends the probe to `window` from a thread of its own while `work` runs, and
// adds the waits of the sends that started before `work` ended to `waits`.
template <typename Work>
void probeDuring(HWND window, Waits& waits, Work&& work) {
    std::atomic<bool> working{true};
    std::thread prober([&] {
        while (working) {
            DWORD_PTR answer = 0;
            const double waitMs = millisecondsOf([&] {
                SendMessageTimeoutW(window, standInProbeMessage, 0, 0, SMTO_NORMAL, 60000, &answer);
            });
            if (working) waits.ms.push_back(waitMs);
            Sleep(probePauseMs);
        }
    });
    work();
    working = false;
    prober.join();
}

struct Figures {
    Waits idle, search;
    std::vector<double> requestMs;
    bool wrongWindow = false;
};

// Requests about the farm back to back for at least a search phase; returns how long they took.
double searchPhase(const WindowFarm& farm, DWORD helperId, Figures& figures) {
    // A search of 9000 windows takes longer than the client's usual bound on a loaded machine.
    const HelperQueryOptions options{.helperProcessId = helperId, .replyTimeoutMs = 300000};
    const auto begin = std::chrono::steady_clock::now();
    double elapsedMs = 0;
    while (elapsedMs < searchPhaseMs) {
        ClosestWindowAnswer answer;
        figures.requestMs.push_back(
            millisecondsOf([&] { answer = askClosestWindow(farm.processId(), searchSpecification, options); }));
        figures.wrongWindow |= !answer.answered() || answer.window != farm.window("w10");
        elapsedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    }
    return elapsedMs;
}

void measureSize(int windowCount, HWND hookWindow, DWORD helperId) {
    WindowFarm farm(manyWindowsScene(windowCount));
    Figures figures;
    searchPhase(farm, helperId, figures);  // warms up the farm and the helper
    figures.requestMs.clear();
    for (int round = 0; round < rounds; ++round) {
        double phaseMs = 0;
        probeDuring(hookWindow, figures.search, [&] { phaseMs = searchPhase(farm, helperId, figures); });
        probeDuring(hookWindow, figures.idle, [&] { Sleep(static_cast<DWORD>(phaseMs)); });
    }
    const Waits& idle = figures.idle;
    const Waits& busy = figures.search;
    const double p99Ratio = busy.percentile99() / idle.percentile99();
    const double worstRatio = busy.worst() / idle.worst();
    std::printf("%7d | %6.2f %6.2f %7.2f %5zu | %6.2f %6.2f %7.2f %5zu | %6.2f %6.2f | %9.1f | %s%s\n", windowCount,
                idle.median(), idle.percentile99(), idle.worst(), idle.ms.size(), busy.median(), busy.percentile99(),
                busy.worst(), busy.ms.size(), p99Ratio, worstRatio, median(figures.requestMs),
                p99Ratio <= 2 && worstRatio <= 2 ? "met" : "missed",
                figures.wrongWindow ? "  (wrong or no window found)" : "");
    std::fflush(stdout);
}

void printWorkingSet(HANDLE helper) {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(helper, &counters, sizeof counters)) {
        std::printf("working set: not readable (%lu)\n", GetLastError());
        return;
    }
    std::printf("working set after the searches: %.1f MiB, peak %.1f MiB\n",
                static_cast<double>(counters.WorkingSetSize) / 1048576.0,
                static_cast<double>(counters.PeakWorkingSetSize) / 1048576.0);
}

int runBenchmark(const std::filesystem::path& helperProgram) {
    const HelperFolder folder(helperProgram);
    // The helper ends with the farm it watches, unhooking as it does.
    std::vector<double> startMs;
    for (int start = 0; start < starts; ++start) {
        WindowFarm watched({{.name = "w"}});
        double ms = 0;
        const ChildProcess helper = startServingHelper(folder, watched.processId(), ms);
        if (!helper.process) {
            std::printf("the helper did not serve\n");
            return 1;
        }
        startMs.push_back(ms);
        watched.end();
        WaitForSingleObject(helper.process.get(), 20000);
    }
    std::printf("start-up until served: median %.1f ms (lowest %.1f, highest %.1f)\n", median(startMs),
                *std::min_element(startMs.begin(), startMs.end()), *std::max_element(startMs.begin(), startMs.end()));

    WindowFarm watched({{.name = "w"}});
    double ms = 0;
    const ChildProcess helper = startServingHelper(folder, watched.processId(), ms);
    const HWND hookWindow = helper.process ? folder.hookWindow() : nullptr;
    if (!hookWindow) {
        std::printf("the helper did not serve, or its hook library made no window\n");
        return 1;
    }
    std::printf("waits of a message to the hook thread, ms; ratio: search / idle\n");
    std::printf("%7s | %-28s | %-28s | %-13s | %9s |\n", "", "idle", "during searches", "ratio", "request");
    std::printf("%7s | %6s %6s %7s %5s | %6s %6s %7s %5s | %6s %6s | %9s | %s\n", "windows", "median", "99%",
                "worst", "sends", "median", "99%", "worst", "sends", "99%", "worst", "median ms", "goal");
    for (const int windowCount : {1000, 5000, 9000}) measureSize(windowCount, hookWindow, helper.id);
    printWorkingSet(helper.process.get());
    watched.end();
    WaitForSingleObject(helper.process.get(), 20000);
    return 0;
}

}  // namespace
}  // namespace hookhelper::bench

int wmain(int argc, wchar_t** argv) { return hookhelper::bench::runBenchmark(argc > 1 ? argv[1] : L""); }

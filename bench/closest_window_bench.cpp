// What a closest-window search costs beyond reading the windows it scores.
//
// For farms of 100, 1000 and 5000 visible windows (top-level windows with
// children), and for 1000 windows of a process that may not be opened (whose
// path lookup fails and prints two lines for every window), it times in the
// same run:
//   floor      a bare walk of the same windows that reads what the search must
//              read: visibility, client rectangle, nesting depth, title and
//              window rectangle, with the virtual screen read once; no
//              scoring, no process path;
//   search     findClosestWindow;
//   no memo    the floor plus the owning process's path looked up afresh for
//              every window, which is what the search costs when it does not
//              remember paths within one search.
// Each figure is the median of several runs; the snapshot of threads is taken
// inside the timed part of each, as the search takes its own. Diagnostic lines go to a temporary file. Goal:
// search at most 1.25 times the floor at 1000 and 5000, also for the process
// that may not be opened.
//
// Then, for 1000, 5000 and 9000 windows, the search against the same floor
// when what it needs to read differs:
//   exact title present   "Window10" names one early top-level window;
//   title absent          no window has the title: every depth is needed;
//   prefix-rule process   the farm runs as vpnui.exe, every title holds a
//                         '|', and one matches the pattern by its prefix;
//   deep chains           each top-level window holds a chain of nine
//                         windows, each inside the one before; no title.
// The ratio is the median of the ratios of runs one right after the other.
// Beside the times, the window calls per visible window of one floor walk and
// of one search, counted at this program's import table (window_call_count.h).
// Goal: search at most 0.5 times the floor when the exact title is present,
// at most 0.8 times when it is absent, never above 1.0.
#include <windows.h>
#include <tlhelp32.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "window_walk.h"
#include "window_call_count.h"
#include "fixtures/standard_output_redirect.h"
#include "search/closest_window.h"

namespace hookhelper::bench {
namespace {

constexpr int runs = 5;
constexpr std::u16string_view searchSpecification = u"800,600,Window10";

// Milliseconds of one run of `work`.
double timeOnce(const std::function<void()>& work) { return bench::millisecondsOf(work); }

// A fresh snapshot of `processId`'s threads, as the search takes one.
UniqueHandle threadSnapshot(DWORD processId) {
    return adoptHandle(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, processId));
}

// Standard output (descriptor 1) goes to a temporary file while it lives.
class OutputToFile {
public:
    OutputToFile() : file_(openTemporaryFile()), redirect_(file_ >= 0 ? file_ : 1) {}
    // Descriptor 1 still holds the file until redirect_ ends after this.
    ~OutputToFile() {
        if (file_ >= 0) _close(file_);
    }
    OutputToFile(const OutputToFile&) = delete;
    OutputToFile& operator=(const OutputToFile&) = delete;

private:
    int file_;
    StandardOutputRedirect redirect_;
};

struct Row {
    int windowCount;
    bool deniesOpening;
};

// The scene of a case: `count` visible windows.
FarmScene caseScene(const char* name, int count) {
    FarmScene scene = manyWindowsScene(count);
    if (std::string_view(name) == "prefix-rule process") {
        // "Window10|10" matches "Window10|x" by its prefix; "Window100|100"
        // has its '|' elsewhere.
        for (FarmWindowSpec& window : scene) window.title += L"|" + window.title.substr(6);
    } else if (std::string_view(name) == "deep chains") {
        // Each window of a group inside the one before it, each smaller.
        for (size_t index = 0; index < scene.size(); ++index) {
            FarmWindowSpec& window = scene[index];
            const int step = static_cast<int>(index % 10);
            if (step != 0) window.parent = scene[index - 1].name;
            window.clientWidth = 900 - 60 * step;
            window.clientHeight = 700 - 50 * step;
            window.x = step == 0 ? static_cast<int>(index) % 500 : 5;
            window.y = step == 0 ? static_cast<int>(index) % 300 : 5;
        }
    }
    return scene;
}

struct DecisionCase {
    const char* name;
    std::u16string_view searchSpecification;
    const wchar_t* program;
    const char* expected;  // the window to be found; null: not checked here
};

// Median milliseconds and window calls per visible window of `work`, run
// interleaved with the floor.
struct Measured {
    double floorMs, searchMs, ratio, floorCalls, searchCalls;
};

// Runs of each decision case: the machine is shared, so the ratio is the
// median of the ratios of runs taken one right after the other.
constexpr int pairedRuns = 9;

template <typename Work>
Measured measure(DWORD processId, int windowCount, Work&& search) {
    bench::FloorWalk floor;
    auto floorRun = [&] { bench::walkWindows(processId, threadSnapshot(processId), floor); };
    auto callsOf = [&](auto&& run) {
        const uint64_t before = windowCalls;
        timeOnce(run);
        return static_cast<double>(windowCalls - before) / windowCount;
    };
    Measured measured{};
    measured.floorCalls = callsOf(floorRun);  // also warms both up
    measured.searchCalls = callsOf(search);
    std::vector<double> floorTimes;
    std::vector<double> searchTimes;
    std::vector<double> ratios;
    for (int run = 0; run < pairedRuns; ++run) {
        floorTimes.push_back(timeOnce(floorRun));
        searchTimes.push_back(timeOnce(search));
        ratios.push_back(searchTimes.back() / floorTimes.back());
    }
    measured.floorMs = bench::median(floorTimes);
    measured.searchMs = bench::median(searchTimes);
    measured.ratio = bench::median(ratios);
    return measured;
}

void runDecisionCases() {
    const DecisionCase cases[] = {
        {"exact title present", u"800,600,Window10", L"window_farm.exe", "w10"},
        {"title absent", u"800,600,Absent", L"window_farm.exe", nullptr},
        {"prefix-rule process", u"800,600,Window10|x", L"vpnui.exe", "w10"},
        {"deep chains", u"800,600,Absent", L"window_farm.exe", nullptr},
    };
    std::printf("\n%-20s %8s %10s %10s %6s %13s %14s\n", "case", "windows", "floor ms", "search ms", "ratio",
                "floor calls", "search calls");
    for (const DecisionCase& row : cases) {
        for (int windowCount : {1000, 5000, 9000}) {
            WindowFarm farm(caseScene(row.name, windowCount), row.program);
            const DWORD processId = farm.processId();
            HWND found = nullptr;
            auto searchRun = [&] { found = findClosestWindow(processId, row.searchSpecification); };
            const Measured m = [&] {
                const OutputToFile diagnostics;
                return measure(processId, windowCount, searchRun);
            }();
            std::printf("%-20s %8d %10.1f %10.1f %6.2f %13.2f %14.2f%s\n", row.name, windowCount,
                         m.floorMs, m.searchMs, m.ratio, m.floorCalls, m.searchCalls,
                         !row.expected || found == farm.window(row.expected) ? "" : "  (wrong window found)");
            std::fflush(stdout);
        }
    }
}

int runBenchmark() {
    std::printf("%8s %11s %12s %12s %7s %14s %9s\n", "windows", "process", "floor ms", "search ms", "ratio",
                "no memo ms", "ratio");
    const Row rows[] = {{100, false}, {1000, false}, {5000, false}, {1000, true}};
    for (const Row& row : rows) {
        WindowFarm farm(manyWindowsScene(row.windowCount), L"window_farm.exe", {.deniesOpening = row.deniesOpening});
        const DWORD processId = farm.processId();
        HWND expected = farm.window("w10");

        bench::FloorWalk floor;
        bench::FloorWalk withPaths{.lookUpPath = true};
        HWND found = nullptr;
        auto floorRun = [&] { bench::walkWindows(processId, threadSnapshot(processId), floor); };
        auto searchRun = [&] { found = findClosestWindow(processId, searchSpecification); };
        auto noMemoRun = [&] { bench::walkWindows(processId, threadSnapshot(processId), withPaths); };

        std::vector<double> floorTimes;
        std::vector<double> searchTimes;
        std::vector<double> noMemoTimes;
        {
            const OutputToFile diagnostics;
            timeOnce(floorRun);  // warms up both paths
            timeOnce(searchRun);
            for (int run = 0; run < runs; ++run) {  // interleaved, so that drift hits both alike
                floorTimes.push_back(timeOnce(floorRun));
                searchTimes.push_back(timeOnce(searchRun));
            }
            // Slow by design: a few runs are enough to see the size of it.
            for (int run = 0; run < (row.windowCount >= 5000 ? 1 : 3); ++run) {
                noMemoTimes.push_back(timeOnce(noMemoRun));
            }
        }

        const double floorMs = bench::median(floorTimes);
        const double searchMs = bench::median(searchTimes);
        const double noMemoMs = bench::median(noMemoTimes);
        std::printf("%8d %11s %12.1f %12.1f %7.2f %14.1f %9.1f%s\n", row.windowCount,
                    row.deniesOpening ? "unopenable" : "plain", floorMs, searchMs, searchMs / floorMs, noMemoMs,
                    noMemoMs / floorMs, found == expected ? "" : "  (wrong window found)");
        std::fflush(stdout);
    }
    std::fflush(stdout);
    if (!countWindowCalls()) {
        std::fprintf(stderr, "a window call is not imported: the counts would miss it\n");
        return 1;
    }
    runDecisionCases();
    return 0;
}

}  // namespace
}  // namespace hookhelper::bench

int main() { return hookhelper::bench::runBenchmark(); }

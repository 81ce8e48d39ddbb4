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
// outside the timed part. Diagnostic lines go to a temporary file. Goal:
// search at most 1.25 times the floor at 1000 and 5000, also for the process
// that may not be opened.
#include <windows.h>
#include <tlhelp32.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "window_walk.h"
#include "fixtures/standard_output_redirect.h"
#include "search/closest_window.h"

namespace hookhelper::bench {
namespace {

constexpr int runs = 5;
constexpr std::u16string_view searchSpecification = u"800,600,Window10";

// Milliseconds of one run of `work`, given a fresh snapshot of `processId`'s threads.
double timeOnce(DWORD processId, const std::function<void(UniqueHandle)>& work) {
    UniqueHandle snapshot = adoptHandle(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, processId));
    return bench::millisecondsOf([&] { work(std::move(snapshot)); });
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
        auto floorRun = [&](UniqueHandle snapshot) { bench::walkWindows(processId, std::move(snapshot), floor); };
        auto searchRun = [&](UniqueHandle snapshot) {
            found = findClosestWindow(processId, searchSpecification, std::move(snapshot));
        };
        auto noMemoRun = [&](UniqueHandle snapshot) {
            bench::walkWindows(processId, std::move(snapshot), withPaths);
        };

        std::vector<double> floorTimes;
        std::vector<double> searchTimes;
        std::vector<double> noMemoTimes;
        {
            const OutputToFile diagnostics;
            timeOnce(processId, floorRun);  // warms up both paths
            timeOnce(processId, searchRun);
            for (int run = 0; run < runs; ++run) {  // interleaved, so that drift hits both alike
                floorTimes.push_back(timeOnce(processId, floorRun));
                searchTimes.push_back(timeOnce(processId, searchRun));
            }
            // Slow by design: a few runs are enough to see the size of it.
            for (int run = 0; run < (row.windowCount >= 5000 ? 1 : 3); ++run) {
                noMemoTimes.push_back(timeOnce(processId, noMemoRun));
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
    return 0;
}

}  // namespace
}  // namespace hookhelper::bench

int main() { return hookhelper::bench::runBenchmark(); }

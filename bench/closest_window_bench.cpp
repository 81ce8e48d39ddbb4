// What a closest-window search costs beyond reading the windows it scores.
//
// For farms of 100, 1000 and 5000 visible windows (top-level windows with
// children) it times, in the same run:
//   floor      a bare walk of the same windows that reads what the search must
//              read: visibility, client rectangle, nesting depth, title and
//              window rectangle; no scoring, no process path;
//   search     findClosestWindow;
//   no memo    the floor plus the owning process's path looked up afresh for
//              every window, which is what the search costs when it does not
//              remember paths within one search.
// Each figure is the median of several runs; the snapshot is taken outside
// the timed part. Goal: search at most 1.25 times the floor at 1000 and 5000.
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "search/closest_window.h"
#include "search/nesting_depth.h"
#include "search/process_path.h"
#include "tests/fixtures/window_farm_client.h"

namespace {

constexpr int childrenPerWindow = 9;
constexpr int runs = 5;
constexpr std::u16string_view specification = u"800,600,Window10";

FarmScene sceneOf(int windowCount) {
    FarmScene scene;
    for (int index = 0; index < windowCount; ++index) {
        const bool topLevel = index % (childrenPerWindow + 1) == 0;
        FarmWindowSpec window;
        window.name = "w" + std::to_string(index);
        window.title = L"Window" + std::to_wstring(index);
        if (topLevel) {
            window.clientWidth = 200 + index % 300;
            window.clientHeight = 150 + index % 200;
            window.x = index * 7 % 700;
            window.y = index * 5 % 500;
        } else {
            window.parent = "w" + std::to_string(index - index % (childrenPerWindow + 1));
            window.clientWidth = 20 + index % 40;
            window.clientHeight = 15 + index % 30;
            window.x = index % 10 * 15;
            window.y = index % 7 * 15;
        }
        scene.push_back(window);
    }
    return scene;
}

// Everything the search reads about one visible window, and nothing more.
struct FloorWalk {
    bool lookUpPath = false;
    long long sink = 0;  // keeps the reads from being thrown away

    static BOOL CALLBACK child(HWND window, LPARAM walk) {
        auto& self = *reinterpret_cast<FloorWalk*>(walk);
        if (!IsWindowVisible(window)) return TRUE;
        RECT client{};
        GetClientRect(window, &client);
        const int32_t depth = getNestingDepth(window);
        wchar_t title[100];
        title[0] = L'\0';
        GetWindowTextW(window, title, 100);
        RECT frame{};
        GetWindowRect(window, &frame);
        self.sink += client.right + depth + title[0] + frame.left;
        if (self.lookUpPath) self.sink += static_cast<long long>(getWindowProcessPath(window).size());
        return TRUE;
    }
    static BOOL CALLBACK top(HWND window, LPARAM walk) {
        child(window, walk);
        EnumChildWindows(window, child, walk);
        return TRUE;
    }
};

void walkWindows(DWORD processId, HANDLE snapshot, FloorWalk& walk) {
    THREADENTRY32 thread{};
    thread.dwSize = sizeof thread;
    for (BOOL listed = Thread32First(snapshot, &thread); listed; listed = Thread32Next(snapshot, &thread)) {
        if (thread.th32OwnerProcessID == processId) {
            EnumThreadWindows(thread.th32ThreadID, FloorWalk::top, reinterpret_cast<LPARAM>(&walk));
        }
        thread.dwSize = sizeof thread;
    }
    CloseHandle(snapshot);
}

// Milliseconds of one run of `work`, given a fresh snapshot of `processId`.
double timeOnce(DWORD processId, const std::function<void(HANDLE)>& work) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPALL, processId);
    const auto start = std::chrono::steady_clock::now();
    work(snapshot);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    std::printf("%8s %12s %12s %7s %14s %9s\n", "windows", "floor ms", "search ms", "ratio", "no memo ms", "ratio");
    for (int windowCount : {100, 1000, 5000}) {
        WindowFarm farm(sceneOf(windowCount));
        const DWORD processId = farm.processId();
        HWND expected = farm.window("w10");

        FloorWalk floor;
        FloorWalk withPaths{.lookUpPath = true};
        HWND found = nullptr;
        auto floorRun = [&](HANDLE snapshot) { walkWindows(processId, snapshot, floor); };
        auto searchRun = [&](HANDLE snapshot) { found = findClosestWindow(processId, specification, snapshot); };
        auto noMemoRun = [&](HANDLE snapshot) { walkWindows(processId, snapshot, withPaths); };

        timeOnce(processId, floorRun);  // warms up both paths
        timeOnce(processId, searchRun);
        std::vector<double> floorTimes;
        std::vector<double> searchTimes;
        for (int run = 0; run < runs; ++run) {  // interleaved, so that drift hits both alike
            floorTimes.push_back(timeOnce(processId, floorRun));
            searchTimes.push_back(timeOnce(processId, searchRun));
        }
        // Slow by design: a few runs are enough to see the size of it.
        std::vector<double> noMemoTimes;
        for (int run = 0; run < (windowCount >= 5000 ? 1 : 3); ++run) noMemoTimes.push_back(timeOnce(processId, noMemoRun));

        const double floorMs = median(floorTimes);
        const double searchMs = median(searchTimes);
        const double noMemoMs = median(noMemoTimes);
        std::printf("%8d %12.1f %12.1f %7.2f %14.1f %9.1f%s\n", windowCount, floorMs, searchMs, searchMs / floorMs,
                    noMemoMs, noMemoMs / floorMs, found == expected ? "" : "  (wrong window found)");
        std::fflush(stdout);
    }
    return 0;
}

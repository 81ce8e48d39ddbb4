#pragma once
// What the window benchmarks share: the bare walk of a process's windows that
// is the floor of a search, and medians. Their farms are manyWindowsScene.
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "fixtures/window_farm_client.h"
#include "platform/unique_handle.h"
#include "search/nesting_depth.h"
#include "search/process_path_lookup.h"
#include "search/virtual_screen.h"

namespace hookhelper::bench {

// Everything the search reads about one visible window, and nothing more:
// visibility, client rectangle, nesting depth, title and window rectangle.
// The virtual screen is read once per walk, as the search reads it.
struct FloorWalk {
    bool lookUpPath = false;  // also look up the owning process's path, afresh for every window
    RECT screen{};
    long long sink = 0;       // keeps the reads from being thrown away

    static BOOL CALLBACK child(HWND window, LPARAM walk) {
        auto& self = *reinterpret_cast<FloorWalk*>(walk);
        if (!IsWindowVisible(window)) return TRUE;
        RECT client{};
        GetClientRect(window, &client);
        const int32_t depth = getNestingDepth(window, self.screen);
        wchar_t title[100];
        title[0] = L'\0';
        GetWindowTextW(window, title, 100);
        RECT frame{};
        GetWindowRect(window, &frame);
        self.sink += client.right + depth + title[0] + frame.left;
        if (self.lookUpPath) self.sink += static_cast<long long>(pathLength(window));
        return TRUE;
    }
    // The owning process's path looked up afresh, as a search without the memo would.
    static size_t pathLength(HWND window) {
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        return lookUpProcessPath(processId).path.size();
    }
    static BOOL CALLBACK top(HWND window, LPARAM walk) {
        child(window, walk);
        EnumChildWindows(window, child, walk);
        return TRUE;
    }
};

// Walks the windows of `processId`'s threads in `snapshot` and closes it.
inline void walkWindows(DWORD processId, UniqueHandle snapshot, FloorWalk& walk) {
    walk.screen = virtualScreenRect();
    THREADENTRY32 thread{};
    thread.dwSize = sizeof thread;
    for (BOOL listed = Thread32First(snapshot.get(), &thread); listed;
         listed = Thread32Next(snapshot.get(), &thread)) {
        if (thread.th32OwnerProcessID == processId) {
            EnumThreadWindows(thread.th32ThreadID, FloorWalk::top, reinterpret_cast<LPARAM>(&walk));
        }
        thread.dwSize = sizeof thread;
    }
}

template <typename Work>
double millisecondsOf(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace hookhelper::bench

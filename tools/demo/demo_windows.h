#pragma once
// The sample application's windows, and what a client can read about any window.

#include <windows.h>

#include <string>
#include <vector>

namespace hookhelper {

struct DemoWindow {
    std::wstring role;  // what the window stands for in the demo
    HWND handle;
};

// Creates the windows of the sample application on the calling thread, which
// must pump messages while they live: a main window with a child panel, a
// dialog box owned by it, a hidden window and a minimised one.
[[nodiscard]] std::vector<DemoWindow> createDemoWindows();

// Destroys what createDemoWindows made.
void destroyDemoWindows(const std::vector<DemoWindow>& windows);

// What a client reads about a window with Win32, the way the helper reads it.
struct WindowFacts {
    std::wstring title;      // GetWindowTextW with room for 99 code units
    std::wstring className;
    int clientWidth = 0;
    int clientHeight = 0;
    int depth = 0;           // the helper's own nesting depth rule
    bool visible = false;
    bool minimised = false;
};

[[nodiscard]] WindowFacts readWindowFacts(HWND window);

}  // namespace hookhelper

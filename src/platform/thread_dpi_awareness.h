#pragma once
// The DPI awareness of the calling thread for the length of a scope.
//
// What a window's rectangles read as depends on the DPI awareness of the
// thread that reads them, not on the process's manifest alone: a thread can
// change its own with SetThreadDpiAwarenessContext, and so can any library
// that runs on it (UI frameworks do, hook libraries among them). A thread that
// must see the desktop in one way sets it for the time it looks, and gives
// back what it had before to everything else it runs.

#include <windows.h>

namespace hookhelper {

class ThreadDpiAwarenessScope {
public:
    // Sets `context` (a DPI_AWARENESS_CONTEXT_* value) for the calling thread.
    // Changes nothing where the system has no SetThreadDpiAwarenessContext
    // (before Windows 10 1607: the process's awareness holds for every
    // thread), where it refuses `context`, and for a null `context`.
    explicit ThreadDpiAwarenessScope(DPI_AWARENESS_CONTEXT context) noexcept;
    // Gives the thread back the context it had before.
    ~ThreadDpiAwarenessScope();
    ThreadDpiAwarenessScope(const ThreadDpiAwarenessScope&) = delete;
    ThreadDpiAwarenessScope& operator=(const ThreadDpiAwarenessScope&) = delete;

private:
    DPI_AWARENESS_CONTEXT earlier_;  // null where the scope changed nothing
};

}  // namespace hookhelper

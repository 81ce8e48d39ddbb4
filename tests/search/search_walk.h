#pragma once
// What the tests of the search read of the system themselves, not through
// the code under test: the windows of a process in the order the search
// meets them, and the virtual screen.
#include <windows.h>
#include <tlhelp32.h>

#include <vector>

#include "platform/unique_handle.h"

namespace hookhelper {

// Every window of `processId`'s threads, visible or not: each thread's
// top-level windows, each followed by all its descendants.
inline std::vector<HWND> windowsInWalkOrder(DWORD processId) {
    struct Walk {
        std::vector<HWND> windows;
        static BOOL CALLBACK child(HWND window, LPARAM walk) {
            reinterpret_cast<Walk*>(walk)->windows.push_back(window);
            return TRUE;
        }
        static BOOL CALLBACK top(HWND window, LPARAM walk) {
            child(window, walk);
            EnumChildWindows(window, child, walk);
            return TRUE;
        }
    } walk;
    UniqueHandle snapshot = adoptHandle(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 thread{};
    thread.dwSize = sizeof thread;
    for (BOOL listed = Thread32First(snapshot.get(), &thread); listed;
         thread.dwSize = sizeof thread, listed = Thread32Next(snapshot.get(), &thread)) {
        if (thread.th32OwnerProcessID == processId) {
            EnumThreadWindows(thread.th32ThreadID, Walk::top, reinterpret_cast<LPARAM>(&walk));
        }
    }
    return walk.windows;
}

// The virtual screen as the system reports it, so that a test holds on any
// arrangement of monitors.
inline RECT virtualScreen() {
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return {left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN), top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

}  // namespace hookhelper

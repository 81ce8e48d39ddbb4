#pragma once
// Counts the window calls this program makes, whoever in it makes them: the
// import slots of the calls that read a window's facts are pointed at
// counting stand-ins that call the system's functions. The count is the
// same however fast the system answers.
#include <windows.h>

#include <cstdint>

#include "tests/fault/import_patch.h"

namespace hookhelper::bench {

inline uint64_t windowCalls = 0;

namespace counted {

// The system's functions, as the import slots held them.
inline decltype(&IsWindowVisible) isWindowVisible = nullptr;
inline decltype(&GetClientRect) getClientRect = nullptr;
inline decltype(&GetWindowRect) getWindowRect = nullptr;
inline decltype(&GetParent) getParent = nullptr;
inline decltype(&GetClassNameW) getClassName = nullptr;
inline decltype(&GetWindowTextW) getWindowText = nullptr;
inline decltype(&GetWindowThreadProcessId) getWindowThreadProcessId = nullptr;

inline BOOL WINAPI IsWindowVisibleCounted(HWND window) { return ++windowCalls, isWindowVisible(window); }
inline BOOL WINAPI GetClientRectCounted(HWND window, LPRECT rect) {
    return ++windowCalls, getClientRect(window, rect);
}
inline BOOL WINAPI GetWindowRectCounted(HWND window, LPRECT rect) {
    return ++windowCalls, getWindowRect(window, rect);
}
inline HWND WINAPI GetParentCounted(HWND window) { return ++windowCalls, getParent(window); }
inline int WINAPI GetClassNameCounted(HWND window, LPWSTR name, int capacity) {
    return ++windowCalls, getClassName(window, name, capacity);
}
inline int WINAPI GetWindowTextCounted(HWND window, LPWSTR text, int capacity) {
    return ++windowCalls, getWindowText(window, text, capacity);
}
inline DWORD WINAPI GetWindowThreadProcessIdCounted(HWND window, LPDWORD processId) {
    return ++windowCalls, getWindowThreadProcessId(window, processId);
}

template <typename Function>
void patch(const char* name, Function& original, Function replacement) {
    original = reinterpret_cast<Function>(patchImport(name, reinterpret_cast<void*>(replacement)));
}

}  // namespace counted

// Starts counting for the rest of the program's life; false when one of the
// calls is not imported (the count would miss it).
inline bool countWindowCalls() {
    using namespace counted;
    patch("IsWindowVisible", isWindowVisible, &IsWindowVisibleCounted);
    patch("GetClientRect", getClientRect, &GetClientRectCounted);
    patch("GetWindowRect", getWindowRect, &GetWindowRectCounted);
    patch("GetParent", getParent, &GetParentCounted);
    patch("GetClassNameW", getClassName, &GetClassNameCounted);
    patch("GetWindowTextW", getWindowText, &GetWindowTextCounted);
    patch("GetWindowThreadProcessId", getWindowThreadProcessId, &GetWindowThreadProcessIdCounted);
    return isWindowVisible && getClientRect && getWindowRect && getParent && getClassName && getWindowText &&
           getWindowThreadProcessId;
}

}  // namespace hookhelper::bench

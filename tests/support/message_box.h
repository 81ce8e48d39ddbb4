#pragma once
// Finds the message boxes that a process shows, reads them and dismisses them.

#include <windows.h>

#include <string>
#include <vector>

namespace hookhelper {

struct MessageBoxSeen {
    HWND window = nullptr;
    std::wstring caption;
    std::wstring text;
    int buttons = 0;  // number of Button children
};

// The visible dialog boxes ("#32770") that belong to `processId` right now.
[[nodiscard]] std::vector<MessageBoxSeen> messageBoxesOf(DWORD processId);

// The message boxes `processId` shows within 10 s: empty when none came.
[[nodiscard]] std::vector<MessageBoxSeen> waitForMessageBoxesOf(DWORD processId);

// Presses OK on a message box of another process.
void dismiss(const MessageBoxSeen& box);

}  // namespace hookhelper

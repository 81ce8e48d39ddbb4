#include "tests/platform/recording_window.h"

namespace hookhelper {
namespace {

// One recording window at a time: the window procedure has no other way to it.
std::vector<DispatchedMessage> dispatchedMessages;

LRESULT CALLBACK recordMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= WM_APP) dispatchedMessages.push_back({message, threadDpiAwareness()});
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

RecordingWindow::RecordingWindow() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = recordMessage;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"HookHelperRecordingWindow";
    RegisterClassW(&windowClass);
    handle_ = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                              nullptr, windowClass.hInstance, nullptr);
    dispatchedMessages.clear();
}

RecordingWindow::~RecordingWindow() { DestroyWindow(handle_); }

std::vector<UINT> RecordingWindow::messages() const {
    std::vector<UINT> messages;
    for (const DispatchedMessage& dispatched : dispatchedMessages) messages.push_back(dispatched.message);
    return messages;
}

const std::vector<DispatchedMessage>& RecordingWindow::dispatched() const noexcept { return dispatchedMessages; }

DPI_AWARENESS threadDpiAwareness() { return GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()); }

std::vector<UINT> takeLeftMessages() {
    std::vector<UINT> left;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) left.push_back(WM_QUIT + static_cast<UINT>(message.wParam));
        if (message.message >= WM_APP) left.push_back(message.message);
    }
    return left;
}

}  // namespace hookhelper

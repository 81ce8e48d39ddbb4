#include "request/hook_thread_pump.h"

#include <windows.h>

namespace {

// PeekMessageW answers the messages that other threads and processes sent to
// this thread's windows, and the low-level hook calls, before it looks at the
// queue; what it then removes goes to its window here.
void dispatchQueuedMessagesUpToQuit() noexcept {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Not the search's to take: left for the serving loop, which
            // takes every message as it comes.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace

HookThreadPump::HookThreadPump() noexcept : last_(std::chrono::steady_clock::now()) {}

void HookThreadPump::betweenWindows() noexcept {
    if (std::chrono::steady_clock::now() - last_ <= interval) return;
    dispatchQueuedMessagesUpToQuit();
    // From the end of the round: the search gets a whole interval of its own
    // however long the messages took.
    last_ = std::chrono::steady_clock::now();
}

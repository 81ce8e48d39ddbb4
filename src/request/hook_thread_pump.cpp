#include "request/hook_thread_pump.h"

#include "platform/message_pump.h"
#include "platform/thread_dpi_awareness.h"

namespace hookhelper {

HookThreadPump::HookThreadPump(DPI_AWARENESS_CONTEXT dispatchAwareness) noexcept
    : last_(std::chrono::steady_clock::now()), dispatchAwareness_(dispatchAwareness) {}

void HookThreadPump::betweenWindows() noexcept {
    if (std::chrono::steady_clock::now() - last_ <= interval) return;
    {
        const ThreadDpiAwarenessScope dispatching(dispatchAwareness_);
        // Not the search's to take: left for the serving loop, which takes
        // every message as it comes.
        if (const auto quit = dispatchQueuedMessages()) PostQuitMessage(*quit);
    }
    // From the end of the round: the search gets a whole interval of its own
    // however long the messages took.
    last_ = std::chrono::steady_clock::now();
}

}  // namespace hookhelper

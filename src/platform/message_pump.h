#pragma once
// Taking the calling thread's messages without waiting for them.
//
// The thread that installs the hooks must keep taking its messages: the system
// calls low-level hooks on it only while it does, and a window that the hook
// library made on it answers other programs' SendMessage only then. The hook
// thread calls this whenever its wait reports messages (app/serving_thread.h).

#include <optional>

namespace hookhelper {

// Dispatches the messages queued for the calling thread to their windows until
// the queue is empty or a WM_QUIT comes. Inside PeekMessageW the system also
// answers the messages that other threads and processes sent to this thread's
// windows, and the low-level hook calls. A WM_QUIT is taken from the queue and
// ends the round: its exit code comes back, and the caller decides whether it
// stays taken. Nothing when the queue ran empty.
std::optional<int> dispatchQueuedMessages() noexcept;

}  // namespace hookhelper

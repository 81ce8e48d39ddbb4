#pragma once
// Taking the calling thread's messages without waiting for them.
//
// The thread that installs the hooks must keep taking its messages: the system
// calls low-level hooks on it only while it does, and a window that the hook
// library made on it answers other programs' SendMessage only then. The hook
// thread calls this whenever its wait reports messages (app/serving_thread.h).

namespace hookhelper {

// Dispatches the messages queued for the calling thread to their windows until
// the queue is empty. Inside PeekMessageW the system also answers the messages
// that other threads and processes sent to this thread's windows, and the
// low-level hook calls. A WM_QUIT (a hook library may post one) is taken from
// the queue like any other message and ends nothing.
void dispatchQueuedMessages() noexcept;

}  // namespace hookhelper

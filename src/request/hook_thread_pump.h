#pragma once
// Keeps the hook thread answering during a long search.
//
// The thread that installed the hooks also answers the requests. The system
// calls a low-level hook on that thread, and only while the thread takes its
// messages; a hook that has not answered within LowLevelHooksTimeout (at most
// 1 s since Windows 7) is removed without notice, and until then every
// keystroke and mouse move of the desktop waits for it: a wait longer than a
// frame (16 ms at 60 Hz) makes the pointer stutter. A window that the hook
// library made on the thread answers other programs' SendMessage only then,
// too. Between requests the serving loop takes the messages; during a search
// this pump does, between two windows.

#include <windows.h>

#include <chrono>

namespace hookhelper {

class HookThreadPump {
public:
    // How long a search may go without taking the thread's messages: with the
    // time one window of the search takes on top, a message still waits less
    // than a frame. A look at an empty queue costs a trip to the window
    // manager (some 50 to 100 µs under Wine, where it is dearest): once per
    // interval that stays below 2 % of the search even there, where a look
    // per window would cost several times that.
    static constexpr std::chrono::milliseconds interval{8};

    // The interval starts now. The messages are dispatched under
    // `dispatchAwareness`, the DPI awareness context that the thread had
    // before its search set its own (ThreadDpiAwarenessScope::earlier()), so
    // that the hook library's windows see the thread as they left it; null:
    // under whatever the thread has.
    explicit HookThreadPump(DPI_AWARENESS_CONTEXT dispatchAwareness = nullptr) noexcept;

    // Dispatches the messages queued for the calling thread once more than
    // `interval` has passed since the pump was made or last dispatched;
    // otherwise only reads the clock. Messages reach only the calling
    // thread's own windows (the hook library's), and messages sent to them
    // from elsewhere, hook calls included, are answered on the way. A
    // WM_QUIT ends the round and is posted again, so that the serving loop
    // meets it as it would have without the search. Touches no pipe and
    // never searches: nothing that a dispatched message does reaches the
    // server.
    void betweenWindows() noexcept;

private:
    std::chrono::steady_clock::time_point last_;
    DPI_AWARENESS_CONTEXT dispatchAwareness_;
};

}  // namespace hookhelper

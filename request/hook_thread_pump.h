#pragma once
// Keeps the hook thread answering during a long search.
//
// The thread that installed the hooks also answers the requests. The system
// calls a low-level hook on that thread, and only while the thread takes its
// messages; a hook that has not answered within LowLevelHooksTimeout (at most
// 1 s since Windows 7) is removed without notice, and until then every
// keystroke and mouse move of the desktop waits for it. A window that the hook
// library made on the thread answers other programs' SendMessage only then,
// too. Between requests the serving loop takes the messages; during a search
// this pump does, between two windows.

#include <chrono>

class HookThreadPump {
public:
    // How long a search may go without taking the thread's messages: well
    // inside the hooks' time-out, and long enough that looking costs the
    // search nothing it would notice.
    static constexpr std::chrono::milliseconds interval{20};

    // The interval starts now.
    HookThreadPump() noexcept;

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
};

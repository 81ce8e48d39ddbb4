#include "app/console_end.h"

#include <atomic>

#include "platform/win32_error.h"

namespace hookhelper {
namespace {

// The event of the one ConsoleEndRequest; the handler has no other way to it.
std::atomic<HANDLE> endRequested{nullptr};

// Runs on a thread the system starts for each control event.
BOOL WINAPI takeControlEvent(DWORD type) noexcept {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT) {
        // Logoff and shutdown reach only services: the default handler's.
        return FALSE;
    }
    const HANDLE event = endRequested.load();
    if (event == nullptr) return FALSE;
    SetEvent(event);
    if (type == CTRL_CLOSE_EVENT) {
        // The system ends the process as soon as this handler returns (or
        // when its time-out, a few seconds, has passed): wait here while the
        // hook thread removes the hooks and the life returns, which ends
        // this thread with the process.
        Sleep(INFINITE);
    }
    // Ctrl-C and Ctrl-Break: handled; the life ends by itself.
    return TRUE;
}

}  // namespace

ConsoleEndRequest::ConsoleEndRequest() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (!event_) throw win32CallFailed(L"CreateEvent", GetLastError());
    endRequested = event_.get();
    // Without a console (a GUI application's helper has a hidden one) the
    // handler is simply never called.
    SetConsoleCtrlHandler(takeControlEvent, TRUE);
}

ConsoleEndRequest::~ConsoleEndRequest() {
    SetConsoleCtrlHandler(takeControlEvent, FALSE);
    endRequested = nullptr;
}

}  // namespace hookhelper

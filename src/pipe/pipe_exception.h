#pragma once
// The one error type of the pipe server, and the one place its messages are built.

#include <windows.h>

#include <string>

namespace hookhelper {

// A failure of a pipe, event or security function while serving, raised by
// value and caught by its own type; it derives from no standard exception.
struct PipeException {
    // The Win32 function that failed, as the message names it ("CreateNamedPipe").
    const wchar_t* function;
    // Its last-error code.
    DWORD error;
    // "<function> failed with <error>.", for example "CreateNamedPipe failed
    // with 231.", with the code as the signed 32-bit value printf's %d shows.
    // The server's own failures keep their own texts (below).
    std::wstring message;
};

// "<function> failed with <error>.": `function` (a string literal) failed with last-error `error`.
[[nodiscard]] PipeException pipeCallFailed(const wchar_t* function, DWORD error);

// The failures of the server's state machine, which no caller outside pipe/ raises:
// "Error <error>.": a pending connect completed with failure (function "ConnectNamedPipe").
[[nodiscard]] PipeException pendingConnectFailed(DWORD error);
// "Invalid pipe state.": an instance is in a state the current step cannot
// handle (no function, error 0).
[[nodiscard]] PipeException invalidPipeState();

}  // namespace hookhelper

#pragma once
// The one error type of the pipe server, and the one place its messages are built.

#include <windows.h>

#include <string>

// A failure of a pipe, event or security function while serving, raised by
// value and caught by its own type; it derives from no standard exception.
// `message` names the failed function and the last-error code, for example
// "CreateNamedPipe failed with 231.".
struct PipeException {
    std::wstring message;
};

// Error codes appear as the signed 32-bit value, as printf's %d would show them.

// "<function> failed with <error>.": `function` failed with last-error `error`.
[[nodiscard]] PipeException pipeCallFailed(const wchar_t* function, DWORD error);

// "Error <error>.": a pending connect completed with failure.
[[nodiscard]] PipeException pendingConnectFailed(DWORD error);

// "Invalid pipe state.": an instance is in a state the current step cannot handle.
[[nodiscard]] PipeException invalidPipeState();

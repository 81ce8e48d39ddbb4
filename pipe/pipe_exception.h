#pragma once
// The one error type of the pipe server.

#include <windows.h>

#include <string>

// A failure of a pipe, event or security function while serving, raised by
// value and caught by its own type; it derives from no standard exception.
// `message` names the failed function and the last-error code, for example
// "CreateNamedPipe failed with 231.".
struct PipeException {
    std::wstring message;
};

// Returns the exception for `function` failing with last-error `error`:
// "<function> failed with <error as signed decimal>.".
[[nodiscard]] PipeException pipeCallFailed(const wchar_t* function, DWORD error);

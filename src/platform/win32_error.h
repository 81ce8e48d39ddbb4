#pragma once
// The one error type of the helper's Win32 calls, and the one place its
// messages are built: the pipe server raises it, and so does the helper's
// life for the calls it makes itself (the serving thread, the hook thread's wait).

#include <windows.h>

#include <string>

namespace hookhelper {

// A failed Win32 call, raised by value and caught by its own type; it derives
// from no standard exception.
struct Win32Error {
    // The Win32 function that failed, as the message names it ("CreateNamedPipe").
    const wchar_t* function;
    // Its last-error code.
    DWORD error;
    // "<function> failed with <error>.", for example "CreateNamedPipe failed
    // with 231.", with the code as the signed 32-bit value printf's %d shows.
    // The pipe server's state machine has two texts of its own (pipe/pipe_exception.h).
    std::wstring message;
};

// Error codes appear as the signed 32-bit value, as printf's %d would show them.
[[nodiscard]] inline std::wstring signedDecimal(DWORD error) {
    return std::to_wstring(static_cast<int>(error));
}

// "<function> failed with <error>.": `function` (a string literal) failed with last-error `error`.
[[nodiscard]] inline Win32Error win32CallFailed(const wchar_t* function, DWORD error) {
    return Win32Error{function, error, std::wstring(function) + L" failed with " + signedDecimal(error) + L"."};
}

}  // namespace hookhelper

#pragma once
// The pipe server's failures: the helper's one Win32 error type
// (platform/win32_error.h), and the two texts of the server's state machine.

#include "platform/win32_error.h"

namespace hookhelper {

// What the pipe server raises when a pipe, event, wait or security function fails.
using PipeException = Win32Error;

// The failures of the server's state machine, which no caller outside pipe/ raises:
// "Error <error>.": a pending connect completed with failure (function "ConnectNamedPipe").
[[nodiscard]] PipeException pendingConnectFailed(DWORD error);
// "Invalid pipe state.": an instance is in a state the current step cannot
// handle (no function, error 0).
[[nodiscard]] PipeException invalidPipeState();

}  // namespace hookhelper

#pragma once
// The pipe server's failures that no caller outside pipe/ builds: the state
// machine's own.

#include <windows.h>

#include "pipe/pipe_exception.h"

namespace hookhelper {

// "Error <error>.": a pending connect completed with failure (function "ConnectNamedPipe").
[[nodiscard]] PipeException pendingConnectFailed(DWORD error);

// "Invalid pipe state.": an instance is in a state the current step cannot
// handle (no function, error 0).
[[nodiscard]] PipeException invalidPipeState();

}  // namespace hookhelper

#include "pipe/pipe_exception.h"

namespace hookhelper {

PipeException pendingConnectFailed(DWORD error) {
    return PipeException{L"ConnectNamedPipe", error, L"Error " + signedDecimal(error) + L"."};
}

PipeException invalidPipeState() {
    return PipeException{L"", 0, L"Invalid pipe state."};
}

}  // namespace hookhelper

#include "pipe/pipe_exception.h"

namespace hookhelper {
namespace {

// Error codes appear as the signed 32-bit value, as printf's %d would show them.
std::wstring signedDecimal(DWORD error) {
    return std::to_wstring(static_cast<int>(error));
}

}  // namespace

PipeException pipeCallFailed(const wchar_t* function, DWORD error) {
    return PipeException{function, error, std::wstring(function) + L" failed with " + signedDecimal(error) + L"."};
}

PipeException pendingConnectFailed(DWORD error) {
    return PipeException{L"ConnectNamedPipe", error, L"Error " + signedDecimal(error) + L"."};
}

PipeException invalidPipeState() {
    return PipeException{L"", 0, L"Invalid pipe state."};
}

}  // namespace hookhelper

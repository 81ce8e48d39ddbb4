#include "pipe/pipe_exception.h"

PipeException pipeCallFailed(const wchar_t* function, DWORD error) {
    // Error codes are shown as the signed 32-bit value, as printf's %d would.
    return PipeException{std::wstring(function) + L" failed with " +
                         std::to_wstring(static_cast<int>(error)) + L"."};
}

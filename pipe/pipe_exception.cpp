/*
 * Formats the failure messages and returns them unthrown, leaving the raise to the caller.
 */
#include "pipe/pipe_exception.h"

namespace {

// The cast turns codes above 0x7FFFFFFF negative: 0x80070005 prints as -2147024891.
std::wstring signedDecimal(DWORD error) {
    return std::to_wstring(static_cast<int>(error));
}

}  // namespace

PipeException pipeCallFailed(const wchar_t* function, DWORD error) {
    return PipeException{std::wstring(function) + L" failed with " + signedDecimal(error) + L"."};
}

PipeException pendingConnectFailed(DWORD error) {
    return PipeException{L"Error " + signedDecimal(error) + L"."};
}

PipeException invalidPipeState() {
    return PipeException{L"Invalid pipe state."};
}

#include "tests/support/test_pipe_client.h"

namespace hookhelper {

bool pipeExists(const wchar_t* pipeName) noexcept {
    // WaitNamedPipeW returns at once with ERROR_FILE_NOT_FOUND while no
    // instance of the name exists; an instance, free or busy, answers otherwise
    // within the 1 ms.
    if (WaitNamedPipeW(pipeName, 1)) return true;
    return GetLastError() != ERROR_FILE_NOT_FOUND;
}

bool waitUntilServed(const wchar_t* pipeName, HANDLE server, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        if (pipeExists(pipeName)) return true;
        if (server && WaitForSingleObject(server, 0) == WAIT_OBJECT_0) return false;
        if (GetTickCount64() >= deadline) return false;
        Sleep(20);
    }
}

}  // namespace hookhelper

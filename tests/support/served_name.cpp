/*
 * Takes a pipe name by creating its single allowed instance, and tries a second create to learn
 * which error the system answers. The name stays taken only while the caller keeps the handle from
 * occupyPipeName.
 */
#include "tests/support/served_name.h"

namespace hookhelper {

UniqueHandle occupyPipeName(const std::wstring& pipeName) {
    return adoptHandle(CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_DUPLEX,
                                        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 8192, 8192,
                                        5000, nullptr));
}

DWORD refusalOfAServedName(const std::wstring& pipeName) {
    const UniqueHandle second = adoptHandle(
        CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                         PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 8192, 8192, 0, nullptr));
    // The error is read before `second` is destroyed, so its destructor cannot change the answer.
    return second ? ERROR_SUCCESS : GetLastError();
}

bool isServedNameRefusal(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY; }

}  // namespace hookhelper

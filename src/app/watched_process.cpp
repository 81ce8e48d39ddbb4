#include "app/watched_process.h"

#include <tlhelp32.h>

namespace hookhelper {
namespace {

// The id of the process that created this one, 0 when it cannot be read. A
// snapshot keeps the id after that process has ended.
DWORD parentProcessId() noexcept {
    const UniqueHandle snapshot = adoptHandle(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    const DWORD ownId = GetCurrentProcessId();
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == ownId) return entry.th32ParentProcessID;
    }
    return 0;
}

}  // namespace

WatchedProcess openWatchedProcess(DWORD processId) {
    WatchedProcess watched{UniqueHandle(OpenProcess(SYNCHRONIZE, FALSE, processId))};
    if (watched.handle) {
        // Ended already, yet still there: a handle of it is open somewhere
        // (Wine keeps a process while a child of it lives).
        const bool ended = WaitForSingleObject(watched.handle.get(), 0) == WAIT_OBJECT_0;
        watched.endedAlready = ended && processId == parentProcessId();
        return watched;
    }
    // No such process (ERROR_INVALID_PARAMETER), as opposed to one the helper
    // may not open: only then can the application have ended. Id 0 is no
    // application's, even where a snapshot gives 0 for an unknown parent.
    if (GetLastError() != ERROR_INVALID_PARAMETER || processId == 0) return watched;
    watched.endedAlready = processId == parentProcessId();
    return watched;
}

}  // namespace hookhelper

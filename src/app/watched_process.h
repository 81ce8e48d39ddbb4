#pragma once
// The process the helper watches (internal to app/): opened first thing, so
// that an end of it after the helper has started is always seen.

#include <windows.h>

#include "platform/unique_handle.h"

namespace hookhelper {

struct WatchedProcess {
    // The process opened with SYNCHRONIZE only; null when it cannot be opened.
    UniqueHandle handle;
    // The process is the helper's parent, which started it, and it has ended
    // already: the helper has seen its application end.
    bool endedAlready = false;
};

// Opens process `processId` to wait on it. When `processId` is that of the
// process that created the helper and that application has ended before the
// helper could open it (no such process exists, or it has ended and is kept
// only by a handle somewhere), `endedAlready`. Any other id that cannot be
// opened (0, a process that is not the parent, one the helper may not open)
// gives a null handle alone.
[[nodiscard]] WatchedProcess openWatchedProcess(DWORD processId);

}  // namespace hookhelper

#pragma once
// Choosing the window of a process that fits a search specification best:
// every visible window of the process's threads and all their descendants is
// scored on its title, its nesting depth and its client area, and the best one
// that lies on the desktop wins.

#include <windows.h>

#include <string_view>

namespace hookhelper {

// The best window of `processId` for `searchSpecification` ("width,height,title"),
// or null when no window qualifies. Walks the process's threads as a snapshot
// of the system's threads lists them (null when the system refuses one), and
// closes the snapshot before it returns. Raises
// std::bad_alloc when memory ran out at any point of the search, also while a
// window was scored: a search that could not score every window names none
// rather than a wrong one. Prints the diagnostic lines of the process path
// lookup once for every visible window whose process's path it needs, as if
// the path were looked up afresh each time.
// A window destroyed during the search is skipped.
[[nodiscard]] HWND findClosestWindow(DWORD processId, std::u16string_view searchSpecification);

}  // namespace hookhelper

#pragma once

namespace hookhelper {
// Counting a process's open handles, to show that a stopped server leaves none
// behind and that a serving helper leaks none.

// The number of handles process `processId` holds, or -1 if it cannot be read
// (for another process: when it cannot be opened for
// PROCESS_QUERY_LIMITED_INFORMATION where that is how the count is read).
[[nodiscard]] long countProcessHandles(unsigned long processId);

// The number of handles this process holds, or -1 if it cannot be read.
[[nodiscard]] long countOwnHandles();

}  // namespace hookhelper

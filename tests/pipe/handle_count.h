#pragma once
// Counting this process's open handles, to show that a stopped server leaves
// none behind. GetProcessHandleCount reports 0 under Wine; the system handle
// table is exact there.

// The number of handles this process holds, or -1 if the table cannot be read.
[[nodiscard]] long countOwnHandles();

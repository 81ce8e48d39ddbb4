#pragma once
// Counting a process's open handles, to show that a stopped server leaves none
// behind and that a serving helper leaks none. GetProcessHandleCount reports 0
// under Wine; the system handle table is exact there.

// The number of handles process `processId` holds, or -1 if the table cannot
// be read. The table names processes by the low 16 bits of their id, which is
// the whole id for the small ids Wine gives.
[[nodiscard]] long countProcessHandles(unsigned long processId);

// The number of handles this process holds, or -1 if the table cannot be read.
[[nodiscard]] long countOwnHandles();

#pragma once
// What another process holds, as a test sees it from outside: its handles and
// its memory. Used to show that a serving helper leaks neither.

#include <windows.h>

#include <cstdint>

namespace hookhelper {

struct ProcessUsage {
    long handles = -1;            // open handles (see tests/support/handle_count.h)
    uint64_t privateBytes = 0;    // PrivateUsage
    uint64_t pagefileBytes = 0;   // PagefileUsage
    uint64_t workingSetBytes = 0; // WorkingSetSize
};

// Reads the usage of `processId`. Throws std::runtime_error when the process
// cannot be opened for PROCESS_QUERY_INFORMATION | PROCESS_VM_READ or a figure
// cannot be read.
[[nodiscard]] ProcessUsage measureProcessUsage(DWORD processId);

}  // namespace hookhelper

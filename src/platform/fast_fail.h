#pragma once
// Ends the process at once with STATUS_STACK_BUFFER_OVERRUN (0xC0000409), the
// status of every fast fail: on Windows 8 and later through int 0x29 with
// `code` (a FAST_FAIL_* value), which no exception handler of the process
// sees and error reporting files under that code; where the processor feature
// says it is missing (Windows 7), by terminating the process with that status.
// Used where the process can no longer be trusted to unwind.
#include <windows.h>

namespace hookhelper {

[[noreturn]] __attribute__((no_stack_protector, always_inline)) inline void fastFail(unsigned code) {
    constexpr DWORD fast_fail_available = 23;          // PF_FASTFAIL_AVAILABLE
    constexpr UINT stack_buffer_overrun = 0xC0000409;  // STATUS_STACK_BUFFER_OVERRUN
    if (IsProcessorFeaturePresent(fast_fail_available)) {
        asm volatile("int $0x29" : : "c"(code) : "memory");
    }
    TerminateProcess(GetCurrentProcess(), stack_buffer_overrun);
    for (;;) {
        ExitProcess(stack_buffer_overrun);
    }
}

}  // namespace hookhelper

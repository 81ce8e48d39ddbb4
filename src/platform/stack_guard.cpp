// The stack protector's guard value and its failure routine, for every
// program and DLL of the mingw-w64 build (clang's -fstack-protector-strong
// reads `__stack_chk_guard` in each protected function and calls
// `__stack_chk_fail` when the copy on the stack no longer matches).
//
// The guard is the image's security cookie: the load configuration
// (load_config_used.cpp) names it in SecurityCookie, and it starts with the
// default value that tells the loader to replace it with a random one while it
// maps the image (Windows since XP SP2 for programs and DLLs; Wine too). So
// nothing of this program picks the value: no DLL is loaded and no random
// source is called before wmain (the runtime's own stack protector loaded
// three libraries from a constructor for this, before the program could
// restrict where DLLs come from, and fell back to a fixed value).
//
// A loader that left the default in place (the load configuration stripped,
// say) would leave every guard at a value known to anyone: the program ends
// at its first constructor instead of running with it.
//
// A failed check ends the process at once with STATUS_STACK_BUFFER_OVERRUN
// (0xC0000409): the fast fail of Windows 8 and later (int 0x29 with
// FAST_FAIL_STACK_COOKIE_CHECK_FAILURE), which no exception handler of the
// corrupted process sees and which error reporting files under its own name;
// where the processor feature says it is missing (Windows 7), a termination
// with that same status.
#include <windows.h>

#include <cstdint>

#include "platform/fast_fail.h"

namespace {

// The value the loader looks for (IMAGE_LOAD_CONFIG_DIRECTORY64.SecurityCookie).
constexpr std::uintptr_t unseeded_cookie = 0x00002B992DDFA232;
constexpr unsigned stack_cookie_check_failure = 2;  // FAST_FAIL_STACK_COOKIE_CHECK_FAILURE

}  // namespace

// Written by the loader only: in .data, where lld keeps it writable.
extern "C" std::uintptr_t __stack_chk_guard = unseeded_cookie;

extern "C" [[noreturn]] __attribute__((no_stack_protector)) void __stack_chk_fail() {
    hookhelper::fastFail(stack_cookie_check_failure);
}

namespace {

// The first constructor of the image: before any other code of it runs.
__attribute__((constructor(101), no_stack_protector)) void requireSeededGuard() {
    if (__stack_chk_guard == unseeded_cookie) {
        OutputDebugStringW(L"the loader did not seed the stack guard (no load configuration?): ending\n");
        hookhelper::fastFail(stack_cookie_check_failure);
    }
}

}  // namespace

// Imports that no code of the shipped programs can reach, bound here instead
// of to the system's DLLs (linked into the shipped programs only:
// cmake/windows.cmake).
//
// The runtime's thread library (winpthread) is built without function
// sections, so the linker keeps whole objects of it: with pthread_create comes
// pthread_cancel, which suspends a thread and rewrites its context
// (SuspendThread, GetThreadContext, SetThreadContext), and with clock_gettime
// comes clock_settime (SetSystemTime). Nothing calls either: no object of the
// program or of its runtime libraries refers to them, and the program exports
// nothing. The runtime's start-up code calls VirtualProtect only to apply
// pseudo-relocations (references to data of a DLL), and the programs have
// none: their list is empty (the mitigation test checks it). Their import slots are defined here, so the linker takes no import
// of these functions from the system's import libraries and the program's
// import table lists none of them; a call that reached one all the same would
// end the process with a fast fail, saying which on the debugger output.
//
// Only these five: each is called by nothing but the code above (checked
// against the libraries' disassembly when this was written).
#include <windows.h>

#include "platform/fast_fail.h"

namespace {

constexpr unsigned fatal_app_exit = 7;  // FAST_FAIL_FATAL_APP_EXIT

template <const wchar_t* name>
[[noreturn]] void unreachableImport() {
    OutputDebugStringW(name);
    hookhelper::fastFail(fatal_app_exit);
}

constexpr wchar_t suspend_thread[] = L"unreachable import called: SuspendThread\n";
constexpr wchar_t get_thread_context[] = L"unreachable import called: GetThreadContext\n";
constexpr wchar_t set_thread_context[] = L"unreachable import called: SetThreadContext\n";
constexpr wchar_t set_system_time[] = L"unreachable import called: SetSystemTime\n";
constexpr wchar_t virtual_protect[] = L"unreachable import called: VirtualProtect\n";

}  // namespace

// The import slots the runtime's objects call through (`call *__imp_NAME`).
extern "C" {
extern void (*const __imp_SuspendThread)();
extern void (*const __imp_GetThreadContext)();
extern void (*const __imp_SetThreadContext)();
extern void (*const __imp_SetSystemTime)();
extern void (*const __imp_VirtualProtect)();
void (*const __imp_SuspendThread)() = &unreachableImport<suspend_thread>;
void (*const __imp_GetThreadContext)() = &unreachableImport<get_thread_context>;
void (*const __imp_SetThreadContext)() = &unreachableImport<set_thread_context>;
void (*const __imp_SetSystemTime)() = &unreachableImport<set_system_time>;
void (*const __imp_VirtualProtect)() = &unreachableImport<virtual_protect>;
}

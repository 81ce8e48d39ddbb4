// Control Flow Guard stops a call through a pointer to an address that is not
// a valid call target (here one byte into a function), on a Windows that
// enforces it (8.1 and later): the guard's check ends the process at once with
// STATUS_STACK_BUFFER_OVERRUN (0xC0000409, fast fail code
// FAST_FAIL_GUARD_ICALL_CHECK_FAILURE). The call runs in a child process
// (a death test). Wine loads the load configuration but enforces nothing, and
// Windows before 8.1 knows no CFG: there the test skips and says why.
#include <windows.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace hookhelper {
namespace {

using Function = int (*)(int);

// A valid call target: its address is taken, so it is in the guard function table.
int addOne(int value) {
    return value + 1;
}

constexpr DWORD stackBufferOverrun = 0xC0000409;

template <typename Pointer>
Pointer systemFunction(const wchar_t* module, const char* name) {
    const HMODULE handle = GetModuleHandleW(module);
    return handle == nullptr
               ? nullptr
               : reinterpret_cast<Pointer>(reinterpret_cast<void (*)()>(GetProcAddress(handle, name)));
}

// Whether the system checks this process's indirect calls. Looked up at run
// time: GetProcessMitigationPolicy exists from Windows 8 on.
bool controlFlowGuardEnforced() {
    using Query = BOOL(WINAPI*)(HANDLE, PROCESS_MITIGATION_POLICY, PVOID, SIZE_T);
    const auto query = systemFunction<Query>(L"kernel32.dll", "GetProcessMitigationPolicy");
    PROCESS_MITIGATION_CONTROL_FLOW_GUARD_POLICY policy{};
    return query != nullptr &&
           query(GetCurrentProcess(), ProcessControlFlowGuardPolicy, &policy, sizeof policy) != FALSE &&
           policy.EnableControlFlowGuard != 0;
}

// Why the system does not enforce it, for the skip message. Wine is told by
// its ntdll export, only to explain.
std::string whyNotEnforced() {
    using WineVersion = const char*(__cdecl*)();
    if (const auto wineVersion = systemFunction<WineVersion>(L"ntdll.dll", "wine_get_version")) {
        return std::string("Wine ") + wineVersion() +
               " loads the load configuration but does not enforce Control Flow Guard";
    }
    return "this Windows does not enforce Control Flow Guard for the process (it needs Windows 8.1 or later)";
}

int callThroughPointer(Function function) {
    // volatile: the call stays an indirect, guarded call.
    volatile Function pointer = function;
    return pointer(1);
}

TEST(ControlFlowGuard, ValidTargetIsCalled) {
    EXPECT_EQ(2, callThroughPointer(&addOne));
}

TEST(ControlFlowGuard, CallIntoTheMiddleOfAFunctionEndsTheProcess) {
    if (!controlFlowGuardEnforced()) {
        GTEST_SKIP() << whyNotEnforced();
    }
    const auto middle = reinterpret_cast<Function>(reinterpret_cast<std::uintptr_t>(&addOne) + 1);
    EXPECT_EXIT(callThroughPointer(middle),
                [](int status) { return static_cast<DWORD>(status) == stackBufferOverrun; }, "");
}

}  // namespace
}  // namespace hookhelper

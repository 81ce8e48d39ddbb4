#pragma once
// The functions the fault harness intercepts, by number, and the slot each
// has in the import patching: the one list a new intercepted function joins
// (here and in describeSlots, fault_injection.cpp).

#include <windows.h>

#include <cstdint>

namespace hookhelper::interception {

// Every function that can be made to fail. The name is the one callers see;
// a few are imported under another name (psapi's K32 forms).
enum Function : unsigned {
    CreateEventW_,
    SetEvent_,
    CreateNamedPipeW_,
    ConnectNamedPipe_,
    DisconnectNamedPipe_,
    ReadFile_,
    WriteFile_,
    GetOverlappedResult_,
    CancelIoEx_,
    // WaitForMultipleObjects is not here: the server waits with
    // MsgWaitForMultipleObjectsEx alone, and nothing else on the serving
    // thread waits on several objects.
    MsgWaitForMultipleObjectsEx_,
    PeekMessageW_,
    OpenProcessToken_,
    GetTokenInformation_,
    ConvertSidToStringSidW_,
    ConvertStringSecurityDescriptorToSecurityDescriptorW_,
    OpenProcess_,
    LoadLibraryExW_,
    LoadLibraryW_,
    GetProcAddress_,
    CreateToolhelp32Snapshot_,
    Thread32First_,
    Thread32Next_,
    EnumThreadWindows_,
    EnumChildWindows_,
    IsWindowVisible_,
    GetClientRect_,
    GetWindowRect_,
    GetParent_,
    GetClassNameW_,
    GetWindowTextW_,
    GetWindowThreadProcessId_,
    GetSystemMetrics_,
    EnumProcesses_,
    GetModuleFileNameExW_,
    GetLongPathNameW_,
    QueryFullProcessImageNameW_,  // reached through GetProcAddress, not through an import
    OutputDebugStringW_,          // never fails; its text is captured
    ExitProcess_,                 // never fails; the life's report is printed first
    CloseHandle_,                 // never fails; traced when it closes a pipe made under test
    FunctionCount
};

struct Slot {
    const char* name = nullptr;
    const char* importName = nullptr;  // null: the same as name
    std::uintptr_t failure = 0;        // the failure value, as bits
    void* replacement = nullptr;
    void* real = nullptr;              // the system's function, once patched
    bool failable = true;              // false: observed only, never made to fail
};

extern Slot slots[FunctionCount];

// The system's function behind slot `Id`, typed as `Signature`.
template <unsigned Id, typename Signature>
Signature realOf(Signature) noexcept {
    return reinterpret_cast<Signature>(slots[Id].real);
}

// The slot named `name`, or FunctionCount.
[[nodiscard]] unsigned functionNamed(const char* name) noexcept;

}  // namespace hookhelper::interception

// The intercepted functions' slots: each function's name, failure value and
// replacement, and the patching of this program's imports at start-up. The
// plan of faults lives in fault_plan.cpp, the pipe functions' replacements in
// pipe_faults.cpp, the debug output and ExitProcess in captured_output.cpp,
// operator new in guarded_heap.cpp.
#include "tests/fault/fault_injection.h"

#include <psapi.h>
#include <sddl.h>
#include <tlhelp32.h>

#include <cstring>

#include "tests/fault/captured_output.h"
#include "tests/fault/fault_plan.h"
#include "tests/fault/import_patch.h"
#include "tests/fault/intercepted_functions.h"
#include "tests/fault/pipe_faults.h"

namespace hookhelper {

namespace interception {

// Indexed by function id. describeSlots fills in all but `real`, which comes from the patched
// import or, for QueryFullProcessImageNameW, from the lookup in getProcAddress.
Slot slots[FunctionCount];

// Answers FunctionCount for an unknown name. That is one past the last slot, so check the result
// before using it as an index.
unsigned functionNamed(const char* name) noexcept {
    for (unsigned index = 0; index < FunctionCount; ++index) {
        if (slots[index].name != nullptr && std::strcmp(name, slots[index].name) == 0) return index;
    }
    return FunctionCount;
}

namespace {

// The bits that a fault's `argument` is compared with, so that a fault can be aimed at one window
// or thread id.
template <typename First, typename... Rest>
std::uintptr_t firstArgumentBits(First first, Rest...) noexcept {
    return bitsOf(first);
}

// Turns a slot's stored failure value back into the function's own return type. The branch is
// chosen at compile time because neither cast compiles for both pointers and integers.
template <typename R>
R fromBits(std::uintptr_t bits) noexcept {
    if constexpr (std::is_pointer_v<R>) {
        return reinterpret_cast<R>(bits);
    } else {
        return static_cast<R>(bits);
    }
}

// Puts the owning process of the thread entry just listed into the trace.
void noteListedThread(unsigned function, BOOL listed, HANDLE, LPTHREADENTRY32 entry) noexcept {
    // The entry is read only after a successful listing, as a failed call need not have filled it
    // in.
    noteArgument(function, listed ? entry->th32ThreadID : 0);
}

// An import slot holds a bare address with no room for context, so each function gets its own
// instantiation, with its slot index fixed in Id. It asks for a fault first and otherwise passes
// the call on through slots[Id].real, which must be set by then.
template <unsigned Id, typename R, typename... A>
R WINAPI genericReplacement(A... arguments) {
    const auto real = reinterpret_cast<R(WINAPI*)(A...)>(slots[Id].real);
    if (const ArmedFault* fault = faultForCall(Id, firstArgumentBits(arguments...))) {
        // Realistic: the call is made, and its failure reported after it (as
        // CancelIoEx reports ERROR_NOT_FOUND for an operation that ended meanwhile).
        if (fault->kind == FaultKind::Realistic) static_cast<void>(real(arguments...));
        // Set after the real call above, which could otherwise overwrite the injected error with
        // its own.
        SetLastError(fault->error);
        return fromBits<R>(slots[Id].failure);
    }
    if constexpr (Id == MsgWaitForMultipleObjectsEx_) {
        // Reached only when no fault was due, so an injected wait failure takes precedence over
        // the end-of-serving signal. Other threads wait as usual.
        if (onThreadUnderTest()) return waitOrEndServing(real, arguments...);
    }
    const R result = real(arguments...);
    if constexpr (Id == Thread32First_ || Id == Thread32Next_) noteListedThread(Id, result, arguments...);
    if constexpr (Id == GetOverlappedResult_) noteSuccess(Id, result != FALSE);
    return result;
}

// The parameter serves only to deduce R and A; the pointer is never called or stored, so a null
// one of the right type will do.
template <unsigned Id, typename R, typename... A>
void* genericFor(R(WINAPI*)(A...)) {
    return reinterpret_cast<void*>(&genericReplacement<Id, R, A...>);
}

using ImageNameQuery = BOOL(WINAPI*)(HANDLE, DWORD, LPWSTR, PDWORD);

// QueryFullProcessImageNameW is looked up, not imported: the lookup hands out its replacement.
FARPROC WINAPI getProcAddress(HMODULE module, LPCSTR name) {
    if (const ArmedFault* fault = faultForCall(GetProcAddress_)) {
        SetLastError(fault->error);
        return nullptr;
    }
    const FARPROC found = realOf<GetProcAddress_>(&::GetProcAddress)(module, name);
    // GetProcAddress also takes an ordinal in place of a name, with everything above the low 16
    // bits zero. Ordinal 5 gives 5 >> 16 = 0 and is never handed to strcmp, which would read
    // address 5.
    const bool byName = (reinterpret_cast<std::uintptr_t>(name) >> 16) != 0;
    if (found != nullptr && byName && std::strcmp(name, "QueryFullProcessImageNameW") == 0) {
        // Stored before the replacement is handed out, so the replacement has a function to call
        // from its first use.
        slots[QueryFullProcessImageNameW_].real = reinterpret_cast<void*>(found);
        return reinterpret_cast<FARPROC>(slots[QueryFullProcessImageNameW_].replacement);
    }
    return found;
}

template <unsigned Id, typename Signature>
void generic(const char* name, Signature function, std::uintptr_t failure, const char* importName = nullptr) {
    // `real` starts as null; installInterceptions sets it once the import is patched.
    slots[Id] = {name, importName, failure, genericFor<Id>(function), nullptr};
}

template <unsigned Id, typename Signature>
void special(const char* name, Signature, void* replacement, std::uintptr_t failure) {
    slots[Id] = {name, nullptr, failure, replacement, nullptr};
}

// Called and observed, never made to fail.
template <unsigned Id, typename Signature>
void observed(const char* name, Signature, void* replacement) {
    // The last value clears `failable`, which keeps these names out of interceptedFunctions.
    slots[Id] = {name, nullptr, 0, replacement, nullptr, false};
}

// What CreateNamedPipeW and CreateToolhelp32Snapshot return on failure, unlike CreateEventW or
// OpenProcess, which return null. A null here would pass the caller's check as a valid handle.
const auto invalidHandle = reinterpret_cast<std::uintptr_t>(INVALID_HANDLE_VALUE);

// Each failure value has to be the one the real function uses. Some zeros are also ordinary
// answers: GetParent gives 0 for a top-level window, GetWindowTextW for an empty title, and
// PeekMessageW when no message waits.
void describeSlots() {
    generic<CreateEventW_>("CreateEventW", &::CreateEventW, 0);
    generic<SetEvent_>("SetEvent", &::SetEvent, FALSE);
    special<CreateNamedPipeW_>("CreateNamedPipeW", &::CreateNamedPipeW, reinterpret_cast<void*>(&createNamedPipe),
                               invalidHandle);
    special<ConnectNamedPipe_>("ConnectNamedPipe", &::ConnectNamedPipe, reinterpret_cast<void*>(&connectNamedPipe),
                               FALSE);
    generic<DisconnectNamedPipe_>("DisconnectNamedPipe", &::DisconnectNamedPipe, FALSE);
    special<ReadFile_>("ReadFile", &::ReadFile, reinterpret_cast<void*>(&readFile), FALSE);
    special<WriteFile_>("WriteFile", &::WriteFile, reinterpret_cast<void*>(&writeFile), FALSE);
    generic<GetOverlappedResult_>("GetOverlappedResult", &::GetOverlappedResult, FALSE);
    generic<CancelIoEx_>("CancelIoEx", &::CancelIoEx, FALSE);
    // WAIT_FAILED rather than 0, because 0 is WAIT_OBJECT_0 and would tell the caller that its
    // first handle was signalled.
    generic<MsgWaitForMultipleObjectsEx_>("MsgWaitForMultipleObjectsEx", &::MsgWaitForMultipleObjectsEx,
                                          WAIT_FAILED);
    generic<PeekMessageW_>("PeekMessageW", &::PeekMessageW, FALSE);
    generic<OpenProcessToken_>("OpenProcessToken", &::OpenProcessToken, FALSE);
    generic<GetTokenInformation_>("GetTokenInformation", &::GetTokenInformation, FALSE);
    generic<ConvertSidToStringSidW_>("ConvertSidToStringSidW", &::ConvertSidToStringSidW, FALSE);
    generic<ConvertStringSecurityDescriptorToSecurityDescriptorW_>(
        "ConvertStringSecurityDescriptorToSecurityDescriptorW",
        &::ConvertStringSecurityDescriptorToSecurityDescriptorW, FALSE);
    generic<OpenProcess_>("OpenProcess", &::OpenProcess, 0);
    generic<LoadLibraryExW_>("LoadLibraryExW", &::LoadLibraryExW, 0);
    generic<LoadLibraryW_>("LoadLibraryW", &::LoadLibraryW, 0);
    special<GetProcAddress_>("GetProcAddress", &::GetProcAddress, reinterpret_cast<void*>(&getProcAddress), 0);
    generic<CreateToolhelp32Snapshot_>("CreateToolhelp32Snapshot", &::CreateToolhelp32Snapshot, invalidHandle);
    generic<Thread32First_>("Thread32First", &::Thread32First, FALSE);
    generic<Thread32Next_>("Thread32Next", &::Thread32Next, FALSE);
    generic<EnumThreadWindows_>("EnumThreadWindows", &::EnumThreadWindows, FALSE);
    generic<EnumChildWindows_>("EnumChildWindows", &::EnumChildWindows, FALSE);
    generic<IsWindowVisible_>("IsWindowVisible", &::IsWindowVisible, FALSE);
    generic<GetClientRect_>("GetClientRect", &::GetClientRect, FALSE);
    generic<GetWindowRect_>("GetWindowRect", &::GetWindowRect, FALSE);
    generic<GetParent_>("GetParent", &::GetParent, 0);
    generic<GetClassNameW_>("GetClassNameW", &::GetClassNameW, 0);
    generic<GetWindowTextW_>("GetWindowTextW", &::GetWindowTextW, 0);
    generic<GetWindowThreadProcessId_>("GetWindowThreadProcessId", &::GetWindowThreadProcessId, 0);
    generic<GetSystemMetrics_>("GetSystemMetrics", &::GetSystemMetrics, 0);
    // Newer psapi.h headers map this name to the K32 export of kernel32, so the import may carry
    // either name. Faults and reports use the plain one.
    generic<EnumProcesses_>("EnumProcesses", &::EnumProcesses, FALSE, "K32EnumProcesses");
    generic<GetModuleFileNameExW_>("GetModuleFileNameExW", &::GetModuleFileNameExW, 0, "K32GetModuleFileNameExW");
    generic<GetLongPathNameW_>("GetLongPathNameW", &::GetLongPathNameW, 0);
    // Only the type of the null pointer matters here. The real address arrives when the program
    // looks the function up.
    generic<QueryFullProcessImageNameW_>("QueryFullProcessImageNameW", ImageNameQuery{}, FALSE);
    observed<OutputDebugStringW_>("OutputDebugStringW", &::OutputDebugStringW,
                                  reinterpret_cast<void*>(&outputDebugString));
    observed<ExitProcess_>("ExitProcess", &::ExitProcess, reinterpret_cast<void*>(&exitProcess));
    observed<CloseHandle_>("CloseHandle", &::CloseHandle, reinterpret_cast<void*>(&closeHandle));
}

}  // namespace

}  // namespace interception

using namespace interception;

// The slots must be described before the loop, which skips any slot without a replacement.
std::vector<std::string> installInterceptions() {
    describeSlots();
    std::vector<std::string> missing;
    for (Slot& slot : slots) {
        if (slot.replacement == nullptr) continue;
        if (&slot == &slots[QueryFullProcessImageNameW_]) continue;  // through GetProcAddress
        void* original = patchImport(slot.importName != nullptr ? slot.importName : slot.name, slot.replacement);
        // Second try under the plain name, for a build that imports the function from psapi
        // itself.
        if (original == nullptr && slot.importName != nullptr) original = patchImport(slot.name, slot.replacement);
        if (original == nullptr) {
            // Here `real` stays null, and no patched import leads to the replacement.
            missing.emplace_back(slot.name);
        } else {
            slot.real = original;
        }
    }
    return missing;
}

// The list is built once, at the first call, and then kept. Called before installInterceptions has
// described the slots, it would stay empty for the rest of the process.
const std::vector<std::string>& interceptedFunctions() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const Slot& slot : slots) {
            if (slot.name != nullptr && slot.failable) all.emplace_back(slot.name);
        }
        return all;
    }();
    return names;
}

}  // namespace hookhelper

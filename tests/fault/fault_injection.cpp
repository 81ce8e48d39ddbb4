#include "tests/fault/fault_injection.h"

#include <psapi.h>
#include <sddl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

namespace hookhelper {

namespace {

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
    WaitForMultipleObjects_,      // the server's wait
    CreateThread_,                // the serving thread
    MsgWaitForMultipleObjectsEx_, // the hook thread's wait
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
    FunctionCount
};

struct Slot {
    const char* name = nullptr;
    const char* importName = nullptr;  // null: the same as name
    std::uintptr_t failure = 0;        // the failure value, as bits
    void* replacement = nullptr;
    void* real = nullptr;              // the system's function, once patched
};

Slot slots[FunctionCount];

// The armed faults, converted to slot indices so that a replacement compares
// numbers only and allocates nothing.
struct ArmedFault {
    unsigned function;
    unsigned call;
    DWORD error;
    FaultKind kind;
    std::uintptr_t argument;  // 0: every call counts
    unsigned matchingCalls;   // calls with that argument so far
};
constexpr unsigned maxArmedFaults = 8;
ArmedFault armed[maxArmedFaults];
unsigned armedCount = 0;

std::atomic<DWORD> threadUnderTest{0};
// The thread that the thread under test started (the serving thread), whose
// calls count too, in one count and one trace with the first thread's.
std::atomic<DWORD> startedThreadUnderTest{0};
// Two threads count: the counts, the faults and the trace change under this lock.
std::atomic_flag countingLock = ATOMIC_FLAG_INIT;

struct CountingLock {
    CountingLock() noexcept {
        while (countingLock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~CountingLock() { countingLock.clear(std::memory_order_release); }
    CountingLock(const CountingLock&) = delete;
    CountingLock& operator=(const CountingLock&) = delete;
};
std::atomic<bool> counting{false};
unsigned counts[FunctionCount];
unsigned allocations = 0;
unsigned failingAllocation = 0;
std::atomic<unsigned> injected{0};
std::atomic<unsigned> damagedGuards{0};

// The calls of the thread under test, in order; allocations as allocationEntry.
struct TraceEntry {
    unsigned function;
    std::uintptr_t argument;
    bool injected;
    bool succeeded;  // GetOverlappedResult: what the system answered
};
constexpr unsigned allocationEntry = FunctionCount;
TraceEntry trace[traceCapacity];
unsigned traceLength = 0;

TraceEntry* traceCall(unsigned function, std::uintptr_t argument) noexcept {
    if (traceLength == traceCapacity) return nullptr;
    trace[traceLength] = {function, argument, false, false};
    return &trace[traceLength++];
}

template <typename T>
std::uintptr_t bitsOf(T value) noexcept {
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<std::uintptr_t>(value);
    } else if constexpr (std::is_integral_v<T>) {
        return static_cast<std::uintptr_t>(value);
    } else {
        return 0;
    }
}

template <typename First, typename... Rest>
std::uintptr_t firstArgumentBits(First first, Rest...) noexcept {
    return bitsOf(first);
}

// Waited on with every wait of the thread under test (endServingOnSignal).
HANDLE servingEndSignal = nullptr;

// The pipe name of the last CreateNamedPipeW on the thread under test, so that
// a realistic ERROR_NO_DATA can open a client on it.
wchar_t lastPipeName[256];

constexpr unsigned debugMessageCapacity = 8;
constexpr unsigned debugMessageUnits = 512;
wchar_t debugMessages[debugMessageCapacity][debugMessageUnits];
unsigned debugMessageCount = 0;

bool onThreadUnderTest() noexcept {
    if (!counting.load(std::memory_order_acquire)) return false;
    const DWORD thread = GetCurrentThreadId();
    return thread == threadUnderTest.load() || thread == startedThreadUnderTest.load();
}

// Counts a call of `function` and returns the fault to inject into it, if any.
const ArmedFault* faultForCall(unsigned function, std::uintptr_t argument = 0) noexcept {
    if (!onThreadUnderTest()) return nullptr;
    const CountingLock locked;
    const unsigned call = ++counts[function];
    TraceEntry* entry = traceCall(function, argument);
    for (unsigned index = 0; index < armedCount; ++index) {
        ArmedFault& fault = armed[index];
        if (fault.function != function) continue;
        const bool chosen = fault.argument == 0 ? fault.call == call
                                                : fault.argument == argument && ++fault.matchingCalls == fault.call;
        if (chosen) {
            ++injected;
            if (entry != nullptr) entry->injected = true;
            return &armed[index];
        }
    }
    return nullptr;
}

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
    if (!onThreadUnderTest()) return;
    const CountingLock locked;
    if (traceLength == 0 || trace[traceLength - 1].function != function) return;
    trace[traceLength - 1].argument = listed ? entry->th32ThreadID : 0;
}

// Puts what the system answered into the trace entry of the call just made.
void noteSuccess(unsigned function, bool succeeded) noexcept {
    if (!onThreadUnderTest()) return;
    const CountingLock locked;
    if (traceLength == 0 || trace[traceLength - 1].function != function) return;
    trace[traceLength - 1].succeeded = succeeded;
}

// The wait with the serving-end signal behind its handles: the signal makes
// it fail as a pipe failure would; every other result is the wait's own.
template <typename Wait>
DWORD waitOrEndServing(Wait wait, DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs) {
    if (servingEndSignal == nullptr || waitAll || count + 1 >= MAXIMUM_WAIT_OBJECTS) {
        return wait(count, handles, waitAll, timeoutMs);
    }
    HANDLE all[MAXIMUM_WAIT_OBJECTS];
    std::copy(handles, handles + count, all);
    all[count] = servingEndSignal;
    const DWORD result = wait(count + 1, all, waitAll, timeoutMs);
    if (result == WAIT_OBJECT_0 + count) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return result;
}

template <unsigned Id, typename R, typename... A>
R WINAPI genericReplacement(A... arguments) {
    const auto real = reinterpret_cast<R(WINAPI*)(A...)>(slots[Id].real);
    if (const ArmedFault* fault = faultForCall(Id, firstArgumentBits(arguments...))) {
        // Realistic: the call is made, and its failure reported after it (as
        // CancelIoEx reports ERROR_NOT_FOUND for an operation that ended meanwhile).
        if (fault->kind == FaultKind::Realistic) static_cast<void>(real(arguments...));
        SetLastError(fault->error);
        return fromBits<R>(slots[Id].failure);
    }
    if constexpr (Id == WaitForMultipleObjects_) {
        if (onThreadUnderTest()) return waitOrEndServing(real, arguments...);
    }
    const R result = real(arguments...);
    if constexpr (Id == Thread32First_ || Id == Thread32Next_) noteListedThread(Id, result, arguments...);
    if constexpr (Id == GetOverlappedResult_) noteSuccess(Id, result != FALSE);
    return result;
}

template <unsigned Id, typename R, typename... A>
void* genericFor(R(WINAPI*)(A...)) {
    return reinterpret_cast<void*>(&genericReplacement<Id, R, A...>);
}

template <unsigned Id, typename Signature>
Signature realOf(Signature) noexcept {
    return reinterpret_cast<Signature>(slots[Id].real);
}

HANDLE WINAPI createNamedPipe(LPCWSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances, DWORD outBytes,
                              DWORD inBytes, DWORD timeoutMs, LPSECURITY_ATTRIBUTES attributes) {
    if (onThreadUnderTest() && name != nullptr) {
        wcsncpy_s(lastPipeName, std::size(lastPipeName), name, _TRUNCATE);
    }
    if (const ArmedFault* fault = faultForCall(CreateNamedPipeW_)) {
        SetLastError(fault->error);
        return INVALID_HANDLE_VALUE;
    }
    return realOf<CreateNamedPipeW_>(&::CreateNamedPipeW)(name, openMode, pipeMode, maxInstances, outBytes,
                                                          inBytes, timeoutMs, attributes);
}

// Waits out a connect made for real, cancelling it when no client came in time.
void finishConnect(HANDLE pipe, OVERLAPPED* overlapped) {
    if (WaitForSingleObject(overlapped->hEvent, 10000) != WAIT_OBJECT_0) {
        CancelIoEx(pipe, overlapped);
    }
    DWORD ignored = 0;
    realOf<GetOverlappedResult_>(&::GetOverlappedResult)(pipe, overlapped, &ignored, TRUE);
}

// Moves `fault` on to the next call of its function: this call goes on as
// made, and neither the count nor the trace names it injected.
void postponeFault(const ArmedFault* fault) noexcept {
    ++armed[fault - armed].call;
    --injected;
    for (unsigned index = traceLength; index-- != 0;) {
        if (trace[index].function == fault->function && trace[index].injected) {
            trace[index].injected = false;
            break;
        }
    }
}

// A client that opens the pipe and leaves before the server looks; false when
// it could not get in, because a client of the test was connected first.
bool clientLeavesAtOnce() noexcept {
    HANDLE client = CreateFileW(lastPipeName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (client == INVALID_HANDLE_VALUE) return false;
    CloseHandle(client);
    return true;
}

BOOL WINAPI connectNamedPipe(HANDLE pipe, LPOVERLAPPED overlapped) {
    const ArmedFault* fault = faultForCall(ConnectNamedPipe_);
    const auto real = realOf<ConnectNamedPipe_>(&::ConnectNamedPipe);
    if (fault == nullptr) return real(pipe, overlapped);
    if (fault->kind == FaultKind::Realistic) {
        const BOOL connected = real(pipe, overlapped);
        const DWORD error = GetLastError();
        const bool pending = !connected && error == ERROR_IO_PENDING;
        // A client that leaves first cannot be made when one of the test's
        // clients already holds the instance: that client is served, and the
        // fault falls on the next connect, after it.
        if (fault->error == ERROR_NO_DATA && !(pending && clientLeavesAtOnce())) {
            postponeFault(fault);
            SetLastError(error);
            return connected;
        }
        if (pending) finishConnect(pipe, overlapped);
    }
    SetLastError(fault->error);
    return FALSE;
}

template <unsigned Id, typename Io>
BOOL transfer(Io io, HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD moved, LPOVERLAPPED overlapped) {
    const ArmedFault* fault = faultForCall(Id);
    if (fault != nullptr && fault->kind == FaultKind::Fail) {
        SetLastError(fault->error);
        return FALSE;
    }
    if (fault != nullptr && fault->kind == FaultKind::PendingUnsent) {
        // Nothing moves; the event is signalled so that the wait comes back to the operation.
        realOf<SetEvent_>(&::SetEvent)(overlapped->hEvent);
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }
    const BOOL done = io(file, buffer, bytes, moved, overlapped);
    if (fault != nullptr && done) {
        // Finished at once; the caller hears of it through the event and GetOverlappedResult.
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }
    return done;
}

BOOL WINAPI readFile(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD moved, LPOVERLAPPED overlapped) {
    return transfer<ReadFile_>(realOf<ReadFile_>(&::ReadFile), file, buffer, bytes, moved, overlapped);
}

BOOL WINAPI writeFile(HANDLE file, LPCVOID buffer, DWORD bytes, LPDWORD moved, LPOVERLAPPED overlapped) {
    const auto real = realOf<WriteFile_>(&::WriteFile);
    const auto io = [real](HANDLE f, LPVOID b, DWORD n, LPDWORD m, LPOVERLAPPED o) { return real(f, b, n, m, o); };
    return transfer<WriteFile_>(io, file, const_cast<LPVOID>(buffer), bytes, moved, overlapped);
}

// The thread under test starts one thread (the serving thread) through
// here, which counts as under test from its first instruction on.
LPTHREAD_START_ROUTINE startedRoutine = nullptr;

DWORD WINAPI startUnderTest(LPVOID parameter) {
    startedThreadUnderTest = GetCurrentThreadId();
    return startedRoutine(parameter);
}

HANDLE WINAPI createThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackBytes, LPTHREAD_START_ROUTINE routine,
                           LPVOID parameter, DWORD flags, LPDWORD threadId) {
    const auto real = realOf<CreateThread_>(&::CreateThread);
    if (!onThreadUnderTest()) return real(attributes, stackBytes, routine, parameter, flags, threadId);
    if (const ArmedFault* fault = faultForCall(CreateThread_)) {
        SetLastError(fault->error);
        return nullptr;
    }
    startedRoutine = routine;
    return real(attributes, stackBytes, startUnderTest, parameter, flags, threadId);
}

using ImageNameQuery = BOOL(WINAPI*)(HANDLE, DWORD, LPWSTR, PDWORD);

FARPROC WINAPI getProcAddress(HMODULE module, LPCSTR name) {
    if (const ArmedFault* fault = faultForCall(GetProcAddress_)) {
        SetLastError(fault->error);
        return nullptr;
    }
    const FARPROC found = realOf<GetProcAddress_>(&::GetProcAddress)(module, name);
    const bool byName = (reinterpret_cast<std::uintptr_t>(name) >> 16) != 0;
    if (found != nullptr && byName && std::strcmp(name, "QueryFullProcessImageNameW") == 0) {
        slots[QueryFullProcessImageNameW_].real = reinterpret_cast<void*>(found);
        return reinterpret_cast<FARPROC>(slots[QueryFullProcessImageNameW_].replacement);
    }
    return found;
}

void WINAPI outputDebugString(LPCWSTR text) {
    if (!onThreadUnderTest()) {
        realOf<OutputDebugStringW_>(&::OutputDebugStringW)(text);
        return;
    }
    const CountingLock locked;
    ++counts[OutputDebugStringW_];
    traceCall(OutputDebugStringW_, 0);
    if (debugMessageCount < debugMessageCapacity && text != nullptr) {
        wcsncpy_s(debugMessages[debugMessageCount++], debugMessageUnits, text, _TRUNCATE);
    }
}

// Called on the thread under test before it ends the process.
void (*beforeExit)(UINT exitCode) = nullptr;

void WINAPI exitProcess(UINT exitCode) {
    if (onThreadUnderTest() && beforeExit != nullptr) beforeExit(exitCode);
    realOf<ExitProcess_>(&::ExitProcess)(exitCode);
}

template <unsigned Id, typename Signature>
void generic(const char* name, Signature function, std::uintptr_t failure, const char* importName = nullptr) {
    slots[Id] = {name, importName, failure, genericFor<Id>(function), nullptr};
}

template <unsigned Id, typename Signature>
void special(const char* name, Signature, void* replacement, std::uintptr_t failure) {
    slots[Id] = {name, nullptr, failure, replacement, nullptr};
}

const auto invalidHandle = reinterpret_cast<std::uintptr_t>(INVALID_HANDLE_VALUE);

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
    generic<WaitForMultipleObjects_>("WaitForMultipleObjects", &::WaitForMultipleObjects, WAIT_FAILED);
    special<CreateThread_>("CreateThread", &::CreateThread, reinterpret_cast<void*>(&createThread), 0);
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
    generic<EnumProcesses_>("EnumProcesses", &::EnumProcesses, FALSE, "K32EnumProcesses");
    generic<GetModuleFileNameExW_>("GetModuleFileNameExW", &::GetModuleFileNameExW, 0, "K32GetModuleFileNameExW");
    generic<GetLongPathNameW_>("GetLongPathNameW", &::GetLongPathNameW, 0);
    generic<QueryFullProcessImageNameW_>("QueryFullProcessImageNameW", ImageNameQuery{}, FALSE);
    special<OutputDebugStringW_>("OutputDebugStringW", &::OutputDebugStringW,
                                 reinterpret_cast<void*>(&outputDebugString), 0);
    special<ExitProcess_>("ExitProcess", &::ExitProcess, reinterpret_cast<void*>(&exitProcess), 0);
}

// Points every import slot of `importName` in this program at `replacement`;
// returns the function the slots held, or null when nothing imports it.
void* patchImport(const char* importName, void* replacement) {
    auto* base = reinterpret_cast<unsigned char*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) return nullptr;
    void* original = nullptr;
    for (auto* module = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         module->Name != 0; ++module) {
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(
            base + (module->OriginalFirstThunk != 0 ? module->OriginalFirstThunk : module->FirstThunk));
        auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), importName) != 0) continue;
            DWORD protection = 0;
            VirtualProtect(&addresses->u1.Function, sizeof addresses->u1.Function, PAGE_READWRITE, &protection);
            original = reinterpret_cast<void*>(addresses->u1.Function);
            addresses->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&addresses->u1.Function, sizeof addresses->u1.Function, protection, &protection);
        }
    }
    return original;
}

}  // namespace

std::vector<std::string> installInterceptions() {
    describeSlots();
    std::vector<std::string> missing;
    for (Slot& slot : slots) {
        if (slot.replacement == nullptr) continue;
        if (std::strcmp(slot.name, "QueryFullProcessImageNameW") == 0) continue;  // through GetProcAddress
        void* original = patchImport(slot.importName != nullptr ? slot.importName : slot.name, slot.replacement);
        if (original == nullptr && slot.importName != nullptr) original = patchImport(slot.name, slot.replacement);
        if (original == nullptr) {
            missing.emplace_back(slot.name);
        } else {
            slot.real = original;
        }
    }
    return missing;
}

const std::vector<std::string>& interceptedFunctions() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const Slot& slot : slots) {
            if (slot.name != nullptr && std::strcmp(slot.name, "OutputDebugStringW") != 0 &&
                std::strcmp(slot.name, "ExitProcess") != 0) {
                all.emplace_back(slot.name);
            }
        }
        return all;
    }();
    return names;
}

void armFaults(const std::vector<Fault>& faults, unsigned failAllocation) {
    counting = false;
    armedCount = 0;
    for (const Fault& fault : faults) {
        for (unsigned function = 0; function < FunctionCount; ++function) {
            if (slots[function].name != nullptr && fault.function == slots[function].name &&
                armedCount < maxArmedFaults) {
                armed[armedCount++] = {function, fault.call, fault.error, fault.kind, fault.argument, 0};
            }
        }
    }
    std::memset(counts, 0, sizeof counts);
    allocations = 0;
    failingAllocation = failAllocation;
    injected = 0;
    traceLength = 0;
    debugMessageCount = 0;
    threadUnderTest = GetCurrentThreadId();
    startedThreadUnderTest = 0;
    counting.store(true, std::memory_order_release);
}

void disarmFaults() { counting.store(false, std::memory_order_release); }

unsigned callCount(const std::string& function) {
    for (unsigned index = 0; index < FunctionCount; ++index) {
        if (slots[index].name != nullptr && function == slots[index].name) return counts[index];
    }
    return 0;
}

unsigned allocationCount() { return allocations; }

std::vector<TracedCall> callTrace() {
    std::vector<TracedCall> calls;
    for (unsigned index = 0; index < traceLength; ++index) {
        const TraceEntry& entry = trace[index];
        calls.push_back({entry.function == allocationEntry ? allocationFunction : slots[entry.function].name, entry.argument,
                         entry.injected, entry.succeeded});
    }
    return calls;
}
unsigned injectedCount() { return injected; }

void endServingOnSignal(HANDLE signal) { servingEndSignal = signal; }

void reportBeforeExit(void (*report)(UINT exitCode)) { beforeExit = report; }
unsigned guardViolations() { return damagedGuards; }

std::vector<std::wstring> capturedDebugOutput() {
    return std::vector<std::wstring>(debugMessages, debugMessages + debugMessageCount);
}

// Guarded blocks: [size][head guard] user bytes [tail guard]. The header keeps
// the user bytes 16-byte aligned, as malloc's blocks are.
namespace {

constexpr std::uint64_t headGuard = 0x6B636F6C42646165ULL;
constexpr std::uint64_t tailGuard = 0x6B636F6C4C696174ULL;
constexpr std::size_t headerBytes = 16;

void* allocateGuarded(std::size_t size) noexcept {
    if (onThreadUnderTest()) {
        const CountingLock locked;
        ++allocations;
        TraceEntry* entry = traceCall(allocationEntry, 0);
        if (allocations == failingAllocation) {
            ++injected;
            if (entry != nullptr) entry->injected = true;
            return nullptr;
        }
    }
    auto* block = static_cast<unsigned char*>(std::malloc(size + headerBytes + sizeof tailGuard));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &size, sizeof size);
    std::memcpy(block + 8, &headGuard, sizeof headGuard);
    std::memcpy(block + headerBytes + size, &tailGuard, sizeof tailGuard);
    return block + headerBytes;
}

void freeGuarded(void* memory) noexcept {
    if (memory == nullptr) return;
    auto* block = static_cast<unsigned char*>(memory) - headerBytes;
    std::size_t size = 0;
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    std::memcpy(&size, block, sizeof size);
    std::memcpy(&head, block + 8, sizeof head);
    if (head == headGuard) std::memcpy(&tail, block + headerBytes + size, sizeof tail);
    if (head != headGuard || tail != tailGuard) {
        ++damagedGuards;
        return;  // a block whose header is damaged is not handed back to the heap
    }
    std::free(block);
}

void* allocateOrThrow(std::size_t size) {
    void* memory = allocateGuarded(size);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

}  // namespace

}  // namespace hookhelper

// The replaced allocation functions are global by the language's rule.
void* operator new(std::size_t size) { return hookhelper::allocateOrThrow(size); }
void* operator new[](std::size_t size) { return hookhelper::allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return hookhelper::allocateGuarded(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return hookhelper::allocateGuarded(size); }
void operator delete(void* memory) noexcept { hookhelper::freeGuarded(memory); }
void operator delete[](void* memory) noexcept { hookhelper::freeGuarded(memory); }
void operator delete(void* memory, std::size_t) noexcept { hookhelper::freeGuarded(memory); }
void operator delete[](void* memory, std::size_t) noexcept { hookhelper::freeGuarded(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { hookhelper::freeGuarded(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { hookhelper::freeGuarded(memory); }


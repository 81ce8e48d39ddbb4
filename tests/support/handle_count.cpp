#include "tests/support/handle_count.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/unique_handle.h"

namespace hookhelper {

// Two ways to count, chosen at run time:
// - GetProcessHandleCount, the documented count, where it counts: on Windows.
//   Wine answers it with 0 for every process. A running process always holds
//   some handles (the loader opens a few before main), so 0 for this very
//   process shows a system that does not count.
// - Otherwise the system handle table of NtQuerySystemInformation, in its
//   extended form (SystemExtendedHandleInformation, 64), whose entries carry
//   the whole process id. The older form (SystemHandleInformation, 16) keeps
//   only the low 16 bits of the id, so where ids pass 65535 it would count the
//   handles of other processes too. Wine answers the extended form exactly:
//   it rises by one per handle opened.

namespace {

// An entry of SystemExtendedHandleInformation.
struct ExtendedHandleEntry {
    void* object;
    ULONG_PTR processId;
    ULONG_PTR handleValue;
    ULONG grantedAccess;
    USHORT creatorBackTraceIndex;
    USHORT objectTypeIndex;
    ULONG attributes;
    ULONG reserved;
};
struct ExtendedHandleTable {
    ULONG_PTR count;
    ULONG_PTR reserved;
    ExtendedHandleEntry entries[1];  // `count` of them
};

using QuerySystemInformation = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);

constexpr ULONG systemExtendedHandleInformation = 64;
constexpr LONG statusInfoLengthMismatch = static_cast<LONG>(0xC0000004);

// The extended table in `buffer`; false when it cannot be read.
bool readHandleTable(std::vector<unsigned char>& buffer) {
    const FARPROC found = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation");
    if (found == nullptr) return false;
    const auto query = reinterpret_cast<QuerySystemInformation>(reinterpret_cast<void*>(found));
    buffer.resize(1 << 16);
    for (;;) {
        ULONG needed = 0;
        const LONG status =
            query(systemExtendedHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status != statusInfoLengthMismatch) return status == 0;
        // The table may grow between two calls: leave room beyond what was asked for.
        buffer.resize(std::max<size_t>(buffer.size() * 2, needed + (1 << 16)));
    }
}

long countInHandleTable(unsigned long processId) {
    std::vector<unsigned char> buffer;
    if (!readHandleTable(buffer)) return -1;
    const auto* table = reinterpret_cast<const ExtendedHandleTable*>(buffer.data());
    const auto* entries =
        reinterpret_cast<const ExtendedHandleEntry*>(buffer.data() + offsetof(ExtendedHandleTable, entries));
    long count = 0;
    for (ULONG_PTR index = 0; index < table->count; ++index) {
        count += entries[index].processId == processId ? 1 : 0;
    }
    return count;
}

long countThroughTheProcess(HANDLE process) {
    DWORD count = 0;
    return GetProcessHandleCount(process, &count) ? static_cast<long>(count) : -1;
}

bool systemCountsHandles() {
    static const bool counts = countThroughTheProcess(GetCurrentProcess()) > 0;
    return counts;
}

}  // namespace

long countProcessHandles(unsigned long processId) {
    if (!systemCountsHandles()) return countInHandleTable(processId);
    if (processId == GetCurrentProcessId()) return countThroughTheProcess(GetCurrentProcess());
    const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    return process ? countThroughTheProcess(process.get()) : -1;
}

long countOwnHandles() {
    return countProcessHandles(GetCurrentProcessId());
}

}  // namespace hookhelper

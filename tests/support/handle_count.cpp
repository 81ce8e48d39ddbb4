#include "tests/support/handle_count.h"

#include <windows.h>

#include <cstddef>
#include <vector>

namespace {

// SystemHandleInformation (16) of NtQuerySystemInformation.
struct SystemHandleEntry {
    USHORT processId;
    USHORT creatorBackTraceIndex;
    UCHAR objectType;
    UCHAR attributes;
    USHORT handleValue;
    void* object;
    ULONG grantedAccess;
};
struct SystemHandleTable {
    ULONG count;
    SystemHandleEntry entries[1];  // `count` of them
};

using QuerySystemInformation = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);

constexpr ULONG systemHandleInformation = 16;
constexpr LONG statusInfoLengthMismatch = static_cast<LONG>(0xC0000004);

}  // namespace

long countProcessHandles(unsigned long processId) {
    const FARPROC found = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation");
    if (found == nullptr) {
        return -1;
    }
    const auto query = reinterpret_cast<QuerySystemInformation>(reinterpret_cast<void*>(found));
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        ULONG needed = 0;
        const LONG status =
            query(systemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == statusInfoLengthMismatch) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (status != 0) {
            return -1;
        }
        break;
    }
    const auto* table = reinterpret_cast<const SystemHandleTable*>(buffer.data());
    const auto* entries = reinterpret_cast<const SystemHandleEntry*>(buffer.data() + offsetof(SystemHandleTable, entries));
    const auto owner = static_cast<USHORT>(processId);
    long count = 0;
    for (ULONG index = 0; index < table->count; ++index) {
        count += entries[index].processId == owner ? 1 : 0;
    }
    return count;
}

long countOwnHandles() {
    return countProcessHandles(GetCurrentProcessId());
}

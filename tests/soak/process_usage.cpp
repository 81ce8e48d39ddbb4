/*
 * Opens a process by its id and gathers its memory counters and its handle count into one
 * ProcessUsage. A step that fails throws, so the caller gets a complete set of figures or none.
 */
#include "tests/soak/process_usage.h"

#include <psapi.h>

#include <stdexcept>
#include <string>

#include "platform/unique_handle.h"
#include "tests/support/handle_count.h"

namespace hookhelper {

ProcessUsage measureProcessUsage(DWORD processId) {
    const UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
    if (!process) throw std::runtime_error("OpenProcess failed (" + std::to_string(GetLastError()) + ")");
    PROCESS_MEMORY_COUNTERS_EX counters{};
    // The size tells GetProcessMemoryInfo that the longer EX structure stands behind the cast
    // pointer; PrivateUsage exists only in that form.
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(process.get(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof counters)) {
        throw std::runtime_error("GetProcessMemoryInfo failed (" + std::to_string(GetLastError()) + ")");
    }
    ProcessUsage usage;
    usage.handles = countProcessHandles(processId);
    if (usage.handles < 0) throw std::runtime_error("the handles of the process cannot be counted");
    usage.privateBytes = counters.PrivateUsage;
    usage.pagefileBytes = counters.PagefileUsage;
    usage.workingSetBytes = counters.WorkingSetSize;
    return usage;
}

}  // namespace hookhelper

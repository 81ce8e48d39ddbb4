/*
 * Decides, call by call, whether the replacement of a system function should fail, and records
 * what the thread under test did. armFaults resets the plan and opens the gate `counting`,
 * disarmFaults closes it, and the replacements ask in between. Calls of other threads are neither
 * counted, traced nor failed. Counters, trace and armed faults are fixed arrays that outlive
 * disarming, so results can be read until the next armFaults.
 */
#include "tests/fault/fault_plan.h"

#include <atomic>
#include <cstring>

#include "tests/fault/intercepted_functions.h"

namespace hookhelper {

namespace interception {

namespace {

constexpr unsigned maxArmedFaults = 8;
ArmedFault armed[maxArmedFaults];
unsigned armedCount = 0;

std::atomic<DWORD> threadUnderTest{0};
// Gate for the plain variables around it: armFaults writes them while this is false and then
// stores true with release, so a thread that loads true with acquire sees the finished plan.
std::atomic<bool> counting{false};
unsigned counts[FunctionCount];
unsigned allocations = 0;
unsigned failingAllocation = 0;
std::atomic<unsigned> injected{0};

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

TraceEntry* addToTrace(unsigned function, std::uintptr_t argument) noexcept {
    // A full trace drops further entries, while counting and injecting go on; callers therefore
    // have to accept null.
    if (traceLength == traceCapacity) return nullptr;
    trace[traceLength] = {function, argument, false, false};
    return &trace[traceLength++];
}

// The last trace entry, when it is a call of `function` on the thread under test.
TraceEntry* lastEntryOf(unsigned function) noexcept {
    if (!onThreadUnderTest() || traceLength == 0 || trace[traceLength - 1].function != function) return nullptr;
    return &trace[traceLength - 1];
}

}  // namespace

bool onThreadUnderTest() noexcept {
    return counting.load(std::memory_order_acquire) && GetCurrentThreadId() == threadUnderTest.load();
}

const ArmedFault* faultForCall(unsigned function, std::uintptr_t argument) noexcept {
    if (!onThreadUnderTest()) return nullptr;
    // Counted before the comparison, so the first call is number 1.
    const unsigned call = ++counts[function];
    TraceEntry* entry = addToTrace(function, argument);
    for (unsigned index = 0; index < armedCount; ++index) {
        ArmedFault& fault = armed[index];
        if (fault.function != function) continue;
        // Without an argument the fault goes by the function's total count, otherwise by calls
        // with that argument alone. For call 2 on window A and the calls A, B, A, matchingCalls
        // goes 1, 1, 2, and the third call fails although it is number 3 in `counts`. The && keeps
        // other arguments from advancing matchingCalls.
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

void countCall(unsigned function) noexcept {
    if (onThreadUnderTest()) ++counts[function];
}

void traceCall(unsigned function, std::uintptr_t argument) noexcept {
    if (!onThreadUnderTest()) return;
    ++counts[function];
    addToTrace(function, argument);
}

bool allocationFails() noexcept {
    if (!onThreadUnderTest()) return false;
    ++allocations;
    TraceEntry* entry = addToTrace(allocationEntry, 0);
    // The count is at least 1 here after the first increment, so a failingAllocation of 0 selects
    // no allocation.
    if (allocations != failingAllocation) return false;
    ++injected;
    if (entry != nullptr) entry->injected = true;
    return true;
}

void noteArgument(unsigned function, std::uintptr_t argument) noexcept {
    if (TraceEntry* entry = lastEntryOf(function)) entry->argument = argument;
}

void noteSuccess(unsigned function, bool succeeded) noexcept {
    if (TraceEntry* entry = lastEntryOf(function)) entry->succeeded = succeeded;
}

bool traced(unsigned function, std::uintptr_t argument) noexcept {
    for (unsigned index = 0; index < traceLength; ++index) {
        if (trace[index].function == function && trace[index].argument == argument) return true;
    }
    return false;
}

void postponeFault(const ArmedFault* fault) noexcept {
    // `fault` must come from faultForCall, as its distance from `armed` gives the writable
    // element. The call just made already reached the old number, so one more selects the next
    // one: a fault for call 2 now waits for call 3.
    ++armed[fault - armed].call;
    --injected;
    // Searched from the end, because other calls may have been traced after the injected one.
    for (unsigned index = traceLength; index-- != 0;) {
        if (trace[index].function == fault->function && trace[index].injected) {
            trace[index].injected = false;
            break;
        }
    }
}

}  // namespace interception

using namespace interception;

void armFaults(const std::vector<Fault>& faults, unsigned failAllocation) {
    // Closed first, so that the thread under test of an earlier plan stops counting before the
    // state is reset.
    counting = false;
    armedCount = 0;
    for (const Fault& fault : faults) {
        const unsigned function = functionNamed(fault.function.c_str());
        // Names that functionNamed does not know and faults beyond the eighth are left out, and so
        // cannot add to injectedCount.
        if (function != FunctionCount && armedCount < maxArmedFaults) {
            armed[armedCount++] = {function, fault.call, fault.error, fault.kind, fault.argument, 0};
        }
    }
    std::memset(counts, 0, sizeof counts);
    allocations = 0;
    failingAllocation = failAllocation;
    injected = 0;
    traceLength = 0;
    clearCapturedOutput();
    threadUnderTest = GetCurrentThreadId();
    // Has to stay last: everything written above becomes visible through this store.
    counting.store(true, std::memory_order_release);
}

void disarmFaults() { counting.store(false, std::memory_order_release); }

unsigned callCount(const std::string& function) {
    const unsigned index = functionNamed(function.c_str());
    return index == FunctionCount ? 0 : counts[index];
}

unsigned allocationCount() { return allocations; }

unsigned injectedCount() { return injected; }

std::vector<TracedCall> callTrace() {
    std::vector<TracedCall> calls;
    for (unsigned index = 0; index < traceLength; ++index) {
        const TraceEntry& entry = trace[index];
        // allocationEntry is one past the last function number, so it is given its own name before
        // `slots` is indexed.
        calls.push_back({entry.function == allocationEntry ? allocationFunction : slots[entry.function].name,
                         entry.argument, entry.injected, entry.succeeded});
    }
    return calls;
}

}  // namespace hookhelper

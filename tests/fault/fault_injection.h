#pragma once
// Making the n-th call of a named system function fail, in this test program
// only. The program's own import address table is patched once, at start-up,
// so that every call the linked code makes to an intercepted function goes to
// a replacement; the replacement counts the calls made on the thread under
// test while faults are armed and fails the chosen ones (SetLastError and the
// function's failure value). Every other call, on any thread, reaches the
// system's function unchanged.
//
// operator new and operator delete of this program are replaced too: the n-th
// allocation on the thread under test can throw std::bad_alloc, and every
// block carries guard bytes on both sides that are checked when it is freed.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hookhelper {

// How a chosen call misbehaves.
enum class FaultKind {
    Fail,           // the function's failure value, last error `error`
    ReportPending,  // ReadFile/WriteFile: done for real, then reported as pending (ERROR_IO_PENDING)
    PendingUnsent,  // ReadFile/WriteFile: not done at all, reported as pending; the event is signalled
                    //   (an operation whose completion will fail: nothing reaches the client)
    Realistic,      // ConnectNamedPipe: the state behind `error` is made for real, then reported
                    //   (232: a client opens and closes before the connect; 535: waits for a client);
                    // any other function: called, then reported as failed
};

struct Fault {
    std::string function;  // as the program imports it, e.g. "ConnectNamedPipe"
    unsigned call = 1;     // which call on the thread under test, counted from 1
    DWORD error = 0;
    FaultKind kind = FaultKind::Fail;
    // Not 0: only calls whose first argument has these bits (a window, a
    // thread id) count, and `call` counts among them.
    std::uintptr_t argument = 0;
};

// Patches the import slots of every intercepted function. Call once, first
// thing in main: GCC may keep an import's address in a register within one
// function, so a patch made while code under test runs may not reach it.
// Returns the functions that could not be found among the imports.
[[nodiscard]] std::vector<std::string> installInterceptions();

// The functions that can be made to fail, in a fixed order.
[[nodiscard]] const std::vector<std::string>& interceptedFunctions();

// Makes the calling thread the thread under test and starts counting its calls
// from zero; `faults` are injected as their calls come. `failAllocation`: the
// allocation that throws std::bad_alloc (0: none).
void armFaults(const std::vector<Fault>& faults, unsigned failAllocation = 0);
// Stops counting and injecting; the counts stay readable.
void disarmFaults();

// Calls of `function` made on the thread under test since armFaults.
[[nodiscard]] unsigned callCount(const std::string& function);
// Allocations made on the thread under test since armFaults.
[[nodiscard]] unsigned allocationCount();
// Faults injected since armFaults (allocations included).
[[nodiscard]] unsigned injectedCount();

// Blocks freed with a damaged guard since the program started.
[[nodiscard]] unsigned guardViolations();

// One call made on the thread under test while faults were armed, in order:
// an intercepted function, or "new" for an allocation. `argument` is the
// call's first argument as bits (a window, a thread id, a metric index, a
// pipe handle; 0 for "new"); for CreateNamedPipeW it is the pipe made, for
// Thread32First and Thread32Next the id of the thread listed (0 when none
// was). CloseHandle is traced, never counted as failable, when it closes a
// pipe made on the thread under test. Kept for the first traceCapacity calls.
struct TracedCall {
    std::string function;
    std::uintptr_t argument = 0;
    bool injected = false;   // this call was made to fail
    bool succeeded = false;  // GetOverlappedResult only: what the system answered
};
inline constexpr unsigned traceCapacity = 16384;
// How the trace, a life's call counts and its faults name an allocation.
inline constexpr char allocationFunction[] = "new";
[[nodiscard]] std::vector<TracedCall> callTrace();

// Every MsgWaitForMultipleObjectsEx of the thread under test also waits on
// `signal` (an auto-reset event, behind the caller's handles); once it is set,
// the wait fails with ERROR_INVALID_HANDLE: how a life that serves past its
// stop (no stop handle) is ended, as only a pipe failure can end it. That
// wait is traced, not counted as injected.
void endServingOnSignal(HANDLE signal);

// `report` runs on the thread under test when it calls ExitProcess, before
// the process ends.
void reportBeforeExit(void (*report)(UINT exitCode));

// Text the thread under test passed to OutputDebugStringW since armFaults;
// it is kept here and does not reach the system.
[[nodiscard]] std::vector<std::wstring> capturedDebugOutput();

}  // namespace hookhelper

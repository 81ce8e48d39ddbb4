#pragma once
// The fault plan as the replacements see it: which thread is under test,
// which of its calls fail and how, how many calls each function had, and the
// trace of those calls in order. Nothing here allocates: the replacements run
// inside operator new and on any thread.

#include <windows.h>

#include <cstdint>
#include <type_traits>

#include "tests/fault/fault_injection.h"

namespace hookhelper::interception {

// An armed fault, by slot number, so that a replacement compares numbers only.
struct ArmedFault {
    unsigned function;
    unsigned call;
    DWORD error;
    FaultKind kind;
    std::uintptr_t argument;  // 0: every call counts
    unsigned matchingCalls;   // calls with that argument so far
};

[[nodiscard]] bool onThreadUnderTest() noexcept;

// Counts and traces a call of `function` on the thread under test and returns
// the fault to inject into it, if any (null on any other thread).
[[nodiscard]] const ArmedFault* faultForCall(unsigned function, std::uintptr_t argument = 0) noexcept;
// Counts a call that is never made to fail, without tracing it.
void countCall(unsigned function) noexcept;
// Counts and traces a call that is never made to fail.
void traceCall(unsigned function, std::uintptr_t argument) noexcept;
// Counts and traces an allocation; true when it is the one that fails.
[[nodiscard]] bool allocationFails() noexcept;

// The trace entry of the call just made to `function`, if it is the last one:
// what the call listed or answered, known only once it returned.
void noteArgument(unsigned function, std::uintptr_t argument) noexcept;
void noteSuccess(unsigned function, bool succeeded) noexcept;
// Whether the trace holds a call of `function` with `argument`.
[[nodiscard]] bool traced(unsigned function, std::uintptr_t argument) noexcept;

// Moves `fault` on to the next call of its function: this call goes on as
// made, and neither the count nor the trace names it injected.
void postponeFault(const ArmedFault* fault) noexcept;

// Starts a new capture of the thread under test's debug output (captured_output.cpp).
void clearCapturedOutput() noexcept;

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

}  // namespace hookhelper::interception

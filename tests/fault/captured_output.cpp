/*
 * Stands in for OutputDebugStringW and ExitProcess. Debug text from the thread under test is
 * counted and copied into a fixed array, so capturing it needs no allocation of its own; text from
 * other threads goes on to the system. An exit on the thread under test runs the registered
 * callback first, then the real function ends the process.
 */
#include "tests/fault/captured_output.h"

#include <cwchar>

#include "tests/fault/fault_injection.h"
#include "tests/fault/fault_plan.h"
#include "tests/fault/intercepted_functions.h"

namespace hookhelper {

namespace interception {

namespace {

constexpr unsigned debugMessageCapacity = 8;
constexpr unsigned debugMessageUnits = 512;
wchar_t debugMessages[debugMessageCapacity][debugMessageUnits];
unsigned debugMessageCount = 0;

// Called on the thread under test before it ends the process.
void (*beforeExit)(UINT exitCode) = nullptr;

}  // namespace

void clearCapturedOutput() noexcept { debugMessageCount = 0; }

void WINAPI outputDebugString(LPCWSTR text) {
    if (!onThreadUnderTest()) {
        realOf<OutputDebugStringW_>(&::OutputDebugStringW)(text);
        return;
    }
    countCall(OutputDebugStringW_);
    if (debugMessageCount < debugMessageCapacity && text != nullptr) {
        // Keeps at most 511 characters and a NUL, cutting longer text. A ninth message is still
        // counted as a call but not stored.
        wcsncpy_s(debugMessages[debugMessageCount++], debugMessageUnits, text, _TRUNCATE);
    }
}

void WINAPI exitProcess(UINT exitCode) {
    if (onThreadUnderTest() && beforeExit != nullptr) beforeExit(exitCode);
    realOf<ExitProcess_>(&::ExitProcess)(exitCode);
}

}  // namespace interception

void reportBeforeExit(void (*report)(UINT exitCode)) { interception::beforeExit = report; }

std::vector<std::wstring> capturedDebugOutput() {
    using namespace interception;
    return std::vector<std::wstring>(debugMessages, debugMessages + debugMessageCount);
}

}  // namespace hookhelper

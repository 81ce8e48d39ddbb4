// The fault tests' program. Run by CTest it runs the tests; run by a test as
//   fault_test.exe --helper-life <output file> <watched process id> [Function:call:error:kind ...]
// ("new:n:0:F" fails the n-th allocation)
// it is the helper: it patches its own imports, arms the faults on its main
// thread, lives the helper's life, and reports what happened (see faulted_life.h).
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pipe/pipe_exception.h"
#include "tests/fault/fault_injection.h"
#include "tests/fault/faulted_life.h"
#include "tests/support/handle_count.h"
#include "platform/unique_handle.h"

#include "app/helper_life.h"
#include "tests/support/test_pipe_name.h"

namespace hookhelper {

namespace {

// Opens the handles Wine opens once per process and keeps: the window station
// and desktop at the first call into the window manager, and two at the first
// exception raised. Opened before anything is counted, they are not taken for
// leaks of the code under test.
void openHandlesKeptForLife() {
    EnumThreadWindows(GetCurrentThreadId(), [](HWND, LPARAM) noexcept -> BOOL { return TRUE; }, 0);
    try {
        throw PipeException{L"warm-up", 0, L"warm-up"};
    } catch (const PipeException&) {
    }
}

// What the life just lived left behind, as the injection counted it.
LifeReport reportOfLife(int exitCode, long handlesBefore, long handlesAfter) {
    LifeReport report;
    report.exitCode = static_cast<DWORD>(exitCode);
    report.handlesBefore = handlesBefore;
    report.handlesAfter = handlesAfter;
    report.damagedGuards = guardViolations();
    report.injected = injectedCount();
    report.debugOutput = capturedDebugOutput();
    for (const std::string& function : interceptedFunctions()) {
        if (callCount(function) != 0) report.calls[function] = callCount(function);
    }
    report.calls[allocationFunction] = allocationCount();
    report.trace = callTrace();
    return report;
}

long handlesBeforeLife = -1;

// Ends the life's counting and prints its report.
void printReport(int exitCode) {
    disarmFaults();
    const long handlesAfter = countOwnHandles();
    const LifeReport report = reportOfLife(exitCode, handlesBeforeLife, handlesAfter);
    std::fputs(formatReport(report).c_str(), stdout);
    std::fflush(stdout);
}

// A life that ends the process itself (the missing hook library) reports too.
void printReportOnExit(UINT exitCode) {
    printReport(static_cast<int>(exitCode));
}

int liveHelperLife(int argc, wchar_t** argv) {
    // Standard output (the diagnostic lines of the search) goes to the file the test reads.
    FILE* reopened = nullptr;
    if (_wfreopen_s(&reopened, argv[2], L"w", stdout) != 0) return 90;
    std::vector<Fault> faults;
    unsigned failAllocation = 0;
    for (int index = 4; index < argc; ++index) {
        const std::optional<Fault> fault = parseFault(argv[index]);
        if (!fault) return 91;
        if (fault->function == allocationFunction) {
            failAllocation = fault->call;
        } else {
            faults.push_back(*fault);
        }
    }
    std::wstring program = L"hookhelper_x64.exe";
    std::wstring watched = argv[3];
    wchar_t* helperArguments[] = {program.data(), watched.data(), nullptr};

    // Set by the test when the life serves past its stop (servingEndEventName):
    // auto-reset, so that the one wait it ends consumes it.
    const UniqueHandle servingEnd(CreateEventW(nullptr, FALSE, FALSE, servingEndEventName(GetCurrentProcessId()).c_str()));
    if (!servingEnd) return 92;
    endServingOnSignal(servingEnd.get());
    reportBeforeExit(printReportOnExit);

    handlesBeforeLife = countOwnHandles();
    armFaults(faults, failAllocation);
    const int exitCode = runHookHelper(2, helperArguments, testHelperPipeName);
    printReport(exitCode);
    return exitCode;
}

}  // namespace

}  // namespace hookhelper

int main(int argc, char** argv) {
    // First of all: nothing under test may have run before its imports are patched.
    const std::vector<std::string> missing = hookhelper::installInterceptions();
    hookhelper::openHandlesKeptForLife();

    int wideCount = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &wideCount);
    if (wide != nullptr && wideCount >= 4 && std::wstring(wide[1]) == L"--helper-life") {
        return hookhelper::liveHelperLife(wideCount, wide);
    }
    if (wide != nullptr && wideCount >= 2 && std::wstring(wide[1]) == L"--watched") {
        // A process for the helper to watch; the test ends it.
        Sleep(INFINITE);
    }
    for (const std::string& function : missing) {
        std::printf("note: %s is not imported by this program; it cannot be made to fail\n", function.c_str());
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

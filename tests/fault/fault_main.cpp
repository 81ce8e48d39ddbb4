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
#include <thread>
#include <vector>

#include "pipe/pipe_exception.h"
#include "tests/fault/fault_injection.h"
#include "tests/fault/faulted_life.h"
#include "tests/support/googletest_outcome.h"
#include "tests/support/handle_count.h"
#include "platform/unique_handle.h"

#include "app/helper_life.h"
#include "app/serving_thread.h"
#include "request/hook_helper_pipe_server.h"
#include "tests/fault/fault_expectations.h"
#include "tests/support/raw_pipe_client.h"
#include "tests/support/test_pipe_name.h"

namespace hookhelper {

namespace {

constexpr DWORD lifeWarmUpTimeoutMs = 5000;

// The first C++ exception of a process opens handles that it keeps.
void openExceptionHandles() {
    try {
        throw PipeException{L"warm-up", 0, L"warm-up"};
    } catch (const PipeException&) {
    }
}

// The life before the counted one: the helper's serving (its pipe server on
// a thread of its own while this thread takes its messages) on a pipe of its
// own, one request about this process, then its stop. The handles the system
// opens once per process on the way and keeps are open before the counted
// life starts, wherever it opens them (Wine 8 in the first EnumThreadWindows,
// Wine 10 in the first MsgWaitForMultipleObjectsEx and GetSystemMetrics), so
// that the count around the counted life is the helper's alone: a handle it
// leaks shows in every life, one the system keeps only in the first.
void liveWarmUpLife() {
    const std::wstring pipeName = L"\\\\.\\pipe\\hookhelper-fault-warm-up-" + std::to_wstring(GetCurrentProcessId());
    const UniqueHandle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stop) return;
    std::thread client([&] {
        const UniqueHandle connection = openClient(pipeName, lifeWarmUpTimeoutMs);
        if (connection) static_cast<void>(roundTrip(connection.get(), windowRequest(GetCurrentProcessId())));
        SetEvent(stop.get());
    });
    try {
        HookHelperPipeServer server(pipeName.c_str(), 4096, stop.get());
        serveOnThreadOfItsOwn(server);
    } catch (const PipeException&) {
        // The stop of a listening instance fails under Wine (ERROR_PIPE_LISTENING).
    }
    client.join();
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

    liveWarmUpLife();
    handlesBeforeLife = countOwnHandles();
    armFaults(faults, failAllocation);
    const int exitCode = runHookHelper(2, helperArguments, testHelperPipeName);
    printReport(exitCode);
    return exitCode;
}

// Every process this program starts (farms, lives, watched processes) ends
// when it ends, however it ends: a life stuck past its bound ends the program
// (faulted_life.cpp), and CTest ends it at its time-out.
void endChildrenWithThisProgram() {
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job == nullptr ||
        !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
        !AssignProcessToJobObject(job, GetCurrentProcess())) {
        std::printf("note: no job object (error %lu): processes of a program ended early may stay behind\n",
                    GetLastError());
    }
    // The job's handle stays open for the program's life: its end closes it.
}

}  // namespace

}  // namespace hookhelper

int main(int argc, char** argv) {
    // First of all: nothing under test may have run before its imports are patched.
    const std::vector<std::string> missing = hookhelper::installInterceptions();
    hookhelper::openExceptionHandles();

    int wideCount = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &wideCount);
    if (wide != nullptr && wideCount >= 4 && std::wstring(wide[1]) == L"--helper-life") {
        return hookhelper::liveHelperLife(wideCount, wide);
    }
    if (wide != nullptr && wideCount >= 2 && std::wstring(wide[1]) == L"--watched") {
        // A process for the helper to watch; the test ends it.
        Sleep(INFINITE);
    }
    hookhelper::endChildrenWithThisProgram();
    for (const std::string& function : missing) {
        std::printf("note: %s is not imported by this program; it cannot be made to fail\n", function.c_str());
    }
    testing::InitGoogleTest(&argc, argv);
    return hookhelper::googleTestExitCode(RUN_ALL_TESTS());
}

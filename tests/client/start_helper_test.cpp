// hookhelper::startHelper with real processes: the tests' build of the helper
// (on the tests' pipe name) started from a folder, and each way it can go
// wrong: no such file, a file that is no program, a helper that ends at once,
// another server already on the pipe, a helper that never serves the pipe.
#include "hookhelper/client.h"

#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/test_pipe_name.h"
#include "toolkit/child_process.h"
#include "platform/unique_handle.h"
#include "tests/support/fake_helper_pipe.h"
#include "tests/support/helper_run.h"
#include "tests/support/message_box.h"
#include "tests/support/runner_session.h"

namespace hookhelper {
namespace {

// HelperRun's folder holds the tests' helper as hookhelper_x64.exe, the
// product's executable name, beside a stand-in hook library.
HelperStartOptions inFolderOf(const HelperRun& run) {
    HelperStartOptions options;
    options.folder = run.folder();
    options.pipeName = testHelperPipeName;
    return options;
}

// Ends a helper that startHelper left running (only that one, by its handle).
void endHelper(StartedHelper& helper) {
    if (helper.process && WaitForSingleObject(helper.process.get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(helper.process.get(), 1);
        WaitForSingleObject(helper.process.get(), 10000);
    }
}

TEST(StartHelper, FromThisProgramsFolderByDefaultServingThePipeItself) {
    HelperStartOptions options;
    options.executableName = L"hookhelper_x64_test.exe";  // beside this test, as the build puts it
    options.pipeName = testHelperPipeName;
    StartedHelper helper = startHelper(options);
    ASSERT_TRUE(helper.started()) << describe(helper.error) << " " << helper.systemError;
    EXPECT_EQ(helper.path, programFolder() + L"\\hookhelper_x64_test.exe");
    ASSERT_TRUE(helper.process);
    EXPECT_EQ(GetProcessId(helper.process.get()), helper.processId);

    HelperQueryOptions asking;
    asking.pipeName = testHelperPipeName;
    asking.helperProcessId = helper.processId;
    const ClosestWindowAnswer answer = askClosestWindow(GetCurrentProcessId(), L"1,1,NoSuchTitle", asking);
    EXPECT_TRUE(answer.answered()) << describe(answer.error);
    endHelper(helper);
}

// Only the named folder counts: a helper in the current directory is never taken.
TEST(StartHelper, AFolderWithoutTheHelperIsNotFoundWhateverTheCurrentDirectoryHolds) {
    HelperRun withHelper;
    HelperRun empty(L"");
    ASSERT_TRUE(DeleteFileW((empty.folder() + L"\\hookhelper_x64.exe").c_str()));
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(withHelper.folder().c_str()));
    const StartedHelper helper = startHelper(inFolderOf(empty));
    SetCurrentDirectoryW(previous);
    EXPECT_EQ(helper.error, HelperStartError::NotFound) << describe(helper.error);
    EXPECT_EQ(helper.path, empty.folder() + L"\\hookhelper_x64.exe");
    EXPECT_FALSE(helper.process);
    EXPECT_EQ(helper.processId, 0u);
}

TEST(StartHelper, AFileThatIsNoProgramCannotBeStartedAndSaysWhy) {
    HelperRun run;
    std::ofstream(std::filesystem::path(run.folder() + L"\\hookhelper_x64.exe"), std::ios::trunc) << "not a program\n";
    const StartedHelper helper = startHelper(inFolderOf(run));
    EXPECT_EQ(helper.error, HelperStartError::CouldNotStart) << describe(helper.error);
    // Windows and Wine both refuse it as ERROR_BAD_EXE_FORMAT.
    EXPECT_EQ(helper.systemError, static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
    EXPECT_FALSE(helper.process);
}

// The helpers this process started that show a message box right now.
void dismissChildMessageBoxes(const std::wstring& executable) {
    UniqueHandle snapshot = adoptHandle(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ParentProcessID != GetCurrentProcessId() || executable != entry.szExeFile) continue;
        for (const MessageBoxSeen& box : messageBoxesOf(entry.th32ProcessID)) dismiss(box);
    }
}

// Without its hook library the helper tells the user in a message box and
// ends with 1; startHelper reports that exit code once the box is dismissed.
TEST(StartHelper, AHelperThatEndsBeforeServingGivesItsExitCode) {
    if (!hasInteractiveDesktop()) GTEST_SKIP() << noInteractiveDesktop;
    HelperRun run(L"");
    std::atomic<bool> done{false};
    std::thread user([&] {
        while (!done) {
            dismissChildMessageBoxes(L"hookhelper_x64.exe");
            Sleep(50);
        }
    });
    HelperStartOptions options = inFolderOf(run);
    options.servingTimeoutMs = 30000;
    StartedHelper helper = startHelper(options);
    done = true;
    user.join();
    EXPECT_EQ(helper.error, HelperStartError::EndedEarly) << describe(helper.error);
    EXPECT_EQ(helper.exitCode, 1u);
    EXPECT_NE(helper.processId, 0u);
    endHelper(helper);
}

// A process that already serves the name (a fake server in this process) is
// never taken for the helper just started, however well it would answer.
TEST(StartHelper, APipeServedByAnotherProcessIsReportedWithThatProcess) {
    FakeHelperPipe other;
    HelperRun run;
    StartedHelper helper = startHelper(inFolderOf(run));
    EXPECT_EQ(helper.error, HelperStartError::ServedByAnotherProcess) << describe(helper.error);
    EXPECT_EQ(helper.serverProcessId, GetCurrentProcessId());
    EXPECT_NE(helper.processId, GetCurrentProcessId());
    endHelper(helper);
}

// The helper runs but never serves the pipe asked for: the wait ends in time.
TEST(StartHelper, AHelperThatNeverServesThePipeEndsTheWaitInTime) {
    HelperRun run;
    HelperStartOptions options = inFolderOf(run);
    options.pipeName = L"\\\\.\\pipe\\vandelhookhelper-test-never-served";
    options.servingTimeoutMs = 1500;
    const ULONGLONG start = GetTickCount64();
    StartedHelper helper = startHelper(options);
    const ULONGLONG took = GetTickCount64() - start;
    EXPECT_EQ(helper.error, HelperStartError::NotServedInTime) << describe(helper.error);
    EXPECT_GE(took, 1400u);
    EXPECT_LT(took, 10000u) << "the wait is bounded";
    ASSERT_TRUE(helper.process);
    EXPECT_EQ(WaitForSingleObject(helper.process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the helper keeps running for the caller to decide";
    endHelper(helper);
}

}  // namespace
}  // namespace hookhelper

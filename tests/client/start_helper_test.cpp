// hookhelper::startHelper with real processes: the tests' build of the helper
// (on the tests' pipe name) started from a folder, and each way it can go
// wrong: no such file, no hook library beside it, a file that is no program,
// a helper that ends at once, another server on the pipe before or after the
// start, a helper that never serves the pipe. Whatever failure is reported,
// no helper that the call started is left behind.
#include "hookhelper/client.h"

#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_pipe_name.h"
#include "toolkit/child_process.h"
#include "platform/unique_handle.h"
#include "tests/support/fake_helper_pipe.h"
#include "tests/support/helper_run.h"
#include "tests/support/message_box.h"
#include "tests/support/raw_pipe_client.h"
#include "tests/support/runner_session.h"
#include "tests/support/served_name.h"
#include "tests/support/test_pipe_client.h"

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

// The processes running now that `parent` started from `executable`.
std::vector<DWORD> runningChildren(DWORD parent, const std::wstring& executable) {
    std::vector<DWORD> children;
    UniqueHandle snapshot = adoptHandle(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return children;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ParentProcessID == parent && executable == entry.szExeFile) children.push_back(entry.th32ProcessID);
    }
    return children;
}

// Dismisses the message boxes that the helpers this process started show right now.
void dismissChildMessageBoxes(const std::wstring& executable) {
    for (const DWORD child : runningChildren(GetCurrentProcessId(), executable)) {
        for (const MessageBoxSeen& box : messageBoxesOf(child)) dismiss(box);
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
    options.hookLibraryName.clear();  // not looked for: the helper finds it missing itself
    options.servingTimeoutMs = 30000;
    StartedHelper helper = startHelper(options);
    done = true;
    user.join();
    EXPECT_EQ(helper.error, HelperStartError::EndedEarly) << describe(helper.error);
    EXPECT_EQ(helper.exitCode, 1u);
    EXPECT_NE(helper.processId, 0u);
    endHelper(helper);
}

// A server of the tests' pipe name that admits no client that wants to read
// its replies, as another user's helper admits no client of this user: the
// client's open is refused with ERROR_ACCESS_DENIED (Windows and Wine alike).
UniqueHandle serveRefusingThisClient() {
    return adoptHandle(CreateNamedPipeW(testHelperPipeName, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 8192, 8192, 5000,
                                        nullptr));
}

// Looking before starting: a pipe served already, with a free instance, with
// every instance busy, or refusing this client, is reported with what can be
// read of its server, and no second helper is started (none loads the hook
// library).
TEST(StartHelper, APipeServedAlreadyIsReportedWithoutStartingASecondHelper) {
    enum class Scene { FreeInstance, EveryInstanceBusy, RefusesThisClient };
    struct Case {
        const char* name;
        Scene scene;
        DWORD serverProcessId;
        DWORD systemError;
    };
    const Case cases[] = {
        {"a free instance: its server is named", Scene::FreeInstance, GetCurrentProcessId(), 0},
        {"every instance busy: the server cannot be read", Scene::EveryInstanceBusy, 0, ERROR_PIPE_BUSY},
        {"another user's: the server cannot be read", Scene::RefusesThisClient, 0, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        std::optional<FakeHelperPipe> other;
        UniqueHandle refusing;
        UniqueHandle holder;
        if (c.scene == Scene::RefusesThisClient) {
            refusing = serveRefusingThisClient();
            ASSERT_TRUE(refusing) << c.name << ": " << GetLastError();
        } else {
            other.emplace();
        }
        if (c.scene == Scene::EveryInstanceBusy) {
            holder = openClient(testHelperPipeName);
            ASSERT_TRUE(holder) << c.name;
        }
        HelperRun run;
        HelperStartOptions options = inFolderOf(run);
        options.servingTimeoutMs = 3000;
        StartedHelper helper = startHelper(options);
        EXPECT_EQ(helper.error, HelperStartError::ServedByAnotherProcess) << c.name << ": " << describe(helper.error);
        EXPECT_EQ(helper.serverProcessId, c.serverProcessId) << c.name;
        EXPECT_EQ(helper.systemError, c.systemError) << c.name;
        EXPECT_EQ(helper.processId, 0u) << c.name << ": a second helper was started";
        EXPECT_FALSE(helper.process) << c.name;
        EXPECT_TRUE(run.hookRecord().empty()) << c.name << ": a second helper loaded the hook library";
        endHelper(helper);
    }
}

// Nothing is started without the hook library beside the helper (a started
// helper would wait on a message box nobody may see), and the outcome names
// the file that is missing.
TEST(StartHelper, AMissingHookLibraryIsNamedAndNothingIsStarted) {
    HelperRun run(L"");
    HelperStartOptions options = inFolderOf(run);
    options.servingTimeoutMs = 3000;
    StartedHelper helper = startHelper(options);
    EXPECT_EQ(helper.error, HelperStartError::HookLibraryMissing) << describe(helper.error);
    EXPECT_EQ(helper.path, run.folder() + L"\\vandrelhook_x64.dll");
    EXPECT_EQ(helper.systemError, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(helper.processId, 0u) << "a helper was started";
    EXPECT_FALSE(helper.process);
    endHelper(helper);
}

// The helper runs but never serves the pipe asked for: the wait ends in time,
// and the helper started has ended by then, unless the caller keeps it.
TEST(StartHelper, AHelperThatNeverServesThePipeEndsTheWaitInTimeAndEndsUnlessKept) {
    for (const bool keep : {false, true}) {
        HelperRun run;
        HelperStartOptions options = inFolderOf(run);
        options.pipeName = L"\\\\.\\pipe\\vandelhookhelper-test-never-served";
        options.servingTimeoutMs = 1500;
        options.keepHelperOnFailure = keep;
        const ULONGLONG start = GetTickCount64();
        StartedHelper helper = startHelper(options);
        const ULONGLONG took = GetTickCount64() - start;
        EXPECT_EQ(helper.error, HelperStartError::NotServedInTime) << describe(helper.error);
        EXPECT_GE(took, 1400u);
        EXPECT_LT(took, 20000u) << "the wait is bounded";
        ASSERT_TRUE(helper.process);
        if (keep) {
            EXPECT_EQ(WaitForSingleObject(helper.process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
                << "a helper kept on failure runs on for the caller";
        } else {
            ASSERT_EQ(WaitForSingleObject(helper.process.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0))
                << "the helper started still runs";
            DWORD exitCode = 0;
            GetExitCodeProcess(helper.process.get(), &exitCode);
            EXPECT_EQ(exitCode, helperEndedByStartExitCode);
        }
        endHelper(helper);
    }
}

// Another process serves the pipe by the time the started helper would: that
// server is named, and the helper started (serving another name here, so it
// never ends by itself) has ended when the call returns.
TEST(StartHelper, AnotherServerAfterTheStartIsReportedAndTheHelperStartedEnds) {
    HelperRun run;
    HelperStartOptions options = inFolderOf(run);
    options.pipeName = uniquePipeName();
    options.servingTimeoutMs = 30000;
    UniqueHandle other;
    const std::wstring otherName = options.pipeName;
    // Well after the look before the start, long before the wait ends.
    std::thread later([&] {
        Sleep(1000);
        other = occupyPipeName(otherName);
    });
    StartedHelper helper = startHelper(options);
    later.join();
    ASSERT_TRUE(other) << "the other server could not be made";
    EXPECT_EQ(helper.error, HelperStartError::ServedByAnotherProcess) << describe(helper.error);
    EXPECT_EQ(helper.serverProcessId, GetCurrentProcessId());
    EXPECT_NE(helper.processId, 0u);
    ASSERT_TRUE(helper.process);
    EXPECT_EQ(WaitForSingleObject(helper.process.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0))
        << "the helper started still runs";
    endHelper(helper);
}

// An application whose start call gives up at once (a serving time-out of
// 1 ms) and which then exits at once. The helper it started opens the
// application only after it has ended, so it serves with no process to watch;
// left running it would hold the one pipe, hooked, for good.
TEST(StartHelper, AnApplicationThatGivesUpAndExitsLeavesNoHelperAndNoPipeBehind) {
    HelperRun run;
    ChildProcess application =
        startProcess(programFolder() + L"\\start_then_exit.exe", {run.folder(), testHelperPipeName, L"1"});
    ASSERT_TRUE(application.process) << GetLastError();
    ASSERT_EQ(WaitForSingleObject(application.process.get(), 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD exitCode = 0;
    GetExitCodeProcess(application.process.get(), &exitCode);
    application.process.reset();  // nothing keeps the ended application open for its helper
    EXPECT_EQ(exitCode, 2u) << "the start call did not give up";

    // A helper left behind serves within a few seconds of its start.
    const bool served = waitUntilServed(testHelperPipeName, nullptr, 5000);
    const std::vector<DWORD> left = runningChildren(application.id, L"hookhelper_x64.exe");
    EXPECT_FALSE(served) << "the pipe is served after the application ended";
    EXPECT_TRUE(left.empty()) << "a helper of the ended application still runs";
    for (const DWORD id : left) {
        const UniqueHandle helper = adoptHandle(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
        if (helper && TerminateProcess(helper.get(), 1)) WaitForSingleObject(helper.get(), 10000);
    }
}

}  // namespace
}  // namespace hookhelper

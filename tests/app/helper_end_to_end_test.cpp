// The helper (its tests' build, on the tests' pipe name), started from a
// temporary folder beside a stand-in hook library, watching a window farm,
// spoken to over its pipe; and the shipped executable's manifest.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_pipe_name.h"
#include "fixtures/stand_in_hook.h"
#include "fixtures/window_farm_client.h"
#include "toolkit/child_process.h"
#include "toolkit/message_text.h"
#include "tests/support/debug_output.h"
#include "tests/support/helper_run.h"
#include "tests/support/message_box.h"
#include "tests/support/raw_pipe_client.h"
#include "tests/support/runner_session.h"
#include "tests/support/served_name.h"
#include "tests/support/test_pipe_client.h"

namespace hookhelper {

namespace {

using Record = std::vector<std::string>;

std::string attachLine(const HelperRun& run) { return "attach " + std::to_string(run.processId()); }
std::string setHookLine(const HelperRun& run, const char* result = "1") {
    return "SetHook " + std::to_string(run.processId()) + " -> " + result;
}

int32_t query(uint32_t processId, std::u16string_view specification) {
    PipeClient client(testHelperPipeName);
    int32_t value = -1;
    EXPECT_TRUE(client.request(closestWindowRequest(processId, specification), value)) << describe(client.error());
    return value;
}

// The reply to raw request bytes, as text without its one NUL; a reply that
// does not end with exactly one NUL comes back marked "<not NUL-ended>".
std::u16string rawReply(const std::u16string& message, HANDLE client) {
    const auto bytes = static_cast<DWORD>(message.size() * sizeof(char16_t));
    if (writeMessage(client, message.data(), bytes).error != ERROR_SUCCESS) return u"<dropped>";
    const ClientIo reply = readMessage(client);
    if (reply.error != ERROR_SUCCESS) return u"<dropped>";
    std::u16string text(reply.bytes.size() / 2, u'\0');
    std::memcpy(text.data(), reply.bytes.data(), text.size() * 2);
    if (reply.bytes.size() % 2 != 0 || text.empty() || text.back() != u'\0') return u"<not NUL-ended>" + text;
    text.pop_back();
    return text;
}

FarmScene basicScene() {
    return {
        {.name = "main", .title = L"Main", .clientWidth = 800, .clientHeight = 600},
        {.name = "panel", .parent = "main", .title = L"Panel", .clientWidth = 400, .clientHeight = 300},
        {.name = "other", .title = L"Other", .clientWidth = 300, .clientHeight = 200},
    };
}

TEST(HelperCommandLine, WrongArgumentCountEndsWithOneWithoutLoadingTheLibrary) {
    const std::vector<std::vector<std::wstring>> argumentLists = {{}, {L"1", L"2"}};
    for (const auto& arguments : argumentLists) {
        HelperRun run;
        run.start(arguments);
        EXPECT_EQ(run.waitForExit(), 1u) << arguments.size();
        EXPECT_EQ(run.hookRecord(), Record{}) << "the hook library must not be loaded";
    }
}

// Without a hook library in its own folder the helper shows one message box
// and ends with 1, also when the current directory holds one.
TEST(HelperHookLibrary, MissingLibraryShowsOneMessageBoxThenEndsWithOne) {
    if (!hasInteractiveDesktop()) GTEST_SKIP() << noInteractiveDesktop;
    for (const bool libraryInCurrentDirectory : {false, true}) {
        SCOPED_TRACE(libraryInCurrentDirectory ? "a library planted in the current directory" : "no library");
        HelperRun planted;  // a folder that holds a hook library, used as current directory in one row
        HelperRun run(L"");
        run.start({std::to_wstring(GetCurrentProcessId())}, libraryInCurrentDirectory ? planted.folder() : L"");
        const std::vector<MessageBoxSeen> boxes = waitForMessageBoxesOf(run.processId());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, L"Could not find required DLL (vandrelhook_x64.dll). Please reinstall.");
        EXPECT_EQ(boxes[0].buttons, 1) << "OK only";
        EXPECT_EQ(run.waitForExit(300), STILL_ACTIVE) << "the helper waits for the user";
        dismiss(boxes[0]);
        EXPECT_EQ(run.waitForExit(), 1u);
        EXPECT_EQ(planted.hookRecord(), Record{}) << "the planted library must not be taken";
    }
}

TEST(HelperHookLibrary, FailingOrMissingSetHookEndsWithZeroAndNoPipe) {
    struct Case {
        const wchar_t* library;
        bool setHookFails;  // SetHook is there and returns 0; else it is missing
    };
    for (const Case& c : {Case{L"vandrelhook_x64.dll", true}, Case{L"vandrelhook_no_sethook.dll", false}}) {
        SCOPED_TRACE(c.setHookFails ? "SetHook returns 0" : "no SetHook");
        HelperRun run(c.library);
        if (c.setHookFails) run.makeSetHookFail();
        run.start({std::to_wstring(GetCurrentProcessId())});
        EXPECT_EQ(run.waitForExit(), 0u);
        Record expected{attachLine(run)};
        if (c.setHookFails) expected.push_back(setHookLine(run, "0"));
        expected.push_back("detach");
        EXPECT_EQ(run.hookRecord(), expected);
        EXPECT_FALSE(pipeExists(testHelperPipeName));
    }
}

TEST(HelperLife, ServesUntilTheWatchedProcessEndsThenUnhooks) {
    WindowFarm farm(basicScene());
    HelperRun run;
    run.start({std::to_wstring(farm.processId())});
    ASSERT_TRUE(run.waitUntilServing());
    EXPECT_EQ(run.hookRecord(), (Record{attachLine(run), setHookLine(run)}));

    EXPECT_EQ(query(farm.processId(), u"800,600,Main"), replyValueOf(farm.window("main")));
    EXPECT_EQ(query(farm.processId(), u"300,200,Other"), replyValueOf(farm.window("other")));
    // The panel sits inside the main window (depth 1): its title match alone
    // never beats a top-level window's level match, of which the closer wins.
    EXPECT_EQ(query(farm.processId(), u"400,300,Panel"), replyValueOf(farm.window("other")));
    EXPECT_EQ(query(farm.processId(), u"1,1,Nothing"), replyValueOf(farm.window("other")));

    farm.end();
    EXPECT_EQ(run.waitForExit(), 0u);
    EXPECT_EQ(run.hookRecord(), (Record{attachLine(run), setHookLine(run), "UnsetHook", "detach"}));
    EXPECT_FALSE(pipeExists(testHelperPipeName));
}

TEST(HelperLife, MissingUnsetHookIsSkipped) {
    WindowFarm farm(basicScene());
    HelperRun run(L"vandrelhook_no_unsethook.dll");
    run.start({std::to_wstring(farm.processId())});
    ASSERT_TRUE(run.waitUntilServing());
    farm.end();
    EXPECT_EQ(run.waitForExit(), 0u);
    EXPECT_EQ(run.hookRecord(), (Record{attachLine(run), setHookLine(run), "detach"}));
}

TEST(HelperLife, ArgumentFormsThatNameTheWatchedProcess) {
    WindowFarm probe({{.name = "w"}});
    const auto forms = [](DWORD id) {
        const std::wstring text = std::to_wstring(id);
        return std::vector<std::wstring>{L" " + text, text + L"abc", text + L".9",
                                         std::to_wstring(uint64_t{id} + 4294967296ull)};
    };
    probe.end();
    for (size_t index = 0; index < forms(0).size(); ++index) {
        WindowFarm farm({{.name = "w"}});
        HelperRun run;
        const std::wstring argument = forms(farm.processId())[index];
        run.start({argument});
        ASSERT_TRUE(run.waitUntilServing());
        farm.end();
        EXPECT_EQ(run.waitForExit(), 0u) << "argument '" << asciiOrEscaped(argument) << "'";
    }
}

// Ids 0 and a process that has ended but never was the helper's parent (its
// parent is this test): the helper serves without a stop handle.
TEST(HelperLife, ArgumentsThatNameNoProcessServeOnAfterTheApplicationEnds) {
    DWORD endedId = 0;
    {
        WindowFarm ended({{.name = "w"}});
        endedId = ended.processId();
    }  // ended, and its handle closed: the id can no longer be opened
    for (const std::wstring& argument : {std::wstring(L"0x10"), std::wstring(L"abc"), std::to_wstring(endedId)}) {
        SCOPED_TRACE(asciiOrEscaped(argument));
        WindowFarm farm(basicScene());
        HelperRun run;
        run.start({argument});
        ASSERT_TRUE(run.waitUntilServing());
        const DWORD farmId = farm.processId();
        farm.end();
        EXPECT_EQ(run.waitForExit(1000), STILL_ACTIVE);
        EXPECT_EQ(query(farmId, u"800,600,Main"), 0) << "still serving, and the ended farm has no window";
        run.kill();
    }
}

// An application (helper_parent.exe) that started the helper suspended and
// handed it over: the helper's process and its first thread, and the
// application's own process.
struct HelperOfAnApplication {
    ChildProcess application;
    UniqueHandle helper;
    UniqueHandle helperThread;
};

HelperOfAnApplication startThroughAnApplication(const HelperRun& run, const wchar_t* mode) {
    HelperOfAnApplication started;
    ChildPipes pipes;
    if (!makeChildPipes(pipes)) return started;
    ChildProcessOptions options;
    options.standardInput = pipes.childInput.get();
    options.standardOutput = pipes.childOutput.get();
    options.standardError = pipes.childOutput.get();
    started.application = startProcess(programFolder() + L"\\helper_parent.exe",
                                       {run.folder(), std::to_wstring(GetCurrentProcessId()), mode}, options);
    pipes.childOutput.reset();
    LineReader output(std::move(pipes.output));
    const std::optional<std::string> line = output.next(GetTickCount64() + 20000);
    unsigned long long process = 0;
    unsigned long long thread = 0;
    if (line && std::sscanf(line->c_str(), "%llu %llu", &process, &thread) == 2) {
        started.helper.reset(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(process)));
        started.helperThread.reset(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(thread)));
    }
    return started;
}

// Waits until the stand-in of `run` has recorded a SetHook call (before it
// returns from it).
bool waitForSetHookCall(const HelperRun& run) {
    const ULONGLONG deadline = GetTickCount64() + 20000;
    for (;;) {
        for (const std::string& line : run.hookRecord()) {
            if (line.starts_with("SetHook ")) return true;
        }
        if (GetTickCount64() > deadline) return false;
        Sleep(10);
    }
}

// The helper's exit code within 20 s, or STILL_ACTIVE; a helper still running
// then is ended, by its handle.
DWORD exitCodeOf(HANDLE helper) {
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(helper, 20000) != WAIT_OBJECT_0) {
        TerminateProcess(helper, 99);
        WaitForSingleObject(helper, 10000);
        return code;
    }
    GetExitCodeProcess(helper, &code);
    return code;
}

// An application that ends at any moment of its helper's start leaves no
// helper behind, hooked or not: ended before the helper could open it (then
// nothing is loaded or hooked), or while the hook library's SetHook runs (the
// stand-in sleeps in it; the hooks are removed). No handle of the test keeps
// the ended application; Windows then gives no process of its id, while
// Wine 8 keeps it, ended, for as long as the helper lives. So under Wine the
// row "during SetHook" shows only that the end is seen; on Windows it also
// shows that the helper opened its application before SetHook, since one
// that opened it after would find no process and serve on for ever.
TEST(HelperLife, AnApplicationThatEndsWhileItsHelperStartsLeavesNoHelper) {
    struct Case {
        const char* what;
        const wchar_t* mode;    // helper_parent's
        bool endsDuringSetHook; // else before the helper runs at all
    };
    for (const Case& c : {Case{"before the helper opens it", L"exits", false},
                          Case{"during SetHook", L"stays", true}}) {
        SCOPED_TRACE(c.what);
        HelperRun run;
        if (c.endsDuringSetHook) std::ofstream(std::filesystem::path(run.folder() + L"\\sethook-sleeps"));
        HelperOfAnApplication started = startThroughAnApplication(run, c.mode);
        ASSERT_TRUE(started.application.process) << GetLastError();
        ASSERT_TRUE(started.helper && started.helperThread) << "the application handed over no helper";
        if (c.endsDuringSetHook) {
            ASSERT_NE(ResumeThread(started.helperThread.get()), static_cast<DWORD>(-1));
            EXPECT_TRUE(waitForSetHookCall(run));
            TerminateProcess(started.application.process.get(), 0);
        }
        ASSERT_EQ(WaitForSingleObject(started.application.process.get(), 20000), WAIT_OBJECT_0);
        started.application.process.reset();
        if (!c.endsDuringSetHook) ASSERT_NE(ResumeThread(started.helperThread.get()), static_cast<DWORD>(-1));

        EXPECT_EQ(exitCodeOf(started.helper.get()), 0u) << "the helper went on after its application ended";
        const std::string helperId = std::to_string(GetProcessId(started.helper.get()));
        const Record unhooked{"attach " + helperId, "SetHook " + helperId + " -> 1", "UnsetHook", "detach"};
        EXPECT_EQ(run.hookRecord(), c.endsDuringSetHook ? unhooked : Record{})
            << "an application ended before the helper opened it: nothing to load, nothing to hook";
        EXPECT_FALSE(pipeExists(testHelperPipeName));
    }
}

// The window that the hook library made on the helper's hook thread, from
// the "window <handle>" line of its record; null when there is none.
HWND hookWindowOf(const HelperRun& run) {
    for (const std::string& line : run.hookRecord()) {
        if (line.starts_with("window ")) {
            return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(line.substr(7))));
        }
    }
    return nullptr;
}

// Whether `window` answers the probe within a second, as another program's
// SendMessageTimeout would need it to.
bool answersProbe(HWND window) {
    DWORD_PTR answer = 0;
    const LRESULT sent =
        SendMessageTimeoutW(window, standInProbeMessage, 0, 0, SMTO_NORMAL, 1000, &answer);
    return sent != 0 && answer == static_cast<DWORD_PTR>(standInProbeAnswer);
}

// The thread that installs the hooks only takes its messages while another
// thread serves the pipe; a window the hook library made on it must keep
// answering, idle and between requests, or every program that sends it a
// message stalls.
TEST(HelperLife, TheHookLibrarysWindowAnswersWhileTheHelperServes) {
    WindowFarm farm(basicScene());
    HelperRun run(L"vandrelhook_with_window.dll");
    run.start({std::to_wstring(farm.processId())});
    ASSERT_TRUE(run.waitUntilServing());
    const HWND window = hookWindowOf(run);
    ASSERT_NE(window, nullptr) << "the stand-in records its window";

    EXPECT_TRUE(answersProbe(window)) << "idle, no client";
    PipeClient client(testHelperPipeName);
    int32_t value = 0;
    ASSERT_TRUE(client.request(closestWindowRequest(farm.processId(), u"800,600,Main"), value));
    EXPECT_EQ(value, replyValueOf(farm.window("main")));
    EXPECT_TRUE(answersProbe(window)) << "a client connected, between requests";
    ASSERT_TRUE(client.request(closestWindowRequest(farm.processId(), u"300,200,Other"), value));
    EXPECT_EQ(value, replyValueOf(farm.window("other"))) << "serving goes on after the messages";

    farm.end();
    EXPECT_EQ(run.waitForExit(), 0u);
}

// The thread that installed the hooks takes its messages while the other
// thread searches, so the hook library's window answers another program
// (here the test) all through a request, within the second in which Windows
// expects a low-level hook to answer. The search is held by its own output:
// the farm's process refuses to be opened, so the search prints its
// diagnostic lines for every window, and the helper's standard output is a
// pipe that the test reads only after probing. Once the pipe's buffer is full
// the search waits in its printing for as long as the test likes, on any
// machine; a search on the hook thread would leave every probe unanswered.
TEST(HelperLife, TheHookLibrarysWindowAnswersWhileASearchIsHeld) {
    if (holdsEnabledDebugPrivilege()) GTEST_SKIP() << debugPrivilegeEnabled;
    WindowFarm farm(manyWindowsScene(1000), L"window_farm.exe", {.deniesOpening = true});
    WindowFarm watched({{.name = "w"}});  // the farm above cannot be watched: it refuses to be opened
    HelperRun run(L"vandrelhook_with_window.dll");
    ChildPipes pipes;
    ASSERT_TRUE(makeChildPipes(pipes)) << GetLastError();
    ChildProcessOptions options;
    options.creationFlags = CREATE_NO_WINDOW;
    options.standardInput = pipes.childInput.get();
    options.standardOutput = pipes.childOutput.get();
    options.standardError = pipes.childOutput.get();
    const ChildProcess helper =
        startProcess(run.folder() + L"\\hookhelper_x64.exe", {std::to_wstring(watched.processId())}, options);
    pipes.childOutput.reset();
    ASSERT_TRUE(helper.process) << GetLastError();
    ASSERT_TRUE(waitUntilServed(testHelperPipeName, helper.process.get(), 20000));
    const HWND window = hookWindowOf(run);
    ASSERT_NE(window, nullptr) << "the stand-in records its window";

    std::atomic<bool> answered{false};
    bool replied = false;
    int32_t value = 0;
    std::thread client([&] {
        PipeClient pipe(testHelperPipeName);
        replied = pipe.request(closestWindowRequest(farm.processId(), u"800,600,Window10"), value, 120000);
        answered = true;
    });
    int probes = 0;
    int unanswered = 0;
    const ULONGLONG probingEnds = GetTickCount64() + 3000;
    while (GetTickCount64() < probingEnds) {
        ++probes;
        if (!answersProbe(window)) ++unanswered;
    }
    EXPECT_FALSE(answered) << "the search ended before the probes did: its output did not hold it";
    EXPECT_EQ(unanswered, 0) << "of " << probes << " probes sent during the search";

    // Read what the search prints, and it goes on to its reply.
    std::thread reader([&pipes] {
        char chunk[4096];
        DWORD read = 0;
        while (ReadFile(pipes.output.get(), chunk, sizeof chunk, &read, nullptr) && read != 0) {
        }
    });
    client.join();
    ASSERT_TRUE(replied);
    EXPECT_EQ(value, replyValueOf(farm.window("w10")));
    watched.end();
    EXPECT_EQ(WaitForSingleObject(helper.process.get(), 20000), WAIT_OBJECT_0);
    reader.join();
}

// A hook library may post a WM_QUIT to the thread it was called on (the
// stand-in does in SetHook). It ends nothing: the library's window still
// answers, requests are still answered, and UnsetHook comes only after the
// watched process has ended.
TEST(HelperLife, AWmQuitOnTheHookThreadEndsNothing) {
    WindowFarm farm(basicScene());
    HelperRun run(L"vandrelhook_with_window.dll");
    std::ofstream(std::filesystem::path(run.folder() + L"\\sethook-posts-quit"));
    run.start({std::to_wstring(farm.processId())});
    ASSERT_TRUE(run.waitUntilServing());
    const HWND window = hookWindowOf(run);
    ASSERT_NE(window, nullptr) << "the stand-in records its window";

    EXPECT_TRUE(answersProbe(window));
    EXPECT_EQ(query(farm.processId(), u"800,600,Main"), replyValueOf(farm.window("main")));
    Sleep(200);
    EXPECT_TRUE(answersProbe(window)) << "after the request";
    EXPECT_EQ(run.waitForExit(0), STILL_ACTIVE);
    EXPECT_EQ(run.hookRecord(), (Record{attachLine(run), setHookLine(run), "window " + std::to_string(
                                            reinterpret_cast<uintptr_t>(window))}))
        << "no UnsetHook while the watched process lives";

    farm.end();
    EXPECT_EQ(run.waitForExit(), 0u);
    EXPECT_EQ(run.hookRecord().size(), 5u);
    EXPECT_EQ(run.hookRecord().at(3), "UnsetHook");
}

// A client that always has a request queued keeps the pipe instance busy
// without pause; the end of the watched process must still end serving and
// remove the hooks at once, not when the client stops.
TEST(HelperLife, UnhooksWhenTheWatchedProcessEndsEvenUnderABusyClient) {
    WindowFarm farm(basicScene());
    HelperRun run;
    run.start({std::to_wstring(farm.processId())});
    ASSERT_TRUE(run.waitUntilServing());
    const UniqueHandle client = openClient(testHelperPipeName);
    ASSERT_TRUE(client) << GetLastError();

    // Each request takes the helper a search (of this test's process, which
    // outlives the farm) while the client writes the next ones in no time, so
    // one is always queued. The client writes for 15 s at most: without the
    // stop check the helper would end only then.
    const std::u16string request = closestWindowRequest(GetCurrentProcessId(), u"800,600,Main") + u'\0';
    std::atomic<int> replies{0};
    std::thread writer([&client, &request] {
        const ULONGLONG end = GetTickCount64() + 15000;
        while (GetTickCount64() < end &&
               writeMessage(client.get(), request.data(), static_cast<DWORD>(request.size() * 2)).error ==
                   ERROR_SUCCESS) {
        }
    });
    std::thread reader([&client, &replies] {
        while (readMessage(client.get(), 16000).error == ERROR_SUCCESS) ++replies;
    });
    const ULONGLONG busyBy = GetTickCount64() + 10000;
    while (replies < 50 && GetTickCount64() < busyBy) Sleep(1);
    EXPECT_GE(replies, 50) << "the client is served back to back";

    farm.end();
    // Within a second on an idle machine; the margin is for a loaded one.
    EXPECT_EQ(run.waitForExit(5000), 0u) << "the helper went on serving after the watched process ended";
    writer.join();
    reader.join();
    EXPECT_EQ(run.hookRecord(), (Record{attachLine(run), setHookLine(run), "UnsetHook", "detach"}));
}

// Sending a console event means attaching to the receiver's console, whose
// every process gets the event, the sender too. A process of its own sends it
// (this program, started again with --send-console-event PID EVENT, which ends
// before GoogleTest starts), so the test itself never attaches: Wine 10 was
// seen to end an attached process whatever handler it has.
enum class ConsoleEvent { NotSent, SentToNoProcess, Delivered };

// Wine, told by its ntdll export: only to accept where it delivers less than Windows.
bool runningUnderWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}
constexpr DWORD sendFailedBase = 0x10000;  // the sender's exit code: + the last error
constexpr DWORD senderGotIt = 2;
constexpr DWORD senderMissedIt = 3;
std::atomic<bool> eventArrived{false};
BOOL WINAPI noteControlEvent(DWORD) noexcept {
    eventArrived = true;
    return TRUE;
}
const bool sendingConsoleEvent = [] {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count != 4 || std::wcscmp(arguments[1], L"--send-console-event") != 0) return false;
    const auto processId = static_cast<DWORD>(std::wcstoul(arguments[2], nullptr, 10));
    const auto event = static_cast<DWORD>(std::wcstoul(arguments[3], nullptr, 10));
    FreeConsole();
    if (!AttachConsole(processId)) ExitProcess(sendFailedBase + GetLastError());
    SetConsoleCtrlHandler(noteControlEvent, TRUE);
    if (!GenerateConsoleCtrlEvent(event, 0)) ExitProcess(sendFailedBase + GetLastError());
    // The event reaches every process of the console on a thread of its own.
    Sleep(1000);
    ExitProcess(eventArrived ? senderGotIt : senderMissedIt);
}();

// Sends `event` to every process of the console of `processId` (the helper's
// own: it was started without a console window, so with a console of its
// own); NotSent, with the last error set, when the system refused to send it.
ConsoleEvent sendConsoleEvent(DWORD processId, DWORD event) {
    const ChildProcess sender = startProcess(programFolder() + L"\\helper_end_to_end_test.exe",
                                             {L"--send-console-event", std::to_wstring(processId),
                                              std::to_wstring(event)});
    if (!sender.process) return ConsoleEvent::NotSent;
    DWORD exitCode = 0;
    if (WaitForSingleObject(sender.process.get(), 30000) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(sender.process.get(), &exitCode)) {
        TerminateProcess(sender.process.get(), 1);
        SetLastError(ERROR_TIMEOUT);
        return ConsoleEvent::NotSent;
    }
    if (exitCode >= sendFailedBase && exitCode < 2 * sendFailedBase) {
        SetLastError(exitCode - sendFailedBase);
        return ConsoleEvent::NotSent;
    }
    // Any other code: the event ended the sender, so it was delivered.
    return exitCode == senderMissedIt ? ConsoleEvent::SentToNoProcess : ConsoleEvent::Delivered;
}

// A helper started by hand is ended with Ctrl-C or Ctrl-Break in its console:
// it takes that as the end of serving and removes its hooks. Without its own
// handler the system's default one would end it at once, hooked, with
// STATUS_CONTROL_C_EXIT. (Closing the console sends CTRL_CLOSE_EVENT, which
// no function can send.) Windows sends both to every process of the console;
// Wine 8 and Wine 10 deliver Ctrl-C, but not Ctrl-Break: Wine 8 fails to send
// it (ERROR_INVALID_HANDLE), Wine 10 delivers it to the sender alone.
TEST(HelperLife, CtrlCOrCtrlBreakInItsConsoleEndsServingAndUnhooks) {
    std::string notShown;
    for (const DWORD event : {static_cast<DWORD>(CTRL_C_EVENT), static_cast<DWORD>(CTRL_BREAK_EVENT)}) {
        const char* name = event == CTRL_C_EVENT ? "Ctrl-C" : "Ctrl-Break";
        SCOPED_TRACE(name);
        WindowFarm farm(basicScene());
        HelperRun run;
        run.start({std::to_wstring(farm.processId())});
        ASSERT_TRUE(run.waitUntilServing());
        const ConsoleEvent sent = sendConsoleEvent(run.processId(), event);
        if (sent != ConsoleEvent::Delivered) {
            const DWORD error = GetLastError();
            run.kill();
            // Wine 8 refuses to send Ctrl-Break (ERROR_INVALID_HANDLE); Wine 10
            // sends it to the sender alone (below). Windows sends both to every
            // process of the console.
            ASSERT_EQ(event, static_cast<DWORD>(CTRL_BREAK_EVENT)) << "not delivered, error " << error;
            ASSERT_TRUE(sent == ConsoleEvent::SentToNoProcess || error == ERROR_INVALID_HANDLE) << error;
            notShown += std::string(notShown.empty() ? "" : ", ") + name;
            continue;
        }
        const DWORD exitCode = run.waitForExit(10000);
        if (exitCode == STILL_ACTIVE && event == CTRL_BREAK_EVENT && runningUnderWine()) {
            // Wine 10 delivers Ctrl-Break to the sending process alone.
            run.kill();
            notShown += std::string(notShown.empty() ? "" : ", ") + name;
            continue;
        }
        EXPECT_EQ(exitCode, 0u);
        EXPECT_EQ(run.hookRecord(), (Record{attachLine(run), setHookLine(run), "UnsetHook", "detach"}));
        EXPECT_FALSE(pipeExists(testHelperPipeName));
    }
    if (!notShown.empty()) GTEST_SKIP() << notShown << " could not be delivered to the helper here (Wine): only Ctrl-C was shown";
}

// Windows refuses the served name with 5, Wine with 231 (see isServedNameRefusal):
// the helper reports the code the system gave.
TEST(HelperLife, PipeAlreadyServedIsReportedToTheDebuggerAndUnhooks) {
    const UniqueHandle occupant = occupyPipeName(testHelperPipeName);
    ASSERT_TRUE(occupant) << GetLastError();
    const DWORD refusal = refusalOfAServedName(testHelperPipeName);
    ASSERT_TRUE(isServedNameRefusal(refusal)) << "the system answered " << refusal;
    DebugOutputListener debugOutput;
    ASSERT_TRUE(debugOutput.listening());
    WindowFarm farm(basicScene());
    HelperRun run;
    run.start({std::to_wstring(farm.processId())});
    const std::string message = debugOutput.next(run.processId(), 20000);
    EXPECT_EQ(message, "CreateNamedPipe failed with " + std::to_string(refusal) + ".");
    EXPECT_EQ(run.waitForExit(), 0u);
    EXPECT_EQ(run.hookRecord(), (Record{attachLine(run), setHookLine(run), "UnsetHook", "detach"}));
}

TEST(HelperRequests, RequestTextsAreReadAsTheProtocolSays) {
    WindowFarm farm(basicScene());
    HelperRun run;
    run.start({std::to_wstring(farm.processId())});
    ASSERT_TRUE(run.waitUntilServing());
    const std::u16string id = decimalText(static_cast<int32_t>(farm.processId()));
    const std::u16string mainWindow = decimalText(replyValueOf(farm.window("main")));
    const std::u16string other = decimalText(replyValueOf(farm.window("other")));

    struct Case {
        const char* name;
        std::u16string message;  // sent as is: the NUL is part of the case
        std::u16string reply;
    };
    const Case cases[] = {
        // The helper's first reply: no previous one to repeat.
        {"unrecognised first request", u"Hello" + std::u16string(1, u'\0'), u"0"},
        {"plain", u"GetClosestWin " + id + u" 800,600,Main" + u'\0', mainWindow},
        {"spaces around", u"  GetClosestWin   " + id + u"   800,600,Main   " + u'\0', mainWindow},
        {"extra tokens", u"GetClosestWin " + id + u" 800,600,Main extra more" + u'\0', mainWindow},
        {"after the NUL", u"GetClosestWin " + id + u" 800,600,Main" + u'\0' + u" 300,200,Other" + u'\0', mainWindow},
        {"no NUL at all", u"GetClosestWin " + id + u" 300,200,Other", other},
        {"plus sign and zeros", u"GetClosestWin +00" + id + u" 300,200,Other" + u'\0', other},
        {"letters after the id", u"GetClosestWin " + id + u"xyz 800,600,Main" + u'\0', mainWindow},
        {"process id 0", u"GetClosestWin 0 800,600,Main" + std::u16string(1, u'\0'), u"0"},
        {"lower-case keyword repeats", u"getclosestwin " + id + u" 300,200,Other" + u'\0', u"0"},
        {"one letter more repeats", u"GetClosestWinX " + id + u" 300,200,Other" + u'\0', u"0"},
        {"one letter less repeats", u"GetClosestWi " + id + u" 300,200,Other" + u'\0', u"0"},
        {"tab after the keyword repeats", u"GetClosestWin\t" + id + u" 300,200,Other" + u'\0', u"0"},
        {"no such process", u"GetClosestWin 4294967295 800,600,Main" + std::u16string(1, u'\0'), u"0"},
        {"hexadecimal id is 0", u"GetClosestWin 0x10 800,600,Main" + std::u16string(1, u'\0'), u"0"},
    };
    UniqueHandle client = openClient(testHelperPipeName);
    ASSERT_TRUE(client);
    for (const Case& c : cases) {
        const std::u16string reply = rawReply(c.message, client.get());
        EXPECT_EQ(reply, c.reply) << c.name;
        ASSERT_NE(reply, u"<dropped>") << c.name;
    }

    // An unrecognised request gets the previous reply again, byte for byte.
    EXPECT_EQ(rawReply(u"GetClosestWin " + id + u" 300,200,Other" + u'\0', client.get()), other);
    EXPECT_EQ(rawReply(u"Hello" + std::u16string(1, u'\0'), client.get()), other);
    EXPECT_EQ(rawReply(std::u16string(1, u'\0'), client.get()), other);

    // A fresh connection on the one instance keeps the instance's last reply.
    client.reset();
    const UniqueHandle second = openClient(testHelperPipeName);
    ASSERT_TRUE(second);
    EXPECT_EQ(rawReply(u"nothing" + std::u16string(1, u'\0'), second.get()), other);
}

TEST(HelperRequests, ProcessIdsThatDifferBy2To32NameTheSameProcess) {
    WindowFarm farm(basicScene());
    HelperRun run;
    run.start({std::to_wstring(farm.processId())});
    ASSERT_TRUE(run.waitUntilServing());
    const uint64_t id = farm.processId();
    PipeClient client(testHelperPipeName);
    int32_t value = 0;
    for (uint64_t form : {id, id + 4294967296ull, id + 3 * 4294967296ull}) {
        std::u16string text = u"GetClosestWin ";
        for (char digit : std::to_string(form)) text.push_back(static_cast<char16_t>(digit));
        ASSERT_TRUE(client.request(text + u" 800,600,Main", value));
        EXPECT_EQ(value, replyValueOf(farm.window("main"))) << form;
    }
    std::u16string negative = u"GetClosestWin -";
    for (char digit : std::to_string(4294967296ull - id)) negative.push_back(static_cast<char16_t>(digit));
    ASSERT_TRUE(client.request(negative + u" 800,600,Main", value));
    EXPECT_EQ(value, replyValueOf(farm.window("main"))) << "a minus sign gives the two's complement";
}

TEST(HelperExecutable, CarriesItsManifest) {
    const std::wstring program = programFolder() + L"\\hookhelper_x64.exe";
    HMODULE image = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(image, nullptr);
    HRSRC resource = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(resource, nullptr) << "manifest resource 1";
    const char* data = static_cast<const char*>(LockResource(LoadResource(image, resource)));
    const std::string manifest(data, SizeofResource(image, resource));
    FreeLibrary(image);
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
    EXPECT_NE(manifest.find("uiAccess=\"false\""), std::string::npos);
    EXPECT_EQ(manifest.find("dpiAware"), std::string::npos);
}

}  // namespace

}  // namespace hookhelper

// hookhelper-query.exe as the user runs it: exit codes and messages when
// nobody serves, when the pipe stays busy, when the arguments are malformed,
// when the connection breaks, and what it prints for a good answer.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_pipe_name.h"
#include "fixtures/window_farm_client.h"
#include "toolkit/message_text.h"
#include "tests/support/raw_pipe_client.h"
#include "tests/support/fake_helper_pipe.h"
#include "tests/tools/tool_run.h"
#include "tests/support/test_pipe_client.h"

namespace hookhelper {

namespace {

using namespace std::string_literals;

// The NUL becomes part of the string's length, so a comparison with what the server received also
// proves that the tool sent it.
std::u16string withNul(std::u16string_view text) { return std::u16string(text) + u'\0'; }

// The same number the helper would put in its reply for this window, so tests can both send it and
// expect it in the output.
std::wstring decimal(HWND window) { return std::to_wstring(replyValueOf(window)); }

// The tool's arguments for asking the fake helper on the tests' pipe name.
std::vector<std::wstring> onTestPipe(std::vector<std::wstring> arguments) {
    // Keeps the tool off its default pipe name, which a real helper on this desktop may be
    // serving.
    arguments.insert(arguments.begin(), {L"--pipe", testHelperPipeName});
    return arguments;
}

// The fake helper's pipe is served by this test process.
std::string servedByThisProcess() {
    // The program name is fixed text, so renaming the test's executable breaks the tests that
    // compare it. The closing newline lets callers append the next line of the output directly.
    return "  served by process " + std::to_string(GetCurrentProcessId()) + " (query_tool_test.exe)\n";
}

TEST(QueryTool, NoHelperServingExitsWithTwo) {
    // With a server on the name the tool would connect, and the exit code would tell nothing about
    // a missing helper.
    ASSERT_FALSE(pipeExists(testHelperPipeName)) << "another server holds the helper's pipe name";
    const ToolOutcome outcome = runQueryTool(onTestPipe({L"1234", L"800,600,Main"}));
    EXPECT_EQ(outcome.exitCode, 2u);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find("no helper is serving"), std::string::npos) << outcome.err;
}

// The order matters: the holder must have the only instance before the tool starts, or the tool
// would connect and wait for a reply instead of finding the pipe busy.
TEST(QueryTool, PipeThatStaysBusyForTheDefaultTimeOutExitsWithThree) {
    FakeHelperPipe server;
    // This client holds the one instance for the whole run.
    UniqueHandle holder = adoptHandle(
        CreateFileW(testHelperPipeName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder) << GetLastError();
    ASSERT_TRUE(server.clientConnected());

    const ToolOutcome outcome = runQueryTool(onTestPipe({L"1234", L"800,600,Main"}));
    EXPECT_EQ(outcome.exitCode, 3u) << outcome.err;
    EXPECT_NE(outcome.err.find("busy"), std::string::npos) << outcome.err;
    // The lower bound leaves 500 ms of slack under the 5000 ms wait, so the check does not hang on
    // exact timing but still fails if the tool gives up at once.
    EXPECT_GE(outcome.took.count(), 4500) << "the tool waits the pipe's default time-out of 5000 ms";
}

TEST(QueryTool, BusyPipeThatFreesUpWithinTheWaitIsServed) {
    FakeHelperPipe server;
    UniqueHandle holder = adoptHandle(
        CreateFileW(testHelperPipeName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder) << GetLastError();
    // ToolRun and not runQueryTool, because the pipe has to be freed while the tool is still
    // running.
    ToolRun run(queryTool, onTestPipe({L"1234", L"800,600,Main"}));
    // Long enough for the tool to start and find the pipe busy, and well below the 5000 ms after
    // which it would give up.
    Sleep(1500);  // the tool is waiting for the pipe by now
    // The holder lets go first, and only then is the single instance made ready for the next
    // client, which is the waiting tool.
    holder.reset();
    server.listenAgain();
    EXPECT_EQ(server.receive(), withNul(u"GetClosestWin 1234 800,600,Main"));
    // The s suffix keeps the NUL in the string; a plain literal would be cut at it, and a reply
    // without NUL is refused with exit code 5.
    server.reply(u"7\0"s);
    const ToolOutcome outcome = run.finish();
    EXPECT_EQ(outcome.exitCode, 0u) << outcome.err;
    EXPECT_EQ(outcome.out, "7\n");
}

struct ServerCase {
    const char* name;
    std::optional<std::u16string> reply;  // none: the server drops the client after reading
    DWORD exitCode;
    const char* out;
    // Looked for as a substring, so an empty one is found in whatever the tool printed and leaves
    // standard error unchecked.
    const char* errContains;
};

// A reply counts as a number only with its closing NUL: "12" without one ends in exit code 5, just
// as "12a" does. A reply of 0 is a valid answer, so finding no window still exits with 0.
TEST(QueryTool, ReportsWhatTheServerDoesWithTheRequest) {
    const ServerCase cases[] = {
        {"answer", u"658220\0"s, 0, "658220\n", ""},
        {"negative handle", u"-2\0"s, 0, "-2\n", ""},
        {"no window", u"0\0"s, 0, "0\n", ""},
        {"dropped without reply", std::nullopt, 4, "", "connection broke"},
        {"reply not a number", u"12a\0"s, 5, "", "not a decimal number"},
        {"reply without NUL", u"12"s, 5, "", "not a decimal number"},
    };
    for (const ServerCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHelperPipe server;
        ToolRun run(queryTool, onTestPipe({L"1234", L"800,600,Main"}));
        // Reading the request first makes sure the tool has connected and sent it, so what follows
        // tests the wait for the reply.
        EXPECT_EQ(server.receive(), withNul(u"GetClosestWin 1234 800,600,Main"));
        if (c.reply) {
            server.reply(*c.reply);
        } else {
            // The tool was already connected, so this must come out as a broken connection (4) and
            // not as a missing helper (2).
            server.disconnect();
        }
        const ToolOutcome outcome = run.finish();
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        EXPECT_EQ(outcome.out, c.out);
        EXPECT_NE(outcome.err.find(c.errContains), std::string::npos) << outcome.err;
    }
}

// These texts would be changed or misread if the tool treated them as a query: the spaces and the
// tab must survive the child's command line, "--help" must not show the help, and the empty text
// must arrive as a lone NUL.
TEST(QueryTool, RawSendsTheTextAsGiven) {
    const std::wstring texts[] = {L"  getclosestwin\t+42 1,2,A B  x", L"--help", L""};
    for (const std::wstring& text : texts) {
        FakeHelperPipe server;
        ToolRun run(queryTool, onTestPipe({L"--raw", text}));
        // Copying unit by unit is a full conversion here, as wchar_t is 16 bits wide on Windows.
        EXPECT_EQ(server.receive(), withNul(std::u16string(text.begin(), text.end())));
        server.reply(u"0\0"s);
        const ToolOutcome outcome = run.finish();
        EXPECT_EQ(outcome.exitCode, 0u) << outcome.err;
        EXPECT_EQ(outcome.out, "0\n");
    }
}

// The windows belong to the farm's process while the reply comes from this one. The fake helper
// sends only the handle, so title, class, client size and owner in the output must come from the
// tool's own look at the window. The two process names show that it keeps the server and the
// window's owner apart.
TEST(QueryTool, ExplainPrintsTheChosenWindowAsThisProcessSeesIt) {
    WindowFarm farm({{.name = "main", .title = L"Main|Doc", .clientWidth = 640, .clientHeight = 480},
                     {.name = "panel", .parent = "main", .clientWidth = 300, .clientHeight = 200}});
    const std::wstring processId = std::to_wstring(farm.processId());
    FakeHelperPipe server;
    ToolRun run(queryTool, onTestPipe({L"--explain", processId, L"640,480,Main|Doc"}));
    EXPECT_EQ(server.receive(), withNul(u"GetClosestWin " + std::u16string(processId.begin(), processId.end()) +
                                        u" 640,480,Main|Doc"));
    const std::wstring handle = decimal(farm.window("main"));
    server.reply(withNul(std::u16string(handle.begin(), handle.end())));
    const ToolOutcome outcome = run.finish();
    EXPECT_EQ(outcome.exitCode, 0u) << outcome.err;
    const std::string expected = asciiOrEscaped(handle) + "\n" + servedByThisProcess() +
                                 "  looked for  640 x 480, title \"Main|Doc\"\n"
                                 "  title    \"Main|Doc\"\n"
                                 "  class    HookHelperFarmWindow\n"
                                 "  client   640 x 480\n"
                                 "  process  " +
                                 asciiOrEscaped(processId) + " (window_farm.exe)\n";
    EXPECT_EQ(outcome.out, expected);
}

struct ExplainCase {
    const char* name;
    std::vector<std::wstring> request;  // the tool's arguments after --explain
    std::u16string reply;
    const char* says;   // what follows the "served by" line
    // Guards against the explanation of another case: a process that exists must not be called
    // missing, and a resent 0 must not be explained as "no window".
    const char* never;  // what it must not say
};

// A reply of 0 tells why no window came, as far as this tool can tell; a
// request the helper does not recognise gets the previous reply of the pipe
// instance again (its documented behaviour), which names no window of this
// request, so the tool says so instead of describing that window.
TEST(QueryTool, ExplainSaysWhatTheReplyMeansForThisRequest) {
    const std::wstring self = std::to_wstring(GetCurrentProcessId());
    const ExplainCase cases[] = {
        {"no such process", {L"4294967292", L"800,600,Main"}, u"0\0"s, "  looked for  800 x 600, title \"Main\"\n  no window: there is no process 4294967292",
         "qualified"},
        {"a process without a fitting window", {self, L"800,600,Main"}, u"0\0"s,
         "  looked for  800 x 600, title \"Main\"\n  no window: none of the windows of process ", "no such process"},
        {"a size without a title, read as the helper reads it", {self, L"640,480"}, u"0\0"s,
         "  looked for  640 x 480, title \"\"\n  no window: none of the windows of process ", "no such process"},
        {"no digit in the process id", {L"--raw", L"GetClosestWin x 800,600,Main"}, u"0\0"s,
         "  looked for  800 x 600, title \"Main\"\n  no window: the process id holds no digit", "qualified"},
        {"unrecognised, a window resent", {L"--raw", L"hello"}, u"65604\0"s,
         "  not an answer to this request: the helper does not recognise it", "  title "},
        {"unrecognised, 0 resent", {L"--raw", L"getclosestwin " + self + L" 800,600,Main"}, u"0\0"s,
         "  not an answer to this request", "no window"},
        {"a title cut at a space", {L"--raw", L"GetClosestWin " + self + L" 800,600,Report draft"}, u"0\0"s,
         "  looked for  800 x 600, title \"Report\"\n"
         "  title cut at the space after it: the helper ignores \" draft\"\n  no window: ",
         "no such process"},
        {"a title cut at a comma", {self, L"800,600,Report,draft"}, u"0\0"s,
         "  looked for  800 x 600, title \"Report\"\n"
         "  title cut at the comma after it: the helper ignores \",draft\"\n  no window: ",
         "no such process"},
    };
    for (const ExplainCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHelperPipe server;
        std::vector<std::wstring> arguments = c.request;
        arguments.insert(arguments.begin(), L"--explain");
        ToolRun run(queryTool, onTestPipe(arguments));
        EXPECT_FALSE(server.receive().empty());
        server.reply(c.reply);
        const ToolOutcome outcome = run.finish();
        EXPECT_EQ(outcome.exitCode, 0u) << outcome.err;
        const std::string start = asciiOrEscaped(std::wstring(c.reply.begin(), c.reply.end() - 1)) + "\n" +
                                  servedByThisProcess() + c.says;
        EXPECT_EQ(outcome.out.rfind(start, 0), 0u) << outcome.out;
        EXPECT_EQ(outcome.out.find(c.never), std::string::npos) << outcome.out;
    }
}

// Which command lines are rejected, and why, is the query text's own test;
// here some of them run as the user runs them: the one line that is wrong,
// and where to read more, never the whole usage.
TEST(QueryTool, MalformedArgumentsExitWithOneAndSendNothing) {
    const std::string more = "\n  hookhelper-query --help gives the usage and the rules of a search specification\n";
    const struct {
        std::vector<std::wstring> arguments;
        std::string complaint;
    } cases[] = {
        {{}, "hookhelper-query: missing arguments" + more},
        {{L"1234", L"800,600,Untitled - Notepad"},
         "hookhelper-query: the search specification cannot hold a space: the helper would read it only up to "
         "the space" + more},
        {{L"1234", L"800,600," + std::wstring(100, L'T')},
         "hookhelper-query: the title is 100 code units or longer: a window's title is compared in its first 99, "
         "so no window could match" + more},
        {{L"--raw", std::wstring(4096, L'x')},
         "hookhelper-query: the request is longer than the helper takes: 8192 bytes in one message, 4095 UTF-16 "
         "code units and the NUL" + more},
    };
    FakeHelperPipe server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.complaint);
        const ToolOutcome outcome = runQueryTool(c.arguments.empty() ? c.arguments : onTestPipe(c.arguments));
        EXPECT_EQ(outcome.exitCode, 1u);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, c.complaint);
    }
    EXPECT_FALSE(server.clientConnected()) << "a malformed command line must not reach the pipe";
}

// Help that was asked for goes to standard output with exit code 0, whereas the usage after a
// malformed command line goes to standard error with 1. Only fragments are compared, so the
// wording around them is free to change.
TEST(QueryTool, HelpDocumentsTheCommandAndItsExitCodes) {
    const ToolOutcome outcome = runQueryTool({L"--help"});
    EXPECT_EQ(outcome.exitCode, 0u);
    for (const char* part : {"usage: hookhelper-query [--explain] [--pipe NAME] <process id> <width>,<height>,<title>",
                             "--raw TEXT", "--pipe NAME",
                             "--explain", "5000 ms", "2 no helper serving", "3 pipe busy", "4 connection broken"}) {
        EXPECT_NE(outcome.out.find(part), std::string::npos) << part;
    }
}

}  // namespace

}  // namespace hookhelper

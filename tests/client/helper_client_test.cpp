// The application's client (hookhelper/client.h) against a fake helper on the tests' pipe name: what each
// way a server may treat a question gives the application, and that every
// step ends within its time even when the server never reads or answers.
#include "hookhelper/client.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_pipe_name.h"
#include "tests/support/fake_helper_pipe.h"
#include "tests/support/raw_pipe_client.h"
#include "tests/support/test_pipe_client.h"

namespace hookhelper {

namespace {

using namespace std::string_literals;

std::u16string withNul(std::u16string_view text) { return std::u16string(text) + u'\0'; }

HelperQueryOptions onTestPipe() {
    HelperQueryOptions options;
    options.pipeName = testHelperPipeName;
    options.replyTimeoutMs = 2000;
    return options;
}

struct AnswerCase {
    const char* name;
    std::optional<std::u16string> reply;  // none: the server drops the client after reading
    HWND window;
    PipeClientError error;
};

TEST(HelperClient, AnswerOrWhyNotForEachWayTheServerTreatsTheQuestion) {
    const AnswerCase cases[] = {
        {"a window", u"658220\0"s, reinterpret_cast<HWND>(658220), PipeClientError::None},
        {"a handle whose low 32 bits are negative", u"-2\0"s, reinterpret_cast<HWND>(intptr_t{-2}),
         PipeClientError::None},
        {"no window", u"0\0"s, nullptr, PipeClientError::None},
        {"dropped without reply", std::nullopt, nullptr, PipeClientError::Broken},
        {"reply not a number", u"12a\0"s, nullptr, PipeClientError::BadReply},
        {"reply without NUL", u"12"s, nullptr, PipeClientError::BadReply},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHelperPipe server;
        std::thread helper([&] {
            EXPECT_EQ(server.receive(), withNul(u"GetClosestWin 1234 800,600,Untitled"));
            if (c.reply) {
                server.reply(*c.reply);
            } else {
                server.disconnect();
            }
        });
        const ClosestWindowAnswer answer = askClosestWindow(1234, L"800,600,Untitled", onTestPipe());
        helper.join();
        EXPECT_EQ(answer.error, c.error) << describe(answer.error);
        EXPECT_EQ(answer.answered(), c.error == PipeClientError::None);
        EXPECT_EQ(answer.window, c.window);
    }
}

TEST(HelperClient, NoServerAndABusyPipeAreToldApart) {
    EXPECT_EQ(askClosestWindow(1, L"1,1,A", onTestPipe()).error, PipeClientError::NoServer);

    FakeHelperPipe server;
    // This client holds the one instance for the whole wait.
    PipeClient holder(testHelperPipeName);
    ASSERT_TRUE(holder.connected()) << describe(holder.error());
    HelperQueryOptions options = onTestPipe();
    options.busyWaitMs = 200;
    const ClosestWindowAnswer answer = askClosestWindow(1, L"1,1,A", options);
    EXPECT_EQ(answer.error, PipeClientError::Busy) << describe(answer.error);
}

// A server that takes the request but never answers, or never reads it at
// all, costs the client its time-out and no more: the write is bounded as
// well as the read.
TEST(HelperClient, EveryStepEndsWithinItsTime) {
    FakeHelperPipe silent;
    PipeClient asking(testHelperPipeName);
    std::thread reader([&] { EXPECT_FALSE(silent.receive().empty()); });
    int32_t value = 0;
    EXPECT_FALSE(asking.request(u"GetClosestWin 1 1,1,A", value, 300));
    reader.join();
    EXPECT_EQ(asking.error(), PipeClientError::TimedOut);
    EXPECT_FALSE(asking.connected());

    silent.disconnect();
    // A server whose buffers hold far less than the longest request the
    // client sends: the write cannot complete while nobody reads. (A client
    // may connect before the server's ConnectNamedPipe, which this one never calls.)
    const std::wstring narrowName = uniquePipeName();
    const UniqueHandle narrow = adoptHandle(CreateNamedPipeW(narrowName.c_str(), PIPE_ACCESS_DUPLEX,
                                                             PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1, 16, 16,
                                                             5000, nullptr));
    ASSERT_TRUE(narrow) << GetLastError();
    PipeClient writing(narrowName);
    ASSERT_TRUE(writing.connected()) << describe(writing.error());
    const std::u16string message(requestTextLimitUnits, u'x');
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(writing.request(message, value, 300));
    EXPECT_EQ(writing.error(), PipeClientError::TimedOut);
    EXPECT_LT(GetTickCount64() - start, 10000u) << "the write was waited for beyond its time";
}

// A client that started the helper itself knows its process id and talks to
// no other server; GetNamedPipeServerProcessId names the server under Wine too.
// (The identification-only level that the client allows cannot be checked
// here: Wine's server side reports SecurityImpersonation whatever the client
// asked for.)
TEST(HelperClient, TalksOnlyToTheServerItExpects) {
    FakeHelperPipe server;
    {
        PipeClient client(testHelperPipeName);
        ASSERT_TRUE(client.connected()) << describe(client.error());
        EXPECT_EQ(client.serverProcessId(), GetCurrentProcessId());
        EXPECT_FALSE(client.expectServer(GetCurrentProcessId() + 4));
        EXPECT_EQ(client.error(), PipeClientError::WrongServer);
        EXPECT_FALSE(client.connected()) << "it hangs up before sending anything";
        int32_t value = 0;
        EXPECT_FALSE(client.request(u"GetClosestWin 1 1,1,A", value));
    }
    server.listenAgain();
    PipeClient client(testHelperPipeName);
    ASSERT_TRUE(client.expectServer(GetCurrentProcessId())) << describe(client.error());
    int32_t value = 0;
    std::thread answer([&] {
        EXPECT_EQ(server.receive(), withNul(u"GetClosestWin 1 1,1,A"));
        server.reply(u"9\0"s);
    });
    EXPECT_TRUE(client.request(u"GetClosestWin 1 1,1,A", value)) << describe(client.error());
    answer.join();
    EXPECT_EQ(value, 9);
}


TEST(HelperClient, AnApplicationThatStartedTheHelperAsksNoOtherServer) {
    FakeHelperPipe server;
    HelperQueryOptions options = onTestPipe();
    options.helperProcessId = GetCurrentProcessId() + 4;
    const ClosestWindowAnswer answer = askClosestWindow(1, L"1,1,A", options);
    EXPECT_EQ(answer.error, PipeClientError::WrongServer);
    EXPECT_EQ(answer.window, nullptr);
    EXPECT_TRUE(server.receive(200).empty()) << "nothing was sent";
}

}  // namespace

}  // namespace hookhelper

// PipeServer on real pipes: a server thread in this process, real clients.
#include "pipe/pipe_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "served_pipe.h"
#include "tests/support/handle_count.h"
#include "tests/support/raw_pipe_client.h"
#include "tests/support/served_name.h"

namespace hookhelper {

namespace {

constexpr DWORD bufferUnits = 4096;
constexpr DWORD bufferBytes = bufferUnits * 2;

// The default answer, except for requests that begin with a word by which a
// test asks for a particular reply.
std::size_t answerOnRequest(const Exchange& exchange) {
    const std::wstring request = exchange.requestText();
    if (request.starts_with(L"oversize")) {
        // One code unit more than the reply buffer holds.
        return exchange.reply.size() + 2;
    }
    if (request.starts_with(L"full")) {
        return exchange.setReply(std::wstring(exchange.reply.size() / sizeof(wchar_t), L'f'));
    }
    if (request.starts_with(L"silent")) {
        // Sends the last reply again, as the buffer still holds it.
        return exchange.previousReplyBytes;
    }
    if (request.starts_with(L"raise")) {
        throw AnswerFailure{};
    }
    return TestServer::answerSizeAndStart(exchange);
}

// Runs `scenario` once to open what a process opens on first use (the
// runtime's handles of a first server thread), then several times more: a
// handle left behind by each run shows as one per run, while Wine's own
// thread pool may keep one more now and then.
template <typename Scenario>
void expectNoHandleLeftPerRun(const Scenario& scenario, const char* what) {
    scenario();
    const long handlesBefore = countOwnHandles();
    ASSERT_GE(handlesBefore, 0);
    constexpr long runs = 4;
    for (long run = 0; run < runs; ++run) scenario();
    EXPECT_LT(countOwnHandles() - handlesBefore, runs) << what;
}

// Without a client, the stop closes the listening instance without a
// disconnect, which would fail there (Wine refuses it with
// ERROR_PIPE_LISTENING, 536): run returns on both systems, and once the
// server is gone so are its pipe and its handles (StopWithoutAClientEndsRun).
void expectStoppedWithoutClient(const RunOutcome& outcome) {
    EXPECT_EQ(outcome, std::nullopt) << "an ordinary stop reports no failure";
}

std::vector<char> messageOf(DWORD sizeBytes, char fill) {
    return std::vector<char>(sizeBytes, fill);
}

TEST(PipeServer, AnswersEveryRequestOfAConnectionInOrder) {
    ServedPipe served;
    served.start();
    const UniqueHandle client = openClient(served.name);
    ASSERT_TRUE(client) << GetLastError();

    // One after another, each reply read before the next request.
    EXPECT_EQ(roundTrip(client.get(), L"GetClosestWin 1 800,600,A"), L"50:GetC");
    EXPECT_EQ(roundTrip(client.get(), L"b"), L"2:b");
    EXPECT_EQ(roundTrip(client.get(), L"third"), L"10:thir");

    // Several requests in the pipe at once keep their boundaries and their order.
    const std::wstring queued[] = {L"one", L"second", L"3"};
    for (const std::wstring& request : queued) {
        ASSERT_EQ(writeMessage(client.get(), request).error, 0u);
    }
    for (const wchar_t* expected : {L"6:one", L"12:seco", L"2:3"}) {
        const ClientIo reply = readMessage(client.get());
        ASSERT_EQ(reply.error, 0u);
        EXPECT_EQ(asText(reply.bytes), expected);
    }

    EXPECT_FALSE(served.stop());
    EXPECT_EQ(served.server.answered, 6);
}

// What the server passed when it created its instance, as a client's handle
// of it tells: a message pipe, buffers of bufferSize * 2 bytes, one instance.
// The server end's read mode shows in the message tests (a reply is read as
// one message, several queued requests keep their boundaries). The instance is
// also created with FILE_FLAG_FIRST_PIPE_INSTANCE, which no query reads back;
// Wine accepts that flag but ignores it, so a name that another process
// created first with more instances allowed cannot be shown refused here (on
// Windows the create fails with ERROR_ACCESS_DENIED).
TEST(PipeServer, CreatesItsInstanceAsAMessagePipeSizedByTheBuffer) {
    struct {
        DWORD flags = ~0u, outBytes = 0, inBytes = 0, maxInstances = 0, instances = 0;
    } seen;
    ServedPipe served(300);
    served.start();
    const UniqueHandle client = openClient(served.name);
    ASSERT_TRUE(client) << GetLastError();
    EXPECT_TRUE(GetNamedPipeInfo(client.get(), &seen.flags, &seen.outBytes, &seen.inBytes, &seen.maxInstances));
    EXPECT_TRUE(GetNamedPipeHandleStateW(client.get(), nullptr, &seen.instances, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(roundTrip(client.get(), L"info"), L"8:info");
    EXPECT_FALSE(served.stop());

    EXPECT_EQ(seen.flags, static_cast<DWORD>(PIPE_CLIENT_END | PIPE_TYPE_MESSAGE));
    EXPECT_EQ(seen.outBytes, 600u);
    EXPECT_EQ(seen.inBytes, 600u);
    EXPECT_EQ(seen.maxInstances, 1u);
    EXPECT_EQ(seen.instances, 1u);
}

TEST(PipeServer, MessagesAndRepliesOfExactlyTheBufferPassWhole) {
    ServedPipe served(bufferUnits);
    served.server.answer = answerOnRequest;
    served.start();
    const UniqueHandle client = openClient(served.name);
    ASSERT_TRUE(client) << GetLastError();

    std::wstring request(bufferUnits, L'x');
    request.replace(0, 4, L"size");
    EXPECT_EQ(roundTrip(client.get(), request), L"8192:size");

    EXPECT_EQ(roundTrip(client.get(), L"full"), std::wstring(bufferUnits, L'f'));
    EXPECT_EQ(roundTrip(client.get(), L"after"), L"10:afte") << "the connection stays open";
    EXPECT_FALSE(served.stop());
}

// A client does one thing the server must not answer; the server drops that
// client without a reply and goes on serving the next one.
struct ClientFault {
    const char* name;
    bool sends;                // whether a message is written at all
    std::vector<char> message;
    bool closesAtOnce;         // the client goes away instead of reading
    int answers;               // calls of answerRequest it causes
};

std::vector<char> textBytes(std::wstring_view text) {
    const auto* bytes = reinterpret_cast<const char*>(text.data());
    return std::vector<char>(bytes, bytes + text.size() * sizeof(wchar_t));
}

TEST(PipeServer, DropsAFaultyClientAndServesTheNext) {
    const ClientFault faults[] = {
        {"connects and closes without sending", false, {}, true, 0},
        {"sends an empty message", true, {}, false, 0},
        {"sends one byte more than the buffer", true, messageOf(bufferBytes + 1, 'a'), false, 0},
        {"sends twice the buffer", true, messageOf(2 * bufferBytes, 'a'), false, 0},
        {"closes before reading its reply", true, textBytes(L"request"), true, 1},
        {"asks for a reply larger than the buffer", true, textBytes(L"oversize"), false, 1},
    };
    ServedPipe served(bufferUnits);
    served.server.answer = answerOnRequest;
    served.start();

    int answers = 0;
    for (const ClientFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        {
            const UniqueHandle client = openClient(served.name);
            ASSERT_TRUE(client) << GetLastError();
            if (fault.sends) {
                ASSERT_EQ(writeMessage(client.get(), fault.message.data(),
                                       static_cast<DWORD>(fault.message.size())).error, 0u);
            }
            if (!fault.closesAtOnce) {
                const ClientIo reply = readMessage(client.get());
                EXPECT_TRUE(isDisconnect(reply.error)) << "error " << reply.error;
                EXPECT_TRUE(reply.bytes.empty()) << "nothing is sent to a dropped client";
            }
        }
        answers += fault.answers;

        const UniqueHandle next = openClient(served.name);
        ASSERT_TRUE(next) << GetLastError();
        EXPECT_EQ(roundTrip(next.get(), L"next"), L"8:next");
        ++answers;
        EXPECT_EQ(served.server.answered, answers);
    }
    expectStoppedWithoutClient(served.stop());
}

TEST(PipeServer, SendsOnlyWhatAnAnswerWrote) {
    ServedPipe served;
    served.server.answer = answerOnRequest;
    served.start();
    const UniqueHandle client = openClient(served.name);
    ASSERT_TRUE(client) << GetLastError();

    // Before any answer has set a reply, an answer that sets nothing sends an empty message.
    ASSERT_EQ(writeMessage(client.get(), L"silent").error, 0u);
    const ClientIo first = readMessage(client.get());
    ASSERT_EQ(first.error, 0u);
    EXPECT_TRUE(first.bytes.empty());

    // Later it sends the previous reply again, byte for byte.
    EXPECT_EQ(roundTrip(client.get(), L"abc"), L"6:abc");
    EXPECT_EQ(roundTrip(client.get(), L"silent again"), L"6:abc");
    EXPECT_FALSE(served.stop());
}

TEST(PipeServer, StopDropsAnIdleClientAndClosesEverything) {
    const auto stopWithIdleClient = [] {
        ServedPipe served;
        served.start();
        const UniqueHandle client = openClient(served.name);
        ASSERT_TRUE(client) << GetLastError();
        ASSERT_EQ(roundTrip(client.get(), L"hello"), L"10:hell");

        EXPECT_FALSE(served.stop()) << "run returns normally";
        const ClientIo afterStop = readMessage(client.get());
        EXPECT_TRUE(isDisconnect(afterStop.error)) << "error " << afterStop.error;

        EXPECT_FALSE(tryOpenClient(served.name));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << "the pipe is gone";
    };
    expectNoHandleLeftPerRun(stopWithIdleClient, "pipe, event and every other handle of run are closed");
}

TEST(PipeServer, StopWithoutAClientEndsRun) {
    const auto stopWithoutClient = [] {
        std::wstring name;
        {
            ServedPipe served;
            name = served.name;
            served.start();
            ASSERT_TRUE(waitUntilListening(served.name));
            expectStoppedWithoutClient(served.stop());
        }
        EXPECT_FALSE(tryOpenClient(name));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << "the pipe is gone with the server";
    };
    expectNoHandleLeftPerRun(stopWithoutClient, "pipe and event are closed by the stop or the server's teardown");
}

TEST(PipeServer, OneInstanceWithAClientIsBusyForOthers) {
    ServedPipe served;
    served.start();
    UniqueHandle first = openClient(served.name);
    ASSERT_TRUE(first) << GetLastError();
    ASSERT_EQ(roundTrip(first.get(), L"first"), L"10:firs");

    EXPECT_FALSE(tryOpenClient(served.name));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_BUSY));

    // A client that waits with the pipe's default waits its 5000 ms in vain.
    const ULONGLONG waitStart = GetTickCount64();
    EXPECT_FALSE(WaitNamedPipeW(served.name.c_str(), NMPWAIT_USE_DEFAULT_WAIT));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SEM_TIMEOUT));
    EXPECT_GE(GetTickCount64() - waitStart, 4500u);

    first.reset();
    const UniqueHandle second = openClient(served.name);
    ASSERT_TRUE(second) << GetLastError();
    EXPECT_EQ(roundTrip(second.get(), L"second"), L"12:seco");
    EXPECT_FALSE(served.stop());
}

// A failing pipe or wait function ends run with a message naming the call
// and its error, before any client is served.
TEST(PipeServer, FailuresOfRunNameTheCallAndTheError) {
    {
        // Windows refuses the name with 5, Wine with 231 (see isServedNameRefusal).
        SCOPED_TRACE("the name is served already");
        ServedPipe served;
        const UniqueHandle occupied = occupyPipeName(served.name);
        ASSERT_TRUE(occupied) << GetLastError();
        const DWORD refusal = refusalOfAServedName(served.name);
        ASSERT_TRUE(isServedNameRefusal(refusal)) << "the system answered " << refusal;
        served.start();
        EXPECT_EQ(served.waitForEnd(), L"CreateNamedPipe failed with " + std::to_wstring(refusal) + L".");
        ASSERT_TRUE(served.failure());
        EXPECT_STREQ(served.failure()->function, L"CreateNamedPipe") << "the function beside the message";
        EXPECT_EQ(served.failure()->error, refusal) << "the error beside the message";
        EXPECT_EQ(served.server.answered, 0);
    }
    {
        SCOPED_TRACE("the stop handle is no handle");
        ServedPipe served(bufferUnits, StopBy::BadHandle);
        served.start();
        EXPECT_EQ(served.waitForEnd(), L"WaitForMultipleObjects failed with 6.");
        ASSERT_TRUE(served.failure());
        EXPECT_STREQ(served.failure()->function, L"WaitForMultipleObjects");
        EXPECT_EQ(served.failure()->error, static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
}

// After a raise the instance keeps its handles, still listening, until the
// server is destroyed; its teardown cancels the pending connect and closes
// the pipe and the event, with no help from its owner.
TEST(PipeServer, ARaisedRunKeepsTheInstanceOpenUntilTheServerGoes) {
    const auto raisedRun = [] {
        std::wstring name;
        {
            ServedPipe served(bufferUnits, StopBy::BadHandle);
            name = served.name;
            served.start();
            ASSERT_EQ(served.waitForEnd(), L"WaitForMultipleObjects failed with 6.");
            EXPECT_TRUE(waitUntilListening(name, 1000)) << "the connect is still pending";
        }
        EXPECT_FALSE(tryOpenClient(name));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << "the pipe is gone with the server";
    };
    expectNoHandleLeftPerRun(raisedRun, "pipe and event are closed by the server's teardown");
}

// A client that always has a request queued keeps its instance's event
// signalled, so the wait alone would never come back with the stop handle
// behind it. The stop must still end run at once.
TEST(PipeServer, StopIsTakenWhileAClientKeepsRequestsQueued) {
    ServedPipe served;
    served.start();
    const UniqueHandle client = openClient(served.name);
    ASSERT_TRUE(client) << GetLastError();

    // Writes until the server is gone, or for 6 s: without the stop check run
    // would end only after that.
    std::atomic<int> replies{0};
    std::thread writer([&client] {
        const ULONGLONG end = GetTickCount64() + 6000;
        while (GetTickCount64() < end && writeMessage(client.get(), L"busy").error == ERROR_SUCCESS) {
        }
    });
    std::thread reader([&client, &replies] {
        while (readMessage(client.get(), 7000).error == ERROR_SUCCESS) ++replies;
    });
    const ULONGLONG busyBy = GetTickCount64() + 5000;
    while (replies < 50 && GetTickCount64() < busyBy) Sleep(1);
    EXPECT_GE(replies, 50) << "the client is served back to back";

    const ULONGLONG stopAt = GetTickCount64();
    EXPECT_FALSE(served.stop());
    const ULONGLONG stopMs = GetTickCount64() - stopAt;
    writer.join();
    reader.join();
    EXPECT_LT(stopMs, 2000u) << "run went on serving the busy client after the stop";
}

// Without a stop handle only a failure ends run; what the answer raises
// reaches the caller of run unchanged.
TEST(PipeServer, WithoutStopHandleServesUntilAnAnswerRaises) {
    ServedPipe served(bufferUnits, StopBy::Nothing);
    served.server.answer = answerOnRequest;
    served.start();
    const UniqueHandle client = openClient(served.name);
    ASSERT_TRUE(client) << GetLastError();
    EXPECT_EQ(roundTrip(client.get(), L"served"), L"12:serv");

    ASSERT_EQ(writeMessage(client.get(), L"raise").error, 0u);
    EXPECT_EQ(served.waitForEnd(), L"<answer failure>");
}

}  // namespace

}  // namespace hookhelper

// The application's client (hookhelper/client.h) against the tests' helper:
// threads and processes that ask at the same time share its one pipe
// instance, each waiting for its turn until its own deadline; and the limits
// the client refuses by are the helper's own.
#include "hookhelper/client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/window_farm_client.h"
#include "tests/support/fake_helper_pipe.h"
#include "tests/support/helper_run.h"
#include "tests/support/raw_pipe_client.h"
#include "tests/support/test_pipe_client.h"
#include "tests/support/test_pipe_name.h"
#include "tests/tools/tool_run.h"

namespace hookhelper {
namespace {

// Far above any wait for a turn here, so that a question that fails has given
// up before its deadline.
constexpr DWORD busyWaitMs = 20000;
constexpr int questionsEach = 25;

struct Question {
    std::wstring specification;
    HWND window;
};

TEST(SharedClient, ThreadsAndProcessesAskingAtOnceAreEachAnswered) {
    WindowFarm farm({{.name = "main", .title = L"Main", .clientWidth = 800, .clientHeight = 600},
                     {.name = "other", .title = L"Other", .clientWidth = 300, .clientHeight = 200}});
    HelperRun helper;
    helper.start({std::to_wstring(GetCurrentProcessId())});
    ASSERT_TRUE(helper.waitUntilServing());
    const std::vector<Question> questions = {{L"800,600,Main", farm.window("main")},
                                             {L"300,200,Other", farm.window("other")}};

    std::vector<std::wstring> arguments = {testHelperPipeName, std::to_wstring(helper.processId()),
                                           std::to_wstring(busyWaitMs), std::to_wstring(questionsEach),
                                           std::to_wstring(farm.processId())};
    for (const Question& question : questions) {
        arguments.push_back(question.specification + L"=" + std::to_wstring(replyValueOf(question.window)));
    }
    std::vector<std::unique_ptr<ToolRun>> processes;
    for (int index = 0; index < 2; ++index) processes.push_back(std::make_unique<ToolRun>(L"ask_many.exe", arguments));

    HelperQueryOptions options;
    options.pipeName = testHelperPipeName;
    options.helperProcessId = helper.processId();
    options.busyWaitMs = busyWaitMs;
    std::mutex failuresLock;
    std::vector<std::string> failures;
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&, thread] {
            for (int index = 0; index < questionsEach; ++index) {
                const Question& question = questions[static_cast<size_t>(index + thread) % questions.size()];
                const ULONGLONG start = GetTickCount64();
                const ClosestWindowAnswer answer = askClosestWindow(farm.processId(), question.specification, options);
                if (answer.answered() && answer.window == question.window) {
                    ++answered;
                    continue;
                }
                const std::lock_guard<std::mutex> lock(failuresLock);
                failures.push_back("thread " + std::to_string(thread) + ", question " + std::to_string(index) + ": " +
                                   describe(answer.error) + " (" + std::to_string(answer.systemError) + ") after " +
                                   std::to_string(GetTickCount64() - start) + " ms");
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::string& failure : failures) ADD_FAILURE() << failure;
    EXPECT_EQ(answered.load(), 4 * questionsEach);
    for (const std::unique_ptr<ToolRun>& process : processes) {
        const ToolOutcome outcome = process->finish(120000);
        EXPECT_EQ(outcome.exitCode, 0u) << outcome.out << outcome.err;
    }
}

// The longest title a window can match by, and the longest request the
// helper takes, as the real helper answers them; one code unit more is what
// the client refuses.
TEST(SharedClient, RefusesOnlyWhatTheHelperCannotAnswer) {
    const std::wstring longest(windowTitleLimitUnits, L'T');
    WindowFarm farm({{.name = "main", .title = L"Main", .clientWidth = 800, .clientHeight = 600},
                     {.name = "longest", .title = longest, .clientWidth = 300, .clientHeight = 200},
                     {.name = "longer", .title = longest + L"U", .clientWidth = 640, .clientHeight = 480}});
    HelperRun helper;
    helper.start({std::to_wstring(GetCurrentProcessId())});
    ASSERT_TRUE(helper.waitUntilServing());
    HelperQueryOptions options;
    options.pipeName = testHelperPipeName;

    // A window's title is compared in its first 99 code units: the longest one matches ...
    const ClosestWindowAnswer found = askClosestWindow(farm.processId(), L"300,200," + longest, options);
    EXPECT_EQ(found.error, PipeClientError::None) << describe(found.error);
    EXPECT_EQ(found.window, farm.window("longest"));
    // ... and a title of 100 matches no window, not even the one whose whole title it is
    // ("longer"): the helper takes the window of the size asked for (800 x 600) instead. The client
    // refuses to ask it.
    EXPECT_EQ(askClosestWindow(farm.processId(), L"640,480," + longest + L"U", options).error,
              PipeClientError::TitleTooLong);
    const std::u16string longer = closestWindowRequest(farm.processId(), u"800,600," + std::u16string(99, u'T') + u"U");
    const std::u16string longestRequest =
        longer + u"," + std::u16string(requestTextLimitUnits - longer.size() - 1, u'x');
    ASSERT_EQ(longestRequest.size(), requestTextLimitUnits);
    {
        PipeClient client(testHelperPipeName);
        int32_t value = 0;
        ASSERT_TRUE(client.request(longer, value)) << describe(client.error());
        EXPECT_EQ(value, replyValueOf(farm.window("main")));

        // The longest request is answered (the rest of the line is ignored) ...
        ASSERT_TRUE(client.request(longestRequest, value)) << describe(client.error());
        EXPECT_EQ(value, replyValueOf(farm.window("main")));
        // ... one code unit more the client refuses and keeps the connection ...
        EXPECT_FALSE(client.request(longestRequest + u"x", value));
        EXPECT_EQ(client.error(), PipeClientError::RequestTooLong);
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(client.request(longer, value)) << describe(client.error());
        EXPECT_EQ(client.error(), PipeClientError::None);
    }
    // ... and the helper drops unanswered.
    const UniqueHandle raw = openClient(testHelperPipeName);
    ASSERT_TRUE(raw);
    const std::wstring overLimit(longestRequest.begin(), longestRequest.end());
    const std::wstring message = overLimit + L"x" + std::wstring(1, L'\0');
    EXPECT_EQ(writeMessage(raw.get(), message.data(), static_cast<DWORD>(message.size() * 2)).error, 0u);
    EXPECT_TRUE(isDisconnect(readMessage(raw.get()).error)) << "the helper drops a message over 8192 bytes";
}

// A question that cannot be asked as given never reaches the pipe.
TEST(SharedClient, RefusedQuestionsAreNotSent) {
    const struct {
        std::wstring specification;
        PipeClientError error;
    } cases[] = {
        {L"800,600,Report draft", PipeClientError::SpecificationHoldsSpace},
        {L"800,600," + std::wstring(100, L'T'), PipeClientError::TitleTooLong},
        {L"800,600,|" + std::wstring(4100, L'T'), PipeClientError::RequestTooLong},
    };
    FakeHelperPipe server;
    HelperQueryOptions options;
    options.pipeName = testHelperPipeName;
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.error));
        const ClosestWindowAnswer answer = askClosestWindow(1234, c.specification, options);
        EXPECT_EQ(answer.error, c.error) << describe(answer.error);
        EXPECT_EQ(answer.window, nullptr);
    }
    EXPECT_FALSE(server.clientConnected()) << "a refused question must not reach the pipe";
}

}  // namespace
}  // namespace hookhelper

// The one message pump, on a window of the test's own thread and its real
// message queue.
#include "platform/message_pump.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tests/platform/recording_window.h"

namespace hookhelper {
namespace {

// A round takes messages up to the first WM_QUIT, which it takes and reports,
// and leaves the rest queued. PostQuitMessage's quit comes only once the
// queue holds nothing else; a posted WM_QUIT takes its place in the queue.
TEST(MessagePump, DispatchesUpToTheFirstQuitAndReportsIt) {
    enum class Quit { None, Posted, PostQuitMessage };
    struct Case {
        const char* what;
        Quit quit;  // between the two posted messages
        std::vector<UINT> dispatched;
        std::optional<int> reported;
        std::vector<UINT> left;
    };
    const Case cases[] = {
        {"messages only", Quit::None, {WM_APP + 1, WM_APP + 2}, std::nullopt, {}},
        {"WM_QUIT posted between", Quit::Posted, {WM_APP + 1}, 7, {WM_APP + 2}},
        {"PostQuitMessage between", Quit::PostQuitMessage, {WM_APP + 1, WM_APP + 2}, 7, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingWindow window;
        ASSERT_NE(window.handle(), nullptr);
        PostMessageW(window.handle(), WM_APP + 1, 0, 0);
        if (c.quit == Quit::Posted) PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 7, 0);
        if (c.quit == Quit::PostQuitMessage) PostQuitMessage(7);
        PostMessageW(window.handle(), WM_APP + 2, 0, 0);
        EXPECT_EQ(dispatchQueuedMessages(), c.reported);
        EXPECT_EQ(window.messages(), c.dispatched);
        EXPECT_EQ(takeLeftMessages(), c.left);
    }
}

TEST(MessagePump, AnEmptyQueueReportsNothing) {
    static_cast<void>(takeLeftMessages());
    EXPECT_EQ(dispatchQueuedMessages(), std::nullopt);
}

}  // namespace
}  // namespace hookhelper

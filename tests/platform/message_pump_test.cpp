// The one message pump, on a window of the test's own thread and its real
// message queue.
#include "platform/message_pump.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/recording_window.h"

namespace hookhelper {
namespace {

// A round empties the queue: a WM_QUIT, posted into the queue or set by
// PostQuitMessage (which comes once the queue holds nothing else), is taken
// like any other message and keeps the round from nothing behind it.
TEST(MessagePump, DispatchesEveryQueuedMessageAndTakesAQuitWithoutStopping) {
    enum class Quit { None, Posted, PostQuitMessage };
    struct Case {
        const char* what;
        Quit quit;  // between the two posted messages
    };
    const Case cases[] = {
        {"messages only", Quit::None},
        {"WM_QUIT posted between", Quit::Posted},
        {"PostQuitMessage between", Quit::PostQuitMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingWindow window;
        ASSERT_NE(window.handle(), nullptr);
        PostMessageW(window.handle(), WM_APP + 1, 0, 0);
        if (c.quit == Quit::Posted) PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 7, 0);
        if (c.quit == Quit::PostQuitMessage) PostQuitMessage(7);
        PostMessageW(window.handle(), WM_APP + 2, 0, 0);
        dispatchQueuedMessages();
        EXPECT_EQ(window.messages(), (std::vector<UINT>{WM_APP + 1, WM_APP + 2}));
        EXPECT_EQ(takeLeftMessages(), std::vector<UINT>{}) << "the quit is taken too";
    }
}

}  // namespace
}  // namespace hookhelper

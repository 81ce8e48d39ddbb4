// The pump that keeps the hook thread's messages moving during a search, on a
// window of the test's own thread and its real message queue.
#include "request/hook_thread_pump.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/thread_dpi_awareness.h"
#include "tests/platform/recording_window.h"

namespace hookhelper {
namespace {

// Waits until the pump's interval has passed, so that its next look dispatches.
void waitForTheInterval() { std::this_thread::sleep_for(HookThreadPump::interval + std::chrono::milliseconds(10)); }

// A pump whose interval has passed, so that its next look dispatches.
void pumpOnceDue() {
    HookThreadPump pump;
    waitForTheInterval();
    pump.betweenWindows();
}

TEST(HookThreadPump, DispatchesWhatIsQueuedOnceTheIntervalHasPassed) {
    RecordingWindow window;
    ASSERT_NE(window.handle(), nullptr);
    HookThreadPump pump;
    PostMessageW(window.handle(), WM_APP + 1, 0, 0);
    pump.betweenWindows();
    EXPECT_EQ(window.messages(), std::vector<UINT>{}) << "nothing before the interval has passed";
    PostMessageW(window.handle(), WM_APP + 2, 0, 0);
    waitForTheInterval();
    pump.betweenWindows();
    EXPECT_EQ(window.messages(), (std::vector<UINT>{WM_APP + 1, WM_APP + 2}));
    EXPECT_EQ(takeLeftMessages(), std::vector<UINT>{});
}

// A WM_QUIT is not the search's to take: the round ends there, and the quit
// stays queued with its exit code for the serving loop, behind whatever the
// round left.
TEST(HookThreadPump, LeavesWmQuitForTheServingLoop) {
    struct Case {
        const char* what;
        bool quitAsPostedMessage;  // PostThreadMessageW(WM_QUIT) ahead of WM_APP + 2; else PostQuitMessage
        std::vector<UINT> dispatched;
        std::vector<UINT> left;
    };
    const Case cases[] = {
        // PostQuitMessage's quit comes after every posted message.
        {"PostQuitMessage", false, {WM_APP + 1, WM_APP + 2}, {WM_QUIT + 7}},
        {"WM_QUIT posted ahead of a message", true, {WM_APP + 1}, {WM_APP + 2, WM_QUIT + 7}},
    };
    for (const Case& c : cases) {
        RecordingWindow window;
        ASSERT_NE(window.handle(), nullptr);
        PostMessageW(window.handle(), WM_APP + 1, 0, 0);
        if (c.quitAsPostedMessage) {
            PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 7, 0);
        } else {
            PostQuitMessage(7);
        }
        PostMessageW(window.handle(), WM_APP + 2, 0, 0);
        pumpOnceDue();
        EXPECT_EQ(window.messages(), c.dispatched) << c.what;
        EXPECT_EQ(takeLeftMessages(), c.left) << c.what;
    }
}

// The search reads windows DPI-unaware; the hook library's windows get their
// messages under the awareness the thread had before the search (here the
// per-monitor awareness that a hook library may have given it), and the
// search goes on unaware after them.
TEST(HookThreadPump, DispatchesUnderTheThreadsEarlierDpiAwareness) {
    std::thread([] {
        ASSERT_NE(SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE), nullptr);
        RecordingWindow window;
        ASSERT_NE(window.handle(), nullptr);
        {
            const ThreadDpiAwarenessScope unaware(DPI_AWARENESS_CONTEXT_UNAWARE);
            HookThreadPump pump(unaware.earlier());
            PostMessageW(window.handle(), WM_APP + 1, 0, 0);
            waitForTheInterval();
            pump.betweenWindows();
            EXPECT_EQ(window.dispatched(),
                      (std::vector<DispatchedMessage>{{WM_APP + 1, DPI_AWARENESS_PER_MONITOR_AWARE}}));
            EXPECT_EQ(threadDpiAwareness(), DPI_AWARENESS_UNAWARE) << "the search goes on unaware";
        }
        EXPECT_EQ(threadDpiAwareness(), DPI_AWARENESS_PER_MONITOR_AWARE) << "after the search";
    }).join();
}

}  // namespace
}  // namespace hookhelper

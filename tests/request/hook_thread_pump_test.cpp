// The pump that keeps the hook thread's messages moving during a search, on a
// window of the test's own thread and its real message queue.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "request/hook_thread_pump.h"

namespace {

// The WM_APP messages that reached the recording window, in order.
std::vector<UINT> dispatched;

LRESULT CALLBACK recordMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= WM_APP) dispatched.push_back(message);
    return DefWindowProcW(window, message, wParam, lParam);
}

// A hidden window of this thread that records what is dispatched to it.
class RecordingWindow {
public:
    RecordingWindow() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = recordMessage;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"HookThreadPumpTestWindow";
        RegisterClassW(&windowClass);
        handle = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                 nullptr, windowClass.hInstance, nullptr);
        dispatched.clear();
    }
    ~RecordingWindow() { DestroyWindow(handle); }
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;

    HWND handle = nullptr;
};

// What is still queued for this thread, taken out: WM_APP messages and WM_QUIT
// (with its exit code added to it), in the order the queue gives them.
std::vector<UINT> takeLeftMessages() {
    std::vector<UINT> left;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) left.push_back(WM_QUIT + static_cast<UINT>(message.wParam));
        if (message.message >= WM_APP) left.push_back(message.message);
    }
    return left;
}

// A pump whose interval has passed, so that its next look dispatches.
void pumpOnceDue() {
    HookThreadPump pump;
    std::this_thread::sleep_for(HookThreadPump::interval + std::chrono::milliseconds(10));
    pump.betweenWindows();
}

TEST(HookThreadPump, DispatchesWhatIsQueuedOnceTheIntervalHasPassed) {
    RecordingWindow window;
    ASSERT_NE(window.handle, nullptr);
    PostMessageW(window.handle, WM_APP + 1, 0, 0);
    PostMessageW(window.handle, WM_APP + 2, 0, 0);
    pumpOnceDue();
    EXPECT_EQ(dispatched, (std::vector<UINT>{WM_APP + 1, WM_APP + 2}));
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
        ASSERT_NE(window.handle, nullptr);
        PostMessageW(window.handle, WM_APP + 1, 0, 0);
        if (c.quitAsPostedMessage) {
            PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 7, 0);
        } else {
            PostQuitMessage(7);
        }
        PostMessageW(window.handle, WM_APP + 2, 0, 0);
        pumpOnceDue();
        EXPECT_EQ(dispatched, c.dispatched) << c.what;
        EXPECT_EQ(takeLeftMessages(), c.left) << c.what;
    }
}

}  // namespace

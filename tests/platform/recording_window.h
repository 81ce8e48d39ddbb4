#pragma once
// A hidden window of the test's own thread that records what reaches it, for
// tests of what takes the thread's messages.

#include <windows.h>

#include <vector>

namespace hookhelper {

// What one WM_APP message found when it was dispatched.
struct DispatchedMessage {
    UINT message = 0;
    DPI_AWARENESS threadAwareness = DPI_AWARENESS_INVALID;  // the dispatching thread's, at that moment

    bool operator==(const DispatchedMessage&) const = default;
};

class RecordingWindow {
public:
    RecordingWindow();
    ~RecordingWindow();
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;

    [[nodiscard]] HWND handle() const noexcept { return handle_; }
    // The WM_APP messages dispatched to the window so far, in order.
    [[nodiscard]] std::vector<UINT> messages() const;
    [[nodiscard]] const std::vector<DispatchedMessage>& dispatched() const noexcept;

private:
    HWND handle_ = nullptr;
};

// The DPI awareness of the calling thread right now.
[[nodiscard]] DPI_AWARENESS threadDpiAwareness();

// What is still queued for this thread, taken out: WM_APP messages and WM_QUIT
// (with its exit code added to it), in the order the queue gives them.
[[nodiscard]] std::vector<UINT> takeLeftMessages();

}  // namespace hookhelper

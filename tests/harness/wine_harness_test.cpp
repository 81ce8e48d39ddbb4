// These checks fail on anything but a real Win32 implementation: a window
// manager that sizes windows, and a pipe that keeps message boundaries.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/unique_handle.h"

namespace hookhelper {

namespace {

// Works back from a wanted client area of 321 x 123: AdjustWindowRect grows it by borders and
// caption, and the window made at that outer size must report the original numbers.
TEST(WineHarness, WindowHasTheClientSizeItWasMadeWith) {
    RECT frame{0, 0, 321, 123};
    const DWORD style = WS_OVERLAPPEDWINDOW;
    ASSERT_TRUE(AdjustWindowRect(&frame, style, FALSE));
    // The adjusted left and top are negative, so the outer size is the difference of the edges.
    HWND window = CreateWindowExW(0, L"STATIC", L"harness", style, 10, 10, frame.right - frame.left,
                                  frame.bottom - frame.top, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr) << GetLastError();
    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right - client.left, 321);
    EXPECT_EQ(client.bottom - client.top, 123);
    wchar_t title[32] = {};
    // The returned length leaves out the terminating null.
    EXPECT_EQ(GetWindowTextW(window, title, 32), 7);
    EXPECT_STREQ(title, L"harness");
    DestroyWindow(window);
}

TEST(WineHarness, MessagePipeDeliversWholeMessages) {
    const std::wstring name = L"\\\\.\\pipe\\hookhelper-harness-" + std::to_wstring(GetCurrentProcessId());
    // One thread plays both ends: the client can open the new instance without a ConnectNamedPipe
    // call, and the 8192-byte buffers hold both messages until they are read.
    UniqueHandle server = adoptHandle(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX,
                                                       PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                                       1, 8192, 8192, 5000, nullptr));
    ASSERT_TRUE(server) << GetLastError();
    UniqueHandle client = adoptHandle(
        CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(client) << GetLastError();

    const char first[] = "first message";
    const char second[] = "second";
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(client.get(), first, sizeof first, &written, nullptr));
    ASSERT_TRUE(WriteFile(client.get(), second, sizeof second, &written, nullptr));

    char buffer[64] = {};
    DWORD read = 0;
    // Both messages, 14 and 7 bytes with their nulls, are already queued and would fit the 64
    // bytes together, so a byte stream could return 21 here.
    ASSERT_TRUE(ReadFile(server.get(), buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(read, sizeof first) << "one read takes exactly one message";
    EXPECT_STREQ(buffer, first);
    ASSERT_TRUE(ReadFile(server.get(), buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(read, sizeof second);
    // The null sent with the second message hides the first one's tail, still in the buffer.
    EXPECT_STREQ(buffer, second);
}

}  // namespace

}  // namespace hookhelper

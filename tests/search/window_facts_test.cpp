/*
 * Checks two facts read from live windows, the nesting depth and the path of the owning process. A
 * WindowFarm creates the windows from a list, and the tests look them up by name.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/utf16.h"
#include "search/nesting_depth.h"
#include "search/process_path.h"
#include "tests/fixtures/window_farm_client.h"

namespace {

TEST(NestingDepth, ThreeNestedWindowsOnTheDesktop) {
    WindowFarm farm({
        {.name = "outer", .clientWidth = 600, .clientHeight = 500},
        {.name = "middle", .parent = "outer", .clientWidth = 400, .clientHeight = 300},
        {.name = "inner", .parent = "middle", .clientWidth = 100, .clientHeight = 100},
    });
    EXPECT_EQ(getNestingDepth(farm.window("outer")), 0);
    EXPECT_EQ(getNestingDepth(farm.window("middle")), 1);
    EXPECT_EQ(getNestingDepth(farm.window("inner")), 2);
}

TEST(ProcessPath, FarmProcessAndItsVpnuiCopy) {
    // Running the same window under two program names shows that the path follows the process that
    // owns the window.
    for (const wchar_t* program : {L"window_farm.exe", L"vpnui.exe"}) {
        WindowFarm farm({{.name = "w"}}, program);
        std::u16string path = getWindowProcessPath(farm.window("w"));
        EXPECT_EQ(std::wstring(asWide(path)), programDirectory() + L"\\" + program);
    }
}

}  // namespace

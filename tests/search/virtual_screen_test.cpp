// The desktop test that the nesting depth and the window selection share.
#include <windows.h>

#include <gtest/gtest.h>

#include "search/virtual_screen.h"

namespace hookhelper {
namespace {

// RECT is a plain C struct without a comparison. The tests wrap the result in EXPECT_TRUE because
// EXPECT_EQ would look for this operator from inside gtest, where a RECT argument leads only to
// the global namespace.
bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(VirtualScreen, IsTheScreenOfEveryMonitor) {
    const RECT screen = virtualScreenRect();
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    // The metrics give an origin and a size, so right and bottom are sums; the origin is negative
    // when a monitor lies left of or above the primary one. The extra parentheses keep the commas
    // in the braces from splitting the macro argument.
    EXPECT_TRUE(screen == (RECT{left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                                top + GetSystemMetrics(SM_CYVIRTUALSCREEN)}));
    if (GetSystemMetrics(SM_CMONITORS) == 1) {
        RECT desktop{};
        GetWindowRect(GetDesktopWindow(), &desktop);
        EXPECT_TRUE(screen == desktop) << "one monitor: the desktop window covers the whole screen";
    }
}

TEST(VirtualScreen, RectangleIsOnTheDesktopWhenItOverlapsTheScreen) {
    const RECT s = virtualScreenRect();
    struct Case {
        const char* what;
        RECT rect;
        bool onDesktop;
    };
    // Built from the real screen's edges, so the cases hold for any monitor layout. Right and
    // bottom are exclusive: a rectangle starting at s.right shares no column with the screen, one
    // starting at s.right - 1 shares one.
    const Case cases[] = {
        {"inside", {s.left + 10, s.top + 10, s.left + 110, s.top + 110}, true},
        {"covers the screen", {s.left - 10, s.top - 10, s.right + 10, s.bottom + 10}, true},
        // The overlap starts at the screen's left edge; its right edge is what shows it.
        {"partly left of the screen", {s.left - 50, s.top + 10, s.left + 50, s.top + 110}, true},
        {"one column on at the right", {s.right - 1, s.top + 10, s.right + 99, s.top + 110}, true},
        {"touching the right border", {s.right, s.top + 10, s.right + 100, s.top + 110}, false},
        {"touching the left border", {s.left - 100, s.top + 10, s.left, s.top + 110}, false},
        {"touching the bottom border", {s.left + 10, s.bottom, s.left + 110, s.bottom + 100}, false},
        {"wholly outside", {s.right + 4000, s.top + 10, s.right + 4100, s.top + 110}, false},
        {"empty, inside", {s.left + 10, s.top + 10, s.left + 10, s.top + 110}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(isOnDesktop(c.rect, s), c.onDesktop) << c.what;
}

TEST(VirtualScreen, ScreenGivenIsTheOneTested) {
    // A fixed screen whose x range ends before 0, so the results do not depend on the monitors of
    // the machine running the test.
    const RECT screen{-1920, 0, 0, 1080};  // a monitor left of the primary one
    EXPECT_TRUE(isOnDesktop({-100, 10, -50, 60}, screen));
    EXPECT_FALSE(isOnDesktop({10, 10, 110, 110}, screen)) << "right of the screen given";
}

}  // namespace
}  // namespace hookhelper

// The helper takes the windows of the watched process on any monitor, and on
// none but the monitors, in the view of its searching thread: DPI-unaware.
//
// Run by tests/support/run_on_two_monitors.sh, under Wine's X11 driver on two
// monitors side by side (1024x768 at 0,0, the primary one, and 800x600 at
// 1024,0) at 144 dpi. The desktop window covers the primary monitor alone, so
// a search that tested windows against it would pass over every window of
// the second monitor. A window farm that is per-monitor aware makes, in its
// physical pixels:
//   large  480x320, wholly on the second monitor; under Wine 8 right of
//          1216, the right edge of the virtual screen as a DPI-unaware thread
//          sees it (1824 scaled by 96/144), so that a search that took the
//          window's physical rectangle against the scaled screen would pass
//          over it too
//   small  320x213, wholly on the second monitor, of the same title
//   off    480x320, wholly right of every monitor, off the virtual screen
// A DPI-unaware thread sees the client areas scaled by 96/144 (MulDiv(480,
// 96, 144) and so on): large as 320x213, small as 213x142. Asked for
// "320,213,Second", the helper must choose large; one that compared physical
// pixels would choose small. Asked for off by its title and sizes, it must
// pass it over and answer the closest window of the others, large.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures/window_farm_client.h"
#include "platform/thread_dpi_awareness.h"
#include "tests/support/assumption.h"
#include "tests/support/helper_run.h"
#include "tests/support/test_pipe_client.h"
#include "tests/support/test_pipe_name.h"

namespace hookhelper {
namespace {

constexpr UINT displayDpi = 144;
const DPI_AWARENESS_CONTEXT aware = DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE;
const DPI_AWARENESS_CONTEXT unaware = DPI_AWARENESS_CONTEXT_UNAWARE;

struct Monitor {
    RECT rect;
    bool primary;
};

BOOL CALLBACK addMonitor(HMONITOR monitor, HDC, RECT* rect, LPARAM monitors) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    reinterpret_cast<std::vector<Monitor>*>(monitors)->push_back({*rect, (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
    return TRUE;
}

// The monitors as a thread of the given awareness reads them, primary first.
std::vector<Monitor> monitorsAs(DPI_AWARENESS_CONTEXT awareness) {
    const ThreadDpiAwarenessScope scope(awareness);
    std::vector<Monitor> monitors;
    EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&monitors));
    std::partition(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; });
    return monitors;
}

bool overlap(const RECT& a, const RECT& b) {
    RECT common{};
    return IntersectRect(&common, &a, &b) != FALSE;
}

bool anyTwoOverlap(const std::vector<Monitor>& monitors) {
    for (size_t i = 0; i < monitors.size(); ++i) {
        for (size_t j = i + 1; j < monitors.size(); ++j) {
            if (overlap(monitors[i].rect, monitors[j].rect)) return true;
        }
    }
    return false;
}

bool contains(const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The smallest rectangle around every monitor.
RECT aroundAll(const std::vector<Monitor>& monitors) {
    RECT around = monitors.front().rect;
    for (const Monitor& monitor : monitors) UnionRect(&around, &around, &monitor.rect);
    return around;
}

RECT windowRectAs(HWND window, DPI_AWARENESS_CONTEXT awareness) {
    const ThreadDpiAwarenessScope scope(awareness);
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

SIZE clientSizeAs(HWND window, DPI_AWARENESS_CONTEXT awareness) {
    const ThreadDpiAwarenessScope scope(awareness);
    RECT client{};
    GetClientRect(window, &client);
    return {client.right - client.left, client.bottom - client.top};
}

// A physical length as a DPI-unaware thread sees it on this display.
LONG unawareLength(int physical) { return MulDiv(physical, USER_DEFAULT_SCREEN_DPI, displayDpi); }

bool operator==(const SIZE& a, const SIZE& b) { return a.cx == b.cx && a.cy == b.cy; }

std::string rectText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// The display's dpi. Asked from an aware thread: an unaware one is told 96.
UINT displayDpiOfSystem() {
    const ThreadDpiAwarenessScope scope(aware);
    return GetDpiForSystem();
}

TEST(TwoMonitorSearch, TakesWindowsOnEveryMonitorAndNowhereElseAsAnUnawareThreadSeesThem) {
    const std::vector<Monitor> monitors = monitorsAs(aware);
    // Wine 8 reports 0,0-1024,768 and 1024,0-1824,600 here, as the X server
    // has them. Wine 10 was seen to report one monitor over the whole screen
    // here, and elsewhere the second monitor at 0,0, over the first.
    SKIP_UNLESS_ASSUMED(monitors.size() >= 2, "two monitors (Wine 10 reports one over the whole screen where "
                                              "tests/support/run_on_two_monitors.sh gives Wine 8 two)");
    SKIP_UNLESS_ASSUMED(!anyTwoOverlap(monitors),
                        "monitors that do not overlap (Wine 10 reports the second monitor at 0,0, over the first)");
    SKIP_UNLESS_ASSUMED(displayDpiOfSystem() == displayDpi,
                        "a display at 144 dpi (tests/support/run_on_two_monitors.sh gives one under Wine)");
    ASSERT_TRUE(monitors.front().primary);
    const RECT primary = monitors[0].rect;
    const RECT second = monitors[1].rect;
    const RECT everyMonitor = aroundAll(monitors);
    SKIP_UNLESS_ASSUMED(second.left >= primary.right && second.right - second.left >= 540 &&
                            second.bottom - second.top >= 580,
                        "a second monitor right of the primary one, of at least 540x580 pixels");

    WindowFarm farm({{.name = "large", .title = L"Second", .clientWidth = 480, .clientHeight = 320,
                      .x = second.right - 520, .y = second.top + 40},
                     {.name = "small", .title = L"Second", .clientWidth = 320, .clientHeight = 213,
                      .x = second.left + 16, .y = second.top + 300},
                     {.name = "off", .title = L"Off", .clientWidth = 480, .clientHeight = 320,
                      .x = everyMonitor.right + 100, .y = second.top + 40},
                     // Below the second, smaller monitor, right of the primary one: inside the
                     // rectangle around every monitor, on none of them.
                     // Its title alone would make it the answer to a question of that title.
                     {.name = "corner", .title = L"Corner", .clientWidth = 300, .clientHeight = 80,
                      .x = second.left + 20, .y = second.bottom + 4}},
                    L"window_farm.exe", {.perMonitorAware = true});

    // The scene itself, as this test reads it.
    SKIP_UNLESS_ASSUMED(GetDpiForWindow(farm.window("large")) == displayDpi, "the second monitor at 144 dpi too");
    for (const char* name : {"large", "small"}) {
        const RECT rect = windowRectAs(farm.window(name), aware);
        ASSERT_TRUE(contains(second, rect) && !overlap(primary, rect))
            << name << " at " << rectText(rect) << " is not wholly on the second monitor " << rectText(second);
    }
    const RECT off = windowRectAs(farm.window("off"), aware);
    ASSERT_EQ(MonitorFromRect(&off, MONITOR_DEFAULTTONULL), nullptr)
        << "off at " << rectText(off) << " lies on a monitor";
    const RECT corner = windowRectAs(farm.window("corner"), aware);
    SKIP_UNLESS_ASSUMED(overlap(everyMonitor, corner) && corner.bottom <= everyMonitor.bottom,
                        "room below the second monitor, inside the rectangle around every monitor");
    ASSERT_EQ(MonitorFromRect(&corner, MONITOR_DEFAULTTONULL), nullptr)
        << "corner at " << rectText(corner) << " lies on a monitor";
    const SIZE unawareLarge = clientSizeAs(farm.window("large"), unaware);
    ASSERT_TRUE(unawareLarge == (SIZE{unawareLength(480), unawareLength(320)}));
    ASSERT_TRUE(clientSizeAs(farm.window("small"), unaware) == (SIZE{unawareLength(320), unawareLength(213)}));
    {
        // What the helper's searching thread sees: large on the second monitor's view.
        const ThreadDpiAwarenessScope scope(unaware);
        const HMONITOR monitor = MonitorFromWindow(farm.window("large"), MONITOR_DEFAULTTONULL);
        MONITORINFO info{};
    info.cbSize = sizeof info;
        ASSERT_TRUE(monitor && GetMonitorInfoW(monitor, &info));
        EXPECT_FALSE(info.dwFlags & MONITORINFOF_PRIMARY);
        const RECT rect = windowRectAs(farm.window("large"), unaware);
        ASSERT_TRUE(contains(info.rcMonitor, rect))
            << "unaware: large at " << rectText(rect) << ", its monitor " << rectText(info.rcMonitor);
    }

    HelperRun run;
    run.start({std::to_wstring(farm.processId())});
    ASSERT_TRUE(run.waitUntilServing());
    const HelperQueryOptions options{.helperProcessId = run.processId(), .pipeName = testHelperPipeName};
    const std::wstring unawareSize = std::to_wstring(unawareLarge.cx) + L"," + std::to_wstring(unawareLarge.cy);
    struct Case {
        const char* what;
        std::wstring request;
        const char* expected;
    };
    const Case cases[] = {
        {"a window wholly on the second monitor, by the sizes an unaware thread sees", unawareSize + L",Second",
         "large"},
        {"a window of the title and sizes asked for, wholly right of every monitor", unawareSize + L",Off", "large"},
        {"a window of the title and sizes asked for, inside the virtual screen but on no monitor",
         unawareSize + L",Corner", "large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ClosestWindowAnswer answer = askClosestWindow(farm.processId(), c.request, options);
        ASSERT_TRUE(answer.answered()) << describe(answer.error);
        EXPECT_EQ(answer.window, farm.window(c.expected));
    }
    run.kill();
}

}  // namespace
}  // namespace hookhelper

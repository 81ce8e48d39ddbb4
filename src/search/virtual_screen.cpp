#include "search/virtual_screen.h"

namespace hookhelper {

RECT virtualScreenRect() noexcept {
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return {left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN), top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

bool isOnDesktop(const RECT& rect, const RECT& screen) noexcept {
    RECT intersection{};
    IntersectRect(&intersection, &rect, &screen);
    return intersection.left != 0 || intersection.right != 0;
}

bool liesOnAMonitor(const RECT& rect) noexcept {
    return MonitorFromRect(&rect, MONITOR_DEFAULTTONULL) != nullptr;
}

}  // namespace hookhelper

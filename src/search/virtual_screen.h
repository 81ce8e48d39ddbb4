#pragma once
// Whether a window rectangle lies on the desktop. The desktop here is every
// monitor: the virtual screen, and within it a monitor's part, not the desktop
// window's rectangle, which the system keeps equal to the primary monitor alone.

#include <windows.h>

namespace hookhelper {

// The rectangle of the virtual screen, in screen coordinates. Four system
// metrics calls: cheap on Windows, but a trip to the display driver each under
// Wine, so a search reads it once and passes it on.
[[nodiscard]] RECT virtualScreenRect() noexcept;

// Intersects `rect` with `screen` and passes when the intersection's left or
// right edge is nonzero: IntersectRect gives all zeros when the two do not
// overlap, so this passes exactly the rectangles that overlap the screen (a
// rectangle that only touches its border does not).
[[nodiscard]] bool isOnDesktop(const RECT& rect, const RECT& screen) noexcept;

// Whether some monitor shows part of `rect` (in the calling thread's
// coordinates). The virtual screen is the rectangle around every monitor: with
// monitors of different sizes or offsets, parts of it lie on none, and a
// window there is seen on no screen.
[[nodiscard]] bool liesOnAMonitor(const RECT& rect) noexcept;

}  // namespace hookhelper

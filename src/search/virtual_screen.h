#pragma once
// Whether a window rectangle lies on the desktop. The desktop here is the whole
// virtual screen (every monitor), not the desktop window's rectangle, which the
// system keeps equal to the primary monitor alone.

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

}  // namespace hookhelper

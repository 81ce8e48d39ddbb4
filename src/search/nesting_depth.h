#pragma once
// How deeply a window sits inside windows that contain it.

#include <windows.h>

#include <cstdint>

namespace hookhelper {

// The number of steps climbed from `window` up its chain of parents (GetParent:
// the parent of a child, the owner of an owned pop-up). A step is taken while
// the window being left is not a dialog box ("#32770") and its class name does
// not begin with "bosa_sdm", the parent's client area is at least the window's
// (unsigned 32-bit areas), and the parent's window rectangle lies on the
// desktop (overlaps `desktop`, the virtual screen as virtualScreenRect gives
// it). A window destroyed during the climb ends it with the depth reached.
// Raises std::bad_alloc when the facts of the climb cannot be kept.
[[nodiscard]] int32_t getNestingDepth(HWND window, const RECT& desktop);

}  // namespace hookhelper

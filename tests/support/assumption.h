#pragma once
// Some scenes rest on behaviour that Microsoft's documents do not promise and
// that only Wine has been seen to show (how large a window may be, in which
// order a thread's windows are listed). Such a test checks its assumption
// before it checks the product; where the system behaves otherwise the test
// is skipped with the assumption named, which is a different thing from a
// fault of the product.

#include <gtest/gtest.h>

namespace hookhelper {

#define HOOKHELPER_ASSUMPTION_FAILED "assumption not met on this system, not a fault of the product: "

// Skips the running test, from its body, unless `condition` holds.
// (The empty branch keeps an `else` after the macro from binding to its `if`.)
#define SKIP_UNLESS_ASSUMED(condition, assumption) \
    if (condition) {                               \
    } else                                         \
        GTEST_SKIP() << HOOKHELPER_ASSUMPTION_FAILED << assumption

}  // namespace hookhelper

#pragma once
// How a GoogleTest program of the tests ends: a program whose cases passed
// but for some that skipped exits with 77, CTest's skip code of these tests
// (cmake/testing.cmake), so that a skip is never reported as passed.

namespace hookhelper {

inline constexpr int skippedExitCode = 77;

// The exit code for RUN_ALL_TESTS()'s `result`: 77 when cases skipped and
// none failed, after lines naming each skipped case with its reason (the
// reason CTest's summary lacks); `result` otherwise.
[[nodiscard]] int googleTestExitCode(int result);

}  // namespace hookhelper

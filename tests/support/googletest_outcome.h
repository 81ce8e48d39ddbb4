#pragma once
// How a GoogleTest program of the tests ends: a program whose every case
// skipped exits with 77, CTest's skip code of these tests
// (cmake/testing.cmake), so that a skip is never reported as passed; one
// whose other cases passed passes, and names each skipped case with its reason
// ("SKIPPED: Suite.Case: reason"), which ./dev test's summary lists.

namespace hookhelper {

inline constexpr int skippedExitCode = 77;

// The exit code for RUN_ALL_TESTS()'s `result`: 77 when every case skipped;
// `result` otherwise. Whenever cases skipped and none failed, first lines
// naming each skipped case with its reason (the reason CTest's summary lacks).
[[nodiscard]] int googleTestExitCode(int result);

}  // namespace hookhelper

#pragma once
// The pipe the tests' build of the helper serves (hookhelper_x64_test.exe, the
// shipped helper's library with the entry point in test_helper_main.cpp): a
// name of its own, so that tests never meet the helper of a real application
// running on the same desktop, and a real application never meets a test's
// helper or fake server.

namespace hookhelper {

inline constexpr wchar_t testHelperPipeName[] = L"\\\\.\\pipe\\vandelhookhelper-test";

}  // namespace hookhelper

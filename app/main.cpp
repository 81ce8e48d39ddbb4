// hookhelper_x64.exe <process id>
//
// Installs the hook library's hooks, answers window queries on the helper's
// pipe for as long as the given process lives, then removes the hooks.
// Exit code 1: not exactly one argument, or the hook library is missing;
// 0 in every other case.
//
// Built a second time for the tests (HOOKHELPER_TEST_BUILD): the same program
// on the tests' own pipe name.
#include "app/helper_life.h"
#include "app/helper_pipe_name.h"
#include "app/test_pipe_name.h"

namespace {

#ifdef HOOKHELPER_TEST_BUILD
constexpr const wchar_t* servedPipeName = testHelperPipeName;
#else
constexpr const wchar_t* servedPipeName = helperPipeName;
#endif

}  // namespace

int wmain(int argc, wchar_t** argv) {
    return runHookHelper(argc, argv, servedPipeName);
}

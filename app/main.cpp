// hookhelper_x64.exe <process id>
//
// Installs the hook library's hooks, answers window queries on the helper's
// pipe for as long as the given process lives, then removes the hooks.
// Exit code 1: not exactly one argument, or the hook library is missing;
// 0 in every other case.
#include "app/helper_life.h"
#include "app/helper_pipe_name.h"

int wmain(int argc, wchar_t** argv) {
    return hookhelper::runHookHelper(argc, argv, helperPipeName);
}

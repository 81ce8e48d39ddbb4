// hookhelper_x64.exe <process id>
//
// Installs the hook library's hooks, answers window queries on the helper's
// pipe for as long as the given process lives, then removes the hooks.
// Exit code 1: not exactly one argument, or the hook library is missing;
// 0 in every other case.
#include "app/helper_life.h"
// The pipe's name is the protocol's: the header that applications compile
// owns it, so the helper and its clients can never disagree.
#include "hookhelper/protocol.h"

int wmain(int argc, wchar_t** argv) {
    return hookhelper::runHookHelper(argc, argv, hookhelper::helperPipeName);
}

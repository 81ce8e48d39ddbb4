#pragma once
// The helper's whole life, from its command line to its exit code.

namespace hookhelper {

// Runs the helper with the command line of wmain: installs the hook library's
// hooks, answers window queries on the pipe `pipeName` (the product serves
// helperPipeName, its tests' build a name of their own) for as long as the
// process named by the one argument lives, then removes the hooks. Returns
// the exit code: 1 when there is not exactly one argument or the hook library
// cannot be loaded (after its message box), 0 in every other case, among them
// an application that started the helper and ended before the helper could
// open it. May run more than once in one process; the hook library stays
// loaded from the first run on.
int runHookHelper(int argc, wchar_t** argv, const wchar_t* pipeName);

}  // namespace hookhelper

// hookhelper_x64_test.exe <process id>: the helper as the tests run it. The
// same life as the shipped helper's (app/main.cpp), from the same library, on
// the tests' own pipe name.
#include "app/helper_life.h"
#include "test_pipe_name.h"

int wmain(int argc, wchar_t** argv) {
    return hookhelper::runHookHelper(argc, argv, hookhelper::testHelperPipeName);
}

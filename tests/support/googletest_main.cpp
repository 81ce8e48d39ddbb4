// The main of every GoogleTest program of the tests: skipped cases make
// CTest's skip (tests/support/googletest_outcome.h).
#include <gtest/gtest.h>

#include "tests/support/googletest_outcome.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return hookhelper::googleTestExitCode(RUN_ALL_TESTS());
}

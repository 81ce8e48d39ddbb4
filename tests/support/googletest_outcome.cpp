#include "tests/support/googletest_outcome.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace hookhelper {
namespace {

// The reason a skipped case gave: the message of its skip.
const char* skipReason(const testing::TestResult& result) {
    for (int part = 0; part < result.total_part_count(); ++part) {
        const testing::TestPartResult& said = result.GetTestPartResult(part);
        if (said.skipped() && said.message() != nullptr && *said.message() != '\0') return said.message();
    }
    return "(no reason given)";
}

void printSkippedCases(const testing::UnitTest& unit) {
    std::printf("SKIPPED: %d of %d cases skipped, %d passed:\n", unit.skipped_test_count(),
                unit.test_to_run_count(), unit.successful_test_count());
    for (int suite = 0; suite < unit.total_test_suite_count(); ++suite) {
        const testing::TestSuite& cases = *unit.GetTestSuite(suite);
        for (int index = 0; index < cases.total_test_count(); ++index) {
            const testing::TestInfo& info = *cases.GetTestInfo(index);
            if (info.should_run() && info.result()->Skipped()) {
                std::printf("SKIPPED: %s.%s: %s\n", info.test_suite_name(), info.name(), skipReason(*info.result()));
            }
        }
    }
    std::fflush(stdout);
}

}  // namespace

int googleTestExitCode(int result) {
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    if (result != 0 || unit.skipped_test_count() == 0) return result;
    printSkippedCases(unit);
    // Some passed: the program ran and passed; its skipped cases are named above.
    return unit.successful_test_count() == 0 ? skippedExitCode : result;
}

}  // namespace hookhelper

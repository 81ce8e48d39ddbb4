// Every intercepted call failed in turn, the 1st, then the 2nd, ... call of
// each function, and every allocation: in a whole helper life with a few
// clients (life_sweep.cpp) and in one request (request_sweep.cpp). Each
// failure has the one outcome the documents give it; the sweep prints
//   fault sweep: N injected failures, M outcomes checked, K unexpected
// and fails unless K is 0.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/fault/sweep_tally.h"

namespace hookhelper {

namespace {

TEST(FaultSweep, EveryInterceptedCallFailedInTurn) {
    SweepTally tally;
    sweepHelperLives(tally);
    sweepOneRequest(tally);
    std::printf("fault sweep: %u injected failures, %u outcomes checked, %u unexpected\n", tally.injected,
                tally.checked, tally.unexpected);
    EXPECT_EQ(tally.unexpected, 0u);
}

}  // namespace

}  // namespace hookhelper

#pragma once
// The fault sweep's count: failures injected, outcomes checked, outcomes other
// than the one expected.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace hookhelper {

struct SweepTally {
    unsigned injected = 0;
    unsigned checked = 0;
    unsigned unexpected = 0;

    // Counts one outcome check; reports what went wrong.
    bool check(bool holds, const std::string& what) {
        ++checked;
        if (holds) return true;
        ++unexpected;
        // Standard error: standard output is silenced while a request is swept.
        std::fprintf(stderr, "unexpected: %s\n", what.c_str());
        ADD_FAILURE() << what;
        return false;
    }
};

// Every intercepted call of a helper life with a few clients failed in turn,
// at each of its positions in the life, the stop included, and every
// allocation of the life (life_sweep.cpp).
void sweepHelperLives(SweepTally& tally);
// Every intercepted call and every allocation of one request failed in turn
// (request_sweep.cpp).
void sweepOneRequest(SweepTally& tally);

}  // namespace hookhelper

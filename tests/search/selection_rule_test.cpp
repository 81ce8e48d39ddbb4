#include "search/selection_rule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace hookhelper {
namespace {

// From 0, int64Min is 2^63 away and int64Max only 2^63 - 1, so the minimum is the farther one.
// Between the two lie 2^64 - 1, which a signed 64-bit difference cannot hold.
constexpr int64_t int64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t int64Min = std::numeric_limits<int64_t>::min();

struct CloserCase {
    const char* name;
    int64_t area;
    int64_t bestArea;
    int64_t targetArea;
    bool closer;
};

// The distance is the absolute difference from the target area, and a tie keeps the best. With
// target 480000, area 480001 is 1 away and beats 470000, which is 10000 away, while 490000 is also
// 10000 away and does not.
TEST(IsCloser, StrictlySmallerDistanceToTheTarget) {
    const CloserCase cases[] = {
        {"equal distance below and above", 490000, 470000, 480000, false},
        {"equal distance above and below", 470000, 490000, 480000, false},
        {"same area", 480000, 480000, 480000, false},
        {"one unit closer", 480001, 470000, 480000, true},
        {"farther", 100, 480000, 480000, false},
        // Against the initial best (area 0), a window is closer only when 0 < area < 2 x target.
        {"initial best, area 1", 1, 0, 480000, true},
        {"initial best, area 959999", 959999, 0, 480000, true},
        {"initial best, area 0", 0, 0, 480000, false},
        {"initial best, area 960000", 960000, 0, 480000, false},
        {"target 0, initial best", 1, 0, 0, false},
        {"target 0, smaller area wins", 5, 6, 0, true},
        {"negative target, initial best", -1, 0, -5, true},
        {"negative target, area 0", 0, 0, -5, false},
        {"negative target, area -10", -10, 0, -5, false},
        // 99999 x 99999 does not fit 32 bits; the distances must not wrap.
        {"big target, big area", 9999800001, 9999800000 - 5, 9999800001, true},
        {"big target, initial best", 2147483647, 0, 9999800001, true},
        {"big target, area beyond twice", 19999600002, 0, 9999800001, false},
        {"32-bit extremes", -2147483648, 2147483647, 2147483647, false},
        {"64-bit extremes do not overflow", int64Min, int64Max, 0, false},
        {"64-bit extremes, other way round", int64Max, int64Min, 0, true},
        {"64-bit distance beyond int64", int64Max, int64Min, int64Min, false},
    };
    for (const CloserCase& c : cases) {
        EXPECT_EQ(isCloser(c.area, c.bestArea, c.targetArea), c.closer) << c.name;
    }
}

struct PrefixCase {
    const char* name;
    std::u16string pattern;
    std::u16string title;
    bool matches;
};

// Both texts need a bar, at the same index, with identical code units before it; what follows is
// ignored. Two texts that begin with a bar therefore match on an empty prefix, while two equal
// texts without a bar do not match.
TEST(TitlePrefixMatches, SameTextUpToTheFirstBar) {
    const PrefixCase cases[] = {
        {"differs after the bar", u"Work|Doc", u"Work|Other text", true},
        {"nothing after the bars", u"Work|", u"Work|", true},
        {"second bar in title ignored", u"Work|a|b", u"Work|c", true},
        {"bar at different index", u"Work|Doc", u"Works|Doc", false},
        {"prefix differs in one unit", u"Work|Doc", u"Wark|Doc", false},
        {"prefix differs in case", u"Work|Doc", u"work|Doc", false},
        {"only pattern has a bar", u"Work|Doc", u"Work Doc", false},
        {"only title has a bar", u"Work Doc", u"Work|Doc", false},
        {"neither has a bar", u"Work", u"Work", false},
        {"both begin with a bar", u"|a", u"|completely different", true},
        {"both are a bar", u"|", u"|", true},
        {"empty pattern", u"", u"|a", false},
        {"empty title", u"|a", u"", false},
        {"both empty", u"", u"", false},
        {"surrogates before the bar", u"\xD83D\xDE00|x", u"\xD83D\xDE00|y", true},
    };
    for (const PrefixCase& c : cases) {
        EXPECT_EQ(titlePrefixMatches(c.pattern, c.title), c.matches) << c.name;
    }
}

struct PathCase {
    const char* name;
    std::u16string path;
    bool uses;
};

// The name is searched for as a case-sensitive substring of the whole path, so a folder called
// vpnui.exe.bak is enough and VPNUI.EXE is not. Comparing only the file name, or ignoring case,
// would fail these rows.
TEST(UsesTitlePrefixRule, PathContainsTheProgramNameExactly) {
    const PathCase cases[] = {
        {"full path", u"C:\\Program Files\\Client\\vpnui.exe", true},
        {"name alone", u"vpnui.exe", true},
        {"inside a folder name", u"C:\\vpnui.exe.bak\\other.exe", true},
        {"upper case", u"C:\\Program Files\\Client\\VPNUI.EXE", false},
        {"mixed case", u"C:\\Program Files\\Client\\Vpnui.exe", false},
        {"cut short", u"C:\\vpnui.ex", false},
        {"space inside", u"C:\\vpn ui.exe", false},
        {"empty path", u"", false},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(usesTitlePrefixRule(c.path), c.uses) << c.name;
    }
}

}  // namespace

}  // namespace hookhelper

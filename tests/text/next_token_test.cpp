/*
 * Checks nextToken both as a whole splitter and call by call. The table test runs it through
 * splitAll, which collects tokens until an empty one comes back, while the other tests follow the
 * position that each call updates and the next one starts from. An empty token together with
 * position -1 is the sign for the end.
 */
#include "text/next_token.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hookhelper::text {
namespace {

struct SplitCase {
    const char* name;
    std::u16string text;
    std::u16string delimiters;
    std::vector<std::u16string> tokens;
};

std::vector<std::u16string> splitAll(std::u16string_view text, std::u16string_view delimiters) {
    std::vector<std::u16string> tokens;
    int32_t position = 0;
    for (;;) {
        std::u16string_view token = nextToken(text, delimiters, position);
        if (token.empty()) {
            EXPECT_EQ(position, -1) << "the end is reported with position -1";
            return tokens;
        }
        tokens.emplace_back(token);
        // A token has at least one unit, so there can never be more tokens than units. For "a", a
        // splitter that stays in place is stopped at its second token instead of looping forever.
        if (tokens.size() > text.size()) {
            ADD_FAILURE() << "splitter does not advance";
            return tokens;
        }
    }
}

TEST(NextToken, SplitsAsCallersRelyOn) {
    const SplitCase cases[] = {
        {"request", u"GetClosestWin 1234 800,600,A", u" ", {u"GetClosestWin", u"1234", u"800,600,A"}},
        {"spaces around and between", u"  a  b  ", u" ", {u"a", u"b"}},
        {"empty fields skipped", u"a,,b", u",", {u"a", u"b"}},
        {"leading delimiters", u",,800,600,A", u",", {u"800", u"600", u"A"}},
        {"empty text", u"", u" ", {}},
        {"delimiters only", u"   ", u" ", {}},
        {"one unit", u"a", u",", {u"a"}},
        {"tab is no space", u"GetClosestWin\t1 x", u" ", {u"GetClosestWin\t1", u"x"}},
        {"line feed belongs to token", u"a\nb c", u" ", {u"a\nb", u"c"}},
        {"carriage return stays", u"800,600,A\r\n", u"\n", {u"800,600,A\r"}},
        {"several delimiters", u"a,b c", u", ", {u"a", u"b", u"c"}},
        {"NUL-free surrogates pass through", u"\xD800 \xDC00", u" ", {u"\xD800", u"\xDC00"}},
    };
    // The case name is printed on failure, as the loop goes on through the remaining cases.
    for (const SplitCase& c : cases) {
        EXPECT_EQ(splitAll(c.text, c.delimiters), c.tokens) << c.name;
    }
}

TEST(NextToken, PositionFollowsEveryCall) {
    int32_t position = 0;
    EXPECT_EQ(nextToken(u"a", u",", position), u"a");
    EXPECT_EQ(position, 2) << "length plus one after a token that runs to the end";
    EXPECT_EQ(nextToken(u"a", u",", position), u"");
    EXPECT_EQ(position, -1);
    EXPECT_EQ(nextToken(u"a", u",", position), u"");
    EXPECT_EQ(position, -1) << "the end is reported again";

    // In "ab,cd" the comma is at index 2, so the next start is 3. The second token ends with the
    // text, whose length is 5, and leaves 6 although no delimiter stands there.
    position = 0;
    EXPECT_EQ(nextToken(u"ab,cd", u",", position), u"ab");
    EXPECT_EQ(position, 3) << "just past the delimiter that ended the token";
    EXPECT_EQ(nextToken(u"ab,cd", u",", position), u"cd");
    EXPECT_EQ(position, 6);
}

TEST(NextToken, PositionOutsideTheTextReportsTheEnd) {
    // The text has 5 units: 5 is the first index past it, and 6 is what a final token leaves
    // behind. Negative starts other than -1 must count as the end too.
    for (int32_t start : {5, 6, 1000, -1, -7}) {
        int32_t position = start;
        EXPECT_EQ(nextToken(u"abcde", u" ", position), u"") << start;
        EXPECT_EQ(position, -1) << start;
    }
}

// A caller may ask for more tokens than the request has without checking the position. After "42"
// it is 17, one more than the 16 units; the third call turns it into -1 and the fourth starts from
// there.
TEST(NextToken, RequestWithMissingTokensGivesEmptyOnes) {
    std::u16string_view request = u"GetClosestWin 42";
    int32_t position = 0;
    EXPECT_EQ(nextToken(request, u" ", position), u"GetClosestWin");
    EXPECT_EQ(nextToken(request, u" ", position), u"42");
    EXPECT_EQ(nextToken(request, u" ", position), u"");
    EXPECT_EQ(nextToken(request, u" ", position), u"");
}

}  // namespace

}  // namespace hookhelper::text

/*
 * Checks how splitSign takes leading white space and one sign off a number's text, and which units
 * isAsciiDigit accepts. The expected results are fixed in tables, except for spaces above Latin-1,
 * where the platform's own classification decides.
 */
#include "text/number_text.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <string>

namespace hookhelper::text {
namespace {

struct SignCase {
    const char* name;
    std::u16string text;
    bool negative;
    std::u16string rest;
};

// The order matters: white space, then at most one sign, then everything else untouched. So "+-1"
// keeps "-1", and "- 5" keeps its inner space.
TEST(SplitSign, SkipsWhiteSpaceThenOneSign) {
    const SignCase cases[] = {
        {"no sign", u"42", false, u"42"},
        {"plus", u"+42", false, u"42"},
        {"minus", u"-42", true, u"42"},
        {"only the first sign", u"+-1", false, u"-1"},
        {"space after the sign stays", u"- 5", true, u" 5"},
        {"tab to carriage return", u"\t\n\v\f\r7", false, u"7"},
        {"space and no-break space", u" \u00A0-7", true, u"7"},
        {"U+001F is no space", u"\u001F7", false, u"\u001F7"},
        {"U+0085 is no space", u"\u00857", false, u"\u00857"},
        {"white space only", u" \t", false, u""},
        {"empty", u"", false, u""},
        {"sign alone", u"-", true, u""},
    };
    for (const SignCase& c : cases) {
        const SignedText split = splitSign(c.text);
        EXPECT_EQ(split.negative, c.negative) << c.name;
        EXPECT_EQ(split.rest, c.rest) << c.name;
    }
}

TEST(SplitSign, SpacesAboveLatin1FollowThePlatform) {
    for (char16_t unit : {u'\u1680', u'\u2000', u'\u2003', u'\u3000', u'\u2028', u'\u00B7', u'\u0100'}) {
        const std::u16string text{unit, u'4'};
        // Asking iswspace at run time keeps the test valid where platforms classify these units
        // differently.
        const bool space = std::iswspace(static_cast<std::wint_t>(unit)) != 0;
        EXPECT_EQ(splitSign(text).rest, space ? u"4" : text) << int{unit};
    }
}

TEST(IsAsciiDigit, OnlyZeroToNine) {
    for (char16_t unit = u'0'; unit <= u'9'; ++unit) EXPECT_TRUE(isAsciiDigit(unit)) << int{unit};
    // The slash and colon are the direct neighbours of '0' and '9', so they catch a range that is
    // off by one.
    for (char16_t unit : {u'/', u':', u'\uFF10', u'\u0660', u'\u00B2', u'\0'}) {
        EXPECT_FALSE(isAsciiDigit(unit)) << int{unit};
    }
}

}  // namespace
}  // namespace hookhelper::text

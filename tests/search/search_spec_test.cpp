/*
 * Checks how parseSearchSpec picks one line of a specification by its level and splits it at
 * commas into width, height and title. The line and field cases call it directly, while the number
 * cases go through widthOf, which puts a field in front of a fixed tail and hands back the width.
 * afterOne builds on that to ask whether a single code unit is a digit.
 */
#include "search/search_spec.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <limits>
#include <string>

namespace hookhelper {
namespace {

// Numbers outside int32_t are clamped to these ends: 2147483648 reads as 2147483647.
constexpr int32_t int32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t int32Min = std::numeric_limits<int32_t>::min();

struct SpecCase {
    const char* name;
    std::u16string searchSpecification;
    bool lineRead;
    int32_t width;
    int32_t height;
    std::u16string title;
};

// Commas in a row count as one separator, so an empty field moves the later ones forward: in
// 800,,A the A is taken as the height, reads as 0 and leaves the title empty. A line with only a
// carriage return is not empty, so it is chosen and the 800,600,A after it is not read.
TEST(ParseSearchSpec, ReadsTheFirstNonEmptyLine) {
    const SpecCase cases[] = {
        {"plain", u"800,600,Untitled", true, 800, 600, u"Untitled"},
        {"empty", u"", false, 0, 0, u""},
        {"line feeds only", u"\n\n\n", false, 0, 0, u""},
        {"leading line feeds", u"\n\n800,600,A", true, 800, 600, u"A"},
        {"later lines ignored", u"800,600,A\n1024,768,B", true, 800, 600, u"A"},
        {"CR stays in title", u"800,600,A\r\n", true, 800, 600, u"A\r"},
        {"two fields", u"800,600", true, 800, 600, u""},
        {"one field", u"800", true, 800, 0, u""},
        {"empty field skipped", u"800,,A", true, 800, 0, u""},
        {"leading commas", u",,800,600,A", true, 800, 600, u"A"},
        {"commas before title", u"800,600,,A", true, 800, 600, u"A"},
        {"title alone impossible", u",,A", true, 0, 0, u""},
        {"commas only", u",,,", true, 0, 0, u""},
        {"comma ends title", u"800,600,A,B", true, 800, 600, u"A"},
        {"title keeps case and tabs", u"1,2,Mixed\tCase", true, 1, 2, u"Mixed\tCase"},
        {"title with bar", u"1,2,Work|Doc", true, 1, 2, u"Work|Doc"},
        {"title of CR line feed only", u"\r\n800,600,A", true, 0, 0, u""},
    };
    for (const SpecCase& c : cases) {
        // Reset for each row, because a specification without a line leaves the outputs untouched
        // and the previous row's values would show through.
        int32_t width = 0;
        int32_t height = 0;
        std::u16string title;
        EXPECT_EQ(parseSearchSpec(c.searchSpecification, 0, width, height, title), c.lineRead) << c.name;
        EXPECT_EQ(width, c.width) << c.name;
        EXPECT_EQ(height, c.height) << c.name;
        EXPECT_EQ(title, c.title) << c.name;
    }
}

TEST(ParseSearchSpec, NothingIsWrittenWithoutALine) {
    // Neither 0 nor empty, since a parser that cleared its outputs would still pass the table
    // above, where they start that way.
    int32_t width = 7;
    int32_t height = 8;
    std::u16string title = u"kept";
    EXPECT_FALSE(parseSearchSpec(u"\n", 0, width, height, title));
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 8);
    EXPECT_EQ(title, u"kept");
}

TEST(ParseSearchSpec, LevelSelectsTheLine) {
    int32_t width = 0;
    int32_t height = 0;
    std::u16string title;
    // Levels count from 0 over the non-empty lines only, so level 1 is 3,4,B although blank lines
    // stand before and between the two.
    EXPECT_TRUE(parseSearchSpec(u"\n1,2,A\n\n3,4,B\n", 1, width, height, title));
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 4);
    EXPECT_EQ(title, u"B");
    EXPECT_FALSE(parseSearchSpec(u"1,2,A", 1, width, height, title));
    EXPECT_FALSE(parseSearchSpec(u"1,2,A", -1, width, height, title));
}

// The width read from a search specification whose width field is `field`:
// width and height follow one number rule.
int32_t widthOf(std::u16string_view field) {
    std::u16string searchSpecification(field);
    // The 0 matters for an empty field: the leading comma is skipped, so this 0 becomes the width
    // and the result is still 0. The field itself must hold no comma or line feed, which would end
    // it early.
    searchSpecification += u",0,t";
    int32_t width = 0;
    int32_t height = 0;
    std::u16string title;
    EXPECT_TRUE(parseSearchSpec(searchSpecification, 0, width, height, title));
    return width;
}

struct NumberCase {
    const char* name;
    std::u16string field;
    int32_t value;
};

TEST(ParseSearchSpec, WidthFollowsTheNumberRule) {
    // White space is skipped, then one sign at most, then digits are read up to the first unit
    // that is none; 0x320 gives 0 because x ends the number. Digits of several scripts may mix in
    // one number. The literal is split before the 5 because a \x escape takes in every hexadecimal
    // digit after it.
    const NumberCase cases[] = {
        {"plain", u"800", 800},
        {"plus", u"+800", 800},
        {"minus", u"-800", -800},
        {"leading tab", u"\t800", 800},
        {"leading space and NBSP", u" \u00A0" u"800", 800},
        {"ASCII controls but the line feed", u"\x09\x0B\x0C\x0D" u"5", 5},
        {"trailing letters", u"800px", 800},
        {"letter first", u"A", 0},
        {"hexadecimal", u"0x320", 0},
        {"sign alone", u"-", 0},
        {"two signs", u"+-5", 0},
        {"space after sign", u"- 5", 0},
        {"empty", u"", 0},
        {"leading zeros", u"000800", 800},
        {"too large", u"99999999999", int32Max},
        {"too small", u"-99999999999", int32Min},
        {"exactly max", u"2147483647", int32Max},
        {"exactly min", u"-2147483648", int32Min},
        {"one past max", u"2147483648", int32Max},
        {"one past min", u"-2147483649", int32Min},
        {"very many digits", std::u16string(500, u'9'), int32Max},
        {"fullwidth", u"\uFF18\uFF10\uFF10", 800},
        {"Arabic-Indic", u"\u0668\u0660\u0660", 800},
        {"mixed scripts", u"8\u0966\u17E0", 800},
        {"Mongolian nine", u"\u1819", 9},
        {"Tamil is no digit", u"\u0BEE", 0},
        {"Tamil ends the number", u"8\u0BE6", 8},
        {"superscript is no digit", u"\u00B2", 0},
        {"after last run", u"\uFF1A", 0},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(widthOf(c.field), c.value) << c.name;
    }
}

TEST(ParseSearchSpec, WidthSpacesAboveLatin1FollowThePlatform) {
    for (char16_t unit : {u'\u1680', u'\u2000', u'\u2003', u'\u3000', u'\u2028', u'\u00B7', u'\u0100'}) {
        std::u16string field{unit};
        field += u"42";
        // The C library is asked at run time, as its answer for these units may differ between
        // platforms. A space is skipped and 42 is read; otherwise the unit is no digit and the
        // result is 0.
        const bool space = std::iswspace(static_cast<std::wint_t>(unit)) != 0;
        EXPECT_EQ(widthOf(field), space ? 42 : 0) << int{unit};
    }
}

// One row per script, its zero and nine typed out from the script's own code
// chart: a wrong zero in the code's table fails its row.
struct DigitRun {
    const char* script;
    char16_t zero;
    char16_t nine;
};

// The width of "1" followed by `unit`: 10 to 19 when the unit is a digit, else 1.
int32_t afterOne(char16_t unit) { return widthOf(std::u16string{u'1', unit}); }

TEST(ParseSearchSpec, WidthDigitsOfEveryScriptsRunOfTen) {
    const DigitRun runs[] = {
        {"ASCII", u'\u0030', u'\u0039'},
        {"Arabic-Indic", u'\u0660', u'\u0669'},
        {"Extended Arabic-Indic", u'\u06F0', u'\u06F9'},
        {"Devanagari", u'\u0966', u'\u096F'},
        {"Bengali", u'\u09E6', u'\u09EF'},
        {"Gurmukhi", u'\u0A66', u'\u0A6F'},
        {"Gujarati", u'\u0AE6', u'\u0AEF'},
        {"Oriya", u'\u0B66', u'\u0B6F'},
        {"Telugu", u'\u0C66', u'\u0C6F'},
        {"Kannada", u'\u0CE6', u'\u0CEF'},
        {"Malayalam", u'\u0D66', u'\u0D6F'},
        {"Thai", u'\u0E50', u'\u0E59'},
        {"Lao", u'\u0ED0', u'\u0ED9'},
        {"Tibetan", u'\u0F20', u'\u0F29'},
        {"Myanmar", u'\u1040', u'\u1049'},
        {"Khmer", u'\u17E0', u'\u17E9'},
        {"Mongolian", u'\u1810', u'\u1819'},
        {"Fullwidth", u'\uFF10', u'\uFF19'},
    };
    for (const DigitRun& run : runs) {
        SCOPED_TRACE(run.script);
        // The leading 1 tells a digit zero from a unit that is no digit: alone both would read as
        // 0, but here they give 10 and 1.
        EXPECT_EQ(afterOne(run.zero), 10);
        EXPECT_EQ(afterOne(run.nine), 19);
        for (int value = 1; value < 9; ++value) {
            EXPECT_EQ(afterOne(static_cast<char16_t>(run.zero + value)), 10 + value);
        }
        // The neighbours catch a run that starts too early or ends too late; for ASCII they are
        // the slash and the colon.
        EXPECT_EQ(afterOne(static_cast<char16_t>(run.zero - 1)), 1) << "the unit before the zero";
        EXPECT_EQ(afterOne(static_cast<char16_t>(run.nine + 1)), 1) << "the unit after the nine";
    }
    // Tamil has digits too, but they are not read as such.
    for (char16_t tamil = u'\u0BE6'; tamil <= u'\u0BEF'; ++tamil) EXPECT_EQ(afterOne(tamil), 1) << int{tamil};
}

}  // namespace

}  // namespace hookhelper

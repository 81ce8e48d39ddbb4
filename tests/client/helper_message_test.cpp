// The text of one exchange with the helper: the request a client builds and
// the only replies it reads as an answer.
#include "hookhelper/protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hookhelper {
namespace {

using namespace std::string_literals;

TEST(HelperRequest, NamesTheProcessInDecimalAndKeepsTheSpecificationAsGiven) {
    EXPECT_EQ(closestWindowRequest(1234, u"800,600,Untitled"), u"GetClosestWin 1234 800,600,Untitled");
    // The largest 32-bit id is written unsigned, not as -1, and an empty specification still
    // leaves the separating space at the end.
    EXPECT_EQ(closestWindowRequest(4294967295u, u""), u"GetClosestWin 4294967295 ");
    EXPECT_EQ(closestWindowRequest(0, u"1,1,A B\n"), u"GetClosestWin 0 1,1,A B\n");
}

// The title is the one the helper reads: the third field of the first line,
// empty lines and empty fields not counted.
TEST(HelperRequest, FindsTheTitleWhereTheHelperReadsIt) {
    const struct {
        std::u16string specification;
        std::u16string title;
    } cases[] = {
        {u"800,600,Untitled", u"Untitled"},
        {u"800,600,A,B", u"A"},
        {u",,800,,600,,A", u"A"},
        {u"\n\n800,600,A\n1,1,B", u"A"},
        {u"800,600,A\r\n", u"A\r"},
        {u"800,600", u""},
        {u"800,600,", u""},
        {u"800", u""},
        {u",,,", u""},
        {u"", u""},
        {u"\n\n", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        const TitleSpan span = titleOf(c.specification);
        EXPECT_EQ(c.specification.substr(span.offset, span.length), c.title);
    }
}

// What would be read as another question is refused before it is sent: a
// space ends the request's third token, a title a window can never have
// matches no window, and a message over the helper's limit is dropped.
TEST(HelperRequest, RefusesWhatWouldBeReadAsAnotherQuestion) {
    const std::u16string longest(windowTitleLimitUnits, u'T');
    const struct {
        std::u16string specification;
        RequestFault fault;
    } cases[] = {
        {u"800,600,Report draft", RequestFault::HoldsSpace},
        {u" 800,600,Report", RequestFault::HoldsSpace},
        {u"800,600,Report\tdraft", RequestFault::None},
        {u"800,600," + longest, RequestFault::None},
        {u"800,600," + longest + u"T", RequestFault::TitleTooLong},
        {u"800,600," + longest + longest, RequestFault::TitleTooLong},
        // Only the title counts, as the helper reads it.
        {u"800,600,A," + longest + u"T", RequestFault::None},
        {u"800,600,A\n1,1," + longest + u"T", RequestFault::None},
        // A '|' within the first 99 code units can still match by the title-prefix rule.
        {u"800,600,Main|" + longest, RequestFault::None},
        {u"800,600," + longest.substr(1) + u"|" + longest, RequestFault::None},
        {u"800,600," + longest + u"|", RequestFault::TitleTooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(checkSpecification(c.specification), c.fault) << describe(checkSpecification(c.specification));
    }
    EXPECT_EQ(checkRequestText(std::u16string(4095, u'x')), RequestFault::None) << "8192 bytes with the NUL";
    EXPECT_EQ(checkRequestText(std::u16string(4096, u'x')), RequestFault::RequestTooLong);
}

TEST(HelperRequest, EachRefusalSaysItsRuleAndLimit) {
    const struct {
        RequestFault fault;
        const char* says;
    } cases[] = {
        {RequestFault::HoldsSpace, "holds a space"},
        {RequestFault::TitleTooLong, "its first 99"},
        {RequestFault::RequestTooLong, "8192 bytes"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(std::string(describe(c.fault)).find(c.says), std::string::npos) << describe(c.fault);
    }
}

// Puts the low byte of each unit first, so u'1' (0x0031) becomes 0x31, 0x00. No terminator is
// added: a reply ends in NUL only if the text passed in does.
std::vector<uint8_t> utf16Bytes(std::u16string_view text) {
    std::vector<uint8_t> bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
}

// The s suffix matters: it keeps the written \0 in the string's length, so u"12\0"s has three
// units and u"12"s two.
TEST(HelperReply, OnlyANulEndedDecimalInRangeIsRead) {
    const struct {
        std::u16string text;
        bool read;
        int32_t value;
    } cases[] = {
        {u"0\0"s, true, 0},
        {u"658220\0"s, true, 658220},
        {u"-2\0"s, true, -2},
        {u"2147483647\0"s, true, INT32_MAX},
        {u"-2147483648\0"s, true, INT32_MIN},
        {u"2147483648\0"s, false, 0},
        {u"-2147483649\0"s, false, 0},
        {u"99999999999999999999\0"s, false, 0},
        {u"12"s, false, 0},
        {u"12a\0"s, false, 0},
        {u"-\0"s, false, 0},
        {u"+1\0"s, false, 0},
        {u"\0"s, false, 0},
        {u"1\0\0"s, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        int32_t value = 0;
        EXPECT_EQ(parseReply(utf16Bytes(c.text), value), c.read);
        // What a refused reply leaves in value is not checked.
        if (c.read) {
            EXPECT_EQ(value, c.value);
        }
    }
    int32_t value = 0;
    std::vector<uint8_t> odd = utf16Bytes(u"12\0"s);
    // Leaves 5 of 6 bytes: both digits are whole, but the NUL has lost its high byte.
    odd.pop_back();
    EXPECT_FALSE(parseReply(odd, value)) << "an odd byte count is no UTF-16 text";
}

}  // namespace
}  // namespace hookhelper

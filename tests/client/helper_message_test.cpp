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

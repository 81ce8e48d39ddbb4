/*
 * Checks how a request becomes text, fields and finally a reply, by calling the functions under
 * test directly on in-memory strings, with no window or pipe involved. The tests follow the path
 * of the data: raw bytes to text, text to keyword, process id and search specification, then a
 * handle value and a signed number to the reply buffer. Most tests are tables whose rows run
 * independently, and a failed expectation lets the loop go on to the next row. Byte counts and
 * capacities in char16_t units occur side by side, so a new row must keep the two apart.
 */
#include "request/request_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/message_text.h"

namespace hookhelper {
namespace {

struct TextCase {
    const char* name;
    std::u16string buffer;  // the whole buffer; its size is the capacity
    // Counted in bytes, while the capacity is counted in char16_t units of two bytes. For "abc", 5
    // bytes hold two whole units, giving "ab"; for "abcd", 100 bytes would be 50 units, so the
    // capacity of 4 is the limit.
    size_t bytesRead;
    std::u16string text;
};

TEST(RequestText, EndsAtTheFirstNulWithinTheBytesRead) {
    const TextCase cases[] = {
        {"NUL-ended", u"GetClosestWin 1 2,3,A\0", 44, u"GetClosestWin 1 2,3,A"},
        {"content after the NUL", u"Get\0Closest", 22, u"Get"},
        {"NUL first", u"\0abc", 8, u""},
        {"no NUL", u"abc", 6, u"abc"},
        {"no NUL, fewer bytes than the buffer", u"abcdef", 6, u"abc"},
        {"odd byte count drops the half unit", u"abc", 5, u"ab"},
        {"one byte", u"abc", 1, u""},
        {"bytes read beyond the capacity", u"abcd", 100, u"abcd"},
        {"zero bytes", u"abc", 0, u""},
        {"empty buffer", u"", 8, u""},
    };
    for (const TextCase& c : cases) {
        // An exact-size copy, so that the sanitizers see any read past its end.
        std::vector<char16_t> buffer(c.buffer.begin(), c.buffer.end());
        EXPECT_EQ(requestText(buffer.data(), c.bytesRead, buffer.size()), c.text) << c.name;
    }
}

struct RequestCase {
    const char* name;
    std::u16string text;
    // Empty when the second token is missing or gives no number. The request still counts as
    // recognised then, and the search specification is still read: "x 1,2,A" yields no id but
    // "1,2,A".
    std::optional<uint32_t> processId;
    std::u16string searchSpecification;
};

// Only spaces separate tokens. A line feed or tab therefore stays inside the third token, and
// whatever follows the next space is dropped.
TEST(ReadClosestWinRequest, KeywordProcessIdAndSearchSpecification) {
    const RequestCase cases[] = {
        {"single spaces", u"GetClosestWin 1234 800,600,A", 1234, u"800,600,A"},
        {"leading spaces", u"   GetClosestWin 1234 800,600,A", 1234, u"800,600,A"},
        {"several spaces", u"GetClosestWin   1234    800,600,A", 1234, u"800,600,A"},
        {"trailing spaces", u"GetClosestWin 1234 800,600,A   ", 1234, u"800,600,A"},
        {"extra tokens ignored", u"GetClosestWin 1234 800,600,A more tokens", 1234, u"800,600,A"},
        {"line feeds and tabs stay", u"GetClosestWin 7 \n800,600,A\tB\r\n", 7, u"\n800,600,A\tB\r\n"},
        {"keyword and process id only", u"GetClosestWin 1234", 1234, u""},
        {"keyword only", u"GetClosestWin", std::nullopt, u""},
        {"keyword and spaces", u"GetClosestWin   ", std::nullopt, u""},
        {"process id without digits", u"GetClosestWin x 1,2,A", std::nullopt, u"1,2,A"},
    };
    for (const RequestCase& c : cases) {
        const ClosestWinRequest request = readClosestWinRequest(c.text);
        EXPECT_TRUE(request.recognised) << c.name;
        EXPECT_EQ(request.processId, c.processId) << c.name;
        EXPECT_EQ(request.searchSpecification, c.searchSpecification) << c.name;
    }
}

TEST(ReadClosestWinRequest, AnythingButTheExactKeywordIsNotRecognised) {
    const std::u16string_view texts[] = {
        u"getclosestwin 1234 800,600,A",   // lower case
        u"GetClosestWins 1234 800,600,A",  // one letter more
        u"GetClosestWi 1234 800,600,A",    // one letter less
        u"GetClosestWin\t1234 800,600,A",  // a tab after the keyword
        u"",
        u"    ",
    };
    for (std::u16string_view text : texts) {
        const ClosestWinRequest request = readClosestWinRequest(text);
        EXPECT_FALSE(request.recognised) << asciiOrEscaped(text);
        // A rejected text must leave both fields empty, even where a valid id and specification
        // follow the wrong keyword.
        EXPECT_EQ(request.processId, std::nullopt);
        EXPECT_EQ(request.searchSpecification, u"");
    }
}

struct ProcessIdCase {
    const char* name;
    std::u16string token;
    std::optional<uint32_t> processId;
};

// The process id of a request whose second token is `token`.
std::optional<uint32_t> processIdOf(std::u16string_view token) {
    // The token is placed after the separating space, so it must hold no space itself or it would
    // be split. An empty token leaves just the keyword and a space, which is the case of a missing
    // id.
    std::u16string text = u"GetClosestWin ";
    text += token;
    return readClosestWinRequest(text).processId;
}

// Parsing skips leading white space, takes at most one sign, then reads ASCII digits up to the
// first other character. So "0x10" gives 0 and "12abc" gives 12. Too many digits wrap instead of
// failing: 4294967297 is 2^32 + 1 and gives 1. A minus negates modulo 2^32, so "-4" gives 2^32 - 4
// = 4294967292.
TEST(ReadClosestWinRequest, ProcessIdDigitsWrapModulo2To32) {
    const ProcessIdCase cases[] = {
        {"plain", u"1234", 1234},
        {"plus sign", u"+5", 5},
        {"leading zeros", u"007", 7},
        {"letters after digits", u"12abc", 12},
        {"hexadecimal prefix", u"0x10", 0},
        {"minus is two's complement", u"-4", 4294967292},
        {"largest", u"4294967295", 4294967295},
        {"2^32 + 1", u"4294967297", 1},
        {"2^32", u"4294967296", 0},
        {"many digits", u"100000000000000000000", 1661992960},  // 10^20 mod 2^32
        {"minus zero", u"-0", 0},
        {"leading tab", u"\t42", 42},
        {"leading line feed and CR", u"\n\r42", 42},
        {"leading no-break space", u"\u00A0" u"42", 42},
        {"missing", u"", std::nullopt},
        {"sign alone", u"-", std::nullopt},
        {"two signs", u"+-1", std::nullopt},
        {"letters", u"abc", std::nullopt},
        {"white space only", u"\t", std::nullopt},
        {"fullwidth digit", u"\uFF11", std::nullopt},
        {"Arabic-Indic digit", u"\u0661", std::nullopt},
        {"fullwidth digit ends the number", u"12\uFF13", 12},
    };
    for (const ProcessIdCase& c : cases) {
        EXPECT_EQ(processIdOf(c.token), c.processId) << c.name;
    }
}

constexpr int32_t int32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t int32Max = std::numeric_limits<int32_t>::max();

struct ReplyCase {
    int32_t value;
    std::u16string text;
    // Two bytes per unit: "658220" has 6 characters, plus the NUL makes 7 units, or 14 bytes.
    size_t bytes;  // bytesToWrite: the characters and the NUL
};

TEST(WriteReply, DecimalTextAndItsByteCountWithTheNul) {
    const ReplyCase cases[] = {
        {0, u"0", 4},
        {7, u"7", 4},
        {658220, u"658220", 14},
        {-2, u"-2", 6},
        {int32Max, u"2147483647", 22},
        {int32Min, u"-2147483648", 24},
    };
    for (const ReplyCase& c : cases) {
        // The '#' filler makes a stray write visible, since no expected text contains it.
        std::vector<char16_t> reply(4096, u'#');
        EXPECT_EQ(writeReply(c.value, reply.data(), reply.size()), c.bytes) << c.value;
        // The view is one unit longer than the text so that the terminating NUL is compared too.
        EXPECT_EQ(std::u16string_view(reply.data(), c.text.size() + 1),
                  c.text + std::u16string(1, u'\0'))
            << c.value;
        EXPECT_EQ(reply[c.text.size() + 1], u'#') << "nothing written after the NUL";
    }
}

struct BoundedCase {
    size_t capacity;
    // Rows pass an explicit length, because a string built from a bare literal would end before
    // its NUL.
    std::u16string written;  // NUL included
    size_t bytes;
};

// The smallest int32_t has the longest text, 11 characters, so 12 units hold it whole. With less
// room the text is cut but still ends in a NUL: capacity 11 keeps "-214748364" and loses the last
// digit. Capacity 0 writes nothing and returns 0.
TEST(WriteReply, CopyIsBoundedByTheCapacity) {
    const BoundedCase cases[] = {
        {0, u"", 0},
        {1, std::u16string(1, u'\0'), 2},
        {2, std::u16string(u"-\0", 2), 4},
        {11, std::u16string(u"-214748364\0", 11), 22},
        {12, std::u16string(u"-2147483648\0", 12), 24},
    };
    for (const BoundedCase& c : cases) {
        // Exact size: the sanitizers catch a write past the capacity.
        std::vector<char16_t> reply(c.capacity, u'#');
        EXPECT_EQ(writeReply(int32Min, reply.data(), c.capacity), c.bytes) << c.capacity;
        // Compares the entire buffer, so a leftover '#' would also fail.
        EXPECT_EQ(std::u16string(reply.begin(), reply.end()), c.written) << c.capacity;
    }
}

// The upper 32 bits are dropped and the rest is read as two's complement: 0x100000005 gives 5, and
// 0xFFFFFFFE gives -2.
TEST(ReplyValueOfHandle, LowBitsAsSigned) {
    const std::pair<uint64_t, int32_t> cases[] = {
        {0, 0},
        {0xA0B2C, 658220},
        {0xFFFFFFFE, -2},
        {0x80000000, int32Min},
        {0x7FFFFFFF, int32Max},
        {0x1'0000'0005, 5},
        {0xFFFF'FFFF'FFFF'FFFF, -1},
    };
    for (const auto& [handle, value] : cases) {
        EXPECT_EQ(replyValueOfHandle(handle), value) << handle;
    }
}

}  // namespace

}  // namespace hookhelper

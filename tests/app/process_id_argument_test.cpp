#include "app/process_id_argument.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace hookhelper {

namespace {

std::string printable(std::u16string_view text) {
    std::string out;
    for (char16_t unit : text) out += unit < 0x80 ? static_cast<char>(unit) : '?';
    return out;
}

struct ArgumentCase {
    std::u16string argument;
    uint32_t processId;
};

TEST(ReadWatchedProcessId, DecimalFloatingPointTruncatedToLow32Bits) {
    const ArgumentCase cases[] = {
        {u"1234", 1234},
        {u" 1234", 1234},
        {u"\t\n\v\f\r 1234", 1234},
        {u"1234abc", 1234},
        {u"1234.9", 1234},
        {u"1e3", 1000},
        {u"1d3", 1000},
        {u"1E3", 1000},
        {u"1D3", 1000},
        {u"1e+3", 1000},
        {u"15e-1", 1},
        {u"2.5e1", 25},
        {u"+7", 7},
        {u"5.", 5},
        {u".5", 0},
        {u"-0", 0},
        {u"-1", 4294967295},
        {u"-1.9", 4294967295},
        {u"4294967301", 5},
        {u"123456789012", static_cast<uint32_t>(123456789012 & 0xFFFFFFFF)},
        {u"1e", 1},
        {u"1e+", 1},
        {u"1ex", 1},
        {u"1e 3", 1},
        {u"1f3", 1},
        {u"1e3.5", 1000},
        {u"3..1", 3},
        {u"1.5.5", 1},
        {u"1,5", 1},
        {u"1 2", 1},
        // No number at all.
        {u"", 0},
        {u"abc", 0},
        {u".", 0},
        {u"-", 0},
        {u"+-1", 0},
        {u"e3", 0},
        {u"0x10", 0},
        {u"infinity", 0},
        {u"nan", 0},
        {u"\u00A0" u"12", 0},       // no-break space is not skipped here
        {u"\uFF11\uFF12", 0},       // fullwidth digits are no digits here
        // Out of the signed 64-bit range: the smallest value, whose low 32 bits are 0.
        {u"1e30", 0},
        {u"1e400", 0},
        {u"-1e400", 0},
        {u"9223372036854775807", 0},   // rounds to 2^63
        // The largest doubles inside the range are converted.
        {u"9223372036854774784", 4294966272},    // 2^63 - 1024
        {u"-9223372036854774784", 1024},         // -(2^63 - 1024)
        {u"-9223372036854775808", 0},            // -2^63 itself is in range
        // The double's rounding decides the low bits beyond 2^53.
        {u"9007199254740993", 0},      // 2^53 + 1, a tie, rounds to even: 2^53
        {u"9007199254740993.0000000000000000001", 2},  // just above the tie: 2^53 + 2
        {u"4294967301.0000000000000000000000000000000000000000000001", 5},
        {u"1e-400", 0},
        {u"0.000001e16", 1410065408},  // 10^10 modulo 2^32
    };
    for (const ArgumentCase& c : cases) {
        EXPECT_EQ(readWatchedProcessId(c.argument), c.processId)
            << printable(c.argument);
    }
}

}  // namespace

}  // namespace hookhelper

#include "search/search_spec.h"

#include <array>
#include <limits>

#include "text/next_token.h"
#include "text/number_text.h"

namespace hookhelper {
namespace {

constexpr std::u16string_view lineFeed = u"\n";
constexpr std::u16string_view comma = u",";

// The zero of every run of ten code units that counts as decimal digits:
// ASCII, Arabic-Indic, Extended Arabic-Indic, Devanagari, Bengali, Gurmukhi,
// Gujarati, Oriya, Telugu, Kannada, Malayalam, Thai, Lao, Tibetan, Myanmar,
// Khmer, Mongolian and fullwidth. Tamil (U+0BE6) is deliberately not listed.
constexpr std::array<char16_t, 18> digitZeros = {
    0x0030, 0x0660, 0x06F0, 0x0966, 0x09E6, 0x0A66, 0x0AE6, 0x0B66, 0x0C66,
    0x0CE6, 0x0D66, 0x0E50, 0x0ED0, 0x0F20, 0x1040, 0x17E0, 0x1810, 0xFF10,
};

// The value 0..9 of a decimal digit code unit, or -1 when it is none.
int digitValue(char16_t unit) noexcept {
    for (char16_t zero : digitZeros) {
        if (unit >= zero && unit < zero + 10) return unit - zero;
    }
    return -1;
}

// The number rule of width and height (parseSearchSpec).
int32_t readDimension(std::u16string_view field) noexcept {
    const auto [negative, rest] = text::splitSign(field);
    // Accumulate the magnitude, saturating just past the 32-bit range so that
    // any number of digits is read without overflow.
    constexpr int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t magnitude = 0;
    for (char16_t unit : rest) {
        int digit = digitValue(unit);
        if (digit < 0) break;
        magnitude = magnitude * 10 + digit;
        if (magnitude > limit) magnitude = limit;
    }
    int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);  // -2^31 is the smallest value possible here
}

}  // namespace

bool parseSearchSpec(std::u16string_view searchSpecification, int32_t level, int32_t& targetWidth,
                     int32_t& targetHeight, std::u16string& titlePattern) {
    if (level < 0) return false;

    int32_t linePosition = 0;
    std::u16string_view line = text::nextToken(searchSpecification, lineFeed, linePosition);
    for (int32_t index = 0; index < level && !line.empty(); ++index) {
        line = text::nextToken(searchSpecification, lineFeed, linePosition);
    }
    if (line.empty()) return false;

    int32_t fieldPosition = 0;
    std::u16string_view width = text::nextToken(line, comma, fieldPosition);
    std::u16string_view height = text::nextToken(line, comma, fieldPosition);
    std::u16string_view title = text::nextToken(line, comma, fieldPosition);

    titlePattern.assign(title);
    targetWidth = readDimension(width);
    targetHeight = readDimension(height);
    return true;
}

}  // namespace hookhelper

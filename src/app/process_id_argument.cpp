#include "app/process_id_argument.h"

#include <charconv>
#include <limits>
#include <string>

#include "text/number_text.h"

namespace hookhelper {
namespace {

bool isArgumentSpace(char16_t unit) noexcept {
    return unit == u' ' || (unit >= u'\t' && unit <= u'\r');
}

using text::isAsciiDigit;

bool isExponentLetter(char16_t unit) noexcept {
    return unit == u'e' || unit == u'E' || unit == u'd' || unit == u'D';
}

// Reads the digits at `index` onward, appending them to `out`; returns how many.
size_t appendDigits(std::u16string_view text, size_t& index, std::string& out) {
    const size_t start = index;
    while (index < text.size() && isAsciiDigit(text[index])) {
        out += static_cast<char>(text[index]);
        ++index;
    }
    return index - start;
}

// The longest number at the start of `argument`, rewritten in the one form
// that std::from_chars reads without any choice of its own:
// [-]digits[.digits][e[-]digits]. Empty when there is no number.
std::string numberText(std::u16string_view argument) {
    size_t index = 0;
    while (index < argument.size() && isArgumentSpace(argument[index])) ++index;

    std::string number;
    if (index < argument.size() && (argument[index] == u'+' || argument[index] == u'-')) {
        if (argument[index] == u'-') number += '-';
        ++index;
    }

    std::string integerDigits;
    std::string fractionDigits;
    appendDigits(argument, index, integerDigits);
    if (index < argument.size() && argument[index] == u'.') {
        ++index;
        appendDigits(argument, index, fractionDigits);
    }
    if (integerDigits.empty() && fractionDigits.empty()) return {};
    number += integerDigits.empty() ? "0" : integerDigits;
    if (!fractionDigits.empty()) number += "." + fractionDigits;

    // The exponent counts only with digits; otherwise reading stops before its letter.
    if (index < argument.size() && isExponentLetter(argument[index])) {
        size_t exponentIndex = index + 1;
        std::string exponent = "e";
        if (exponentIndex < argument.size() &&
            (argument[exponentIndex] == u'+' || argument[exponentIndex] == u'-')) {
            if (argument[exponentIndex] == u'-') exponent += '-';
            ++exponentIndex;
        }
        if (appendDigits(argument, exponentIndex, exponent) > 0) number += exponent;
    }
    return number;
}

// Truncation toward zero; a value outside the signed 64-bit range gives its
// smallest value, as the x64 conversion instruction does.
int64_t truncateToInt64(double value) noexcept {
    constexpr double twoTo63 = 9223372036854775808.0;
    if (!(value >= -twoTo63 && value < twoTo63)) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

}  // namespace

uint32_t readWatchedProcessId(std::u16string_view argument) noexcept {
    // Running out of memory for this copy ends the process (noexcept); a
    // command line holds at most 32767 characters.
    const std::string number = numberText(argument);
    if (number.empty()) return 0;

    double value = 0.0;
    const std::from_chars_result result =
        std::from_chars(number.data(), number.data() + number.size(), value);
    // Out of range is overflow (infinity, out of the 64-bit range) or
    // underflow (truncates to 0): either way the low 32 bits are 0.
    if (result.ec != std::errc{}) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(truncateToInt64(value)));
}

}  // namespace hookhelper

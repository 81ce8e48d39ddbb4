#pragma once
// The character rules that the number readers of requests, search
// specifications and the helper's command line share.

#include <string_view>

namespace hookhelper::text {

// '0' to '9': the only digits of process ids and of the command line (the
// width and height of a search specification read more scripts).
[[nodiscard]] constexpr bool isAsciiDigit(char16_t unit) noexcept { return unit >= u'0' && unit <= u'9'; }

// A number's text split after its white space and its one optional sign:
// whether the sign was a minus, and the code units that follow the sign (the
// digits and whatever comes after them).
//
// White space is U+0009..U+000D, U+0020, U+00A0, and every code unit above
// U+00FF that the C library's iswspace marks as a space (so that range follows
// the platform the helper runs on).
struct SignedText {
    bool negative = false;
    std::u16string_view rest;
};
[[nodiscard]] SignedText splitSign(std::u16string_view text) noexcept;

}  // namespace hookhelper::text

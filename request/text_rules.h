#pragma once
// Character rules shared by the number readers of requests and search
// specifications.

#include <string_view>

// White space before a number: U+0009..U+000D, U+0020, U+00A0, and every code
// unit above U+00FF that the C library's iswspace marks as a space (so that
// range follows the platform the helper runs on).
[[nodiscard]] bool isNumberSpace(char16_t unit) noexcept;

// A number's text split after its white space and its one optional sign:
// whether the sign was a minus, and the code units that follow the sign (the
// digits and whatever comes after them).
struct SignedText {
    bool negative = false;
    std::u16string_view rest;
};
[[nodiscard]] SignedText splitSign(std::u16string_view text) noexcept;

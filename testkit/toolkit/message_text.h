#pragma once
// Wide text in the messages of tests, fixtures and tools, narrowed on purpose.
// Building a std::string from the iterators of wide text narrows every code unit
// silently with libstdc++ and warns with Microsoft's library (C4244): this is
// the one place that narrows, and it says what it does with what does not fit.

#include <string>
#include <string_view>

namespace hookhelper {

namespace message_text_detail {
template <typename Unit>
[[nodiscard]] std::string narrow(std::basic_string_view<Unit> text) {
    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string narrowed;
    narrowed.reserve(text.size());
    for (const Unit unit : text) {
        const auto value = static_cast<unsigned long>(unit);
        if (value < 0x80) {
            narrowed += static_cast<char>(value);
            continue;
        }
        narrowed += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) narrowed += hexDigits[(value >> shift) & 0xf];
    }
    return narrowed;
}
}  // namespace message_text_detail

// ASCII as it is, every other UTF-16 code unit as \uXXXX (for messages only: a
// console of any code page shows it, and nothing reads it back).
[[nodiscard]] inline std::string asciiOrEscaped(std::u16string_view text) {
    return message_text_detail::narrow(text);
}
[[nodiscard]] inline std::string asciiOrEscaped(std::wstring_view text) {
    return message_text_detail::narrow(text);
}

}  // namespace hookhelper

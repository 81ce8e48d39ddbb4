#pragma once
// The portable code speaks char16_t, Win32 speaks wchar_t; on Windows both are
// UTF-16 code units of the same size, and these views cross between them.

#include <cstddef>
#include <string>
#include <string_view>

namespace hookhelper {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 text is UTF-16");

[[nodiscard]] inline const wchar_t* asWide(const char16_t* text) noexcept {
    return reinterpret_cast<const wchar_t*>(text);
}
[[nodiscard]] inline wchar_t* asWide(char16_t* text) noexcept {
    return reinterpret_cast<wchar_t*>(text);
}
[[nodiscard]] inline std::u16string_view asU16(const wchar_t* text, std::size_t length) noexcept {
    return {reinterpret_cast<const char16_t*>(text), length};
}
[[nodiscard]] inline std::u16string_view asU16(std::wstring_view text) noexcept {
    return asU16(text.data(), text.size());
}
[[nodiscard]] inline std::wstring_view asWide(std::u16string_view text) noexcept {
    return {asWide(text.data()), text.size()};
}

}  // namespace hookhelper

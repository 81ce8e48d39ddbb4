#include "text/next_token.h"

#include <limits>

namespace hookhelper::text {
namespace {

bool isDelimiter(char16_t unit, std::u16string_view delimiters) noexcept {
    return delimiters.find(unit) != std::u16string_view::npos;
}

std::u16string_view reportEnd(int32_t& position) noexcept {
    position = -1;
    return {};
}

}  // namespace

std::u16string_view nextToken(std::u16string_view text, std::u16string_view delimiters,
                              int32_t& position) noexcept {
    // Positions are 32-bit; a text never comes near that length (requests hold
    // at most 4096 code units), but the index arithmetic below must not wrap.
    constexpr size_t maxLength = std::numeric_limits<int32_t>::max() - 1;
    if (text.size() > maxLength) text = text.substr(0, maxLength);

    if (position < 0) return reportEnd(position);
    auto index = static_cast<size_t>(position);
    if (index >= text.size()) return reportEnd(position);

    while (index < text.size() && isDelimiter(text[index], delimiters)) ++index;
    if (index == text.size()) return reportEnd(position);

    size_t end = index;
    while (end < text.size() && !isDelimiter(text[end], delimiters)) ++end;

    // Just past the delimiter that ended the token, or length + 1 at the end.
    position = static_cast<int32_t>(end + 1);
    return text.substr(index, end - index);
}

}  // namespace hookhelper::text

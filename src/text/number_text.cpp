#include "text/number_text.h"

#include <cwctype>

namespace hookhelper::text {
namespace {

bool isNumberSpace(char16_t unit) noexcept {
    if (unit >= 0x0009 && unit <= 0x000D) return true;
    if (unit == 0x0020 || unit == 0x00A0) return true;
    if (unit <= 0x00FF) return false;
    return std::iswspace(static_cast<std::wint_t>(unit)) != 0;
}

// The code units that a number may start with are skipped past this white space.
std::u16string_view skipNumberSpace(std::u16string_view text) noexcept {
    size_t index = 0;
    while (index < text.size() && isNumberSpace(text[index])) ++index;
    return text.substr(index);
}

}  // namespace

SignedText splitSign(std::u16string_view text) noexcept {
    SignedText split{false, skipNumberSpace(text)};
    if (!split.rest.empty() && (split.rest.front() == u'+' || split.rest.front() == u'-')) {
        split.negative = split.rest.front() == u'-';
        split.rest.remove_prefix(1);
    }
    return split;
}

}  // namespace hookhelper::text

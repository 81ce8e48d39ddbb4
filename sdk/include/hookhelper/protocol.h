#pragma once
// hookhelper/protocol.h: what the helper and its clients must agree on, the
// pipe's name, the hook library's name and the text of a request and of its
// reply. No system call and no <windows.h>: the helper itself includes this
// header alone, and the text is tested natively.
//
// Needs C++17 (string views, inline variables).

#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201703L
#error "hookhelper needs C++17 or later: -std=c++17 (g++, clang) or /std:c++17 (MSVC, clang-cl)"
#endif

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hookhelper {

// The one pipe the helper serves, the same for every session and user.
inline constexpr wchar_t helperPipeName[] = L"\\\\.\\pipe\\vandelhookhelper";

// The application's hook library, which the helper loads from its own folder.
inline constexpr wchar_t helperHookLibraryName[] = L"vandrelhook_x64.dll";

// The text of a "GetClosestWin" request for `processId` and `specification`
// ("<width>,<height>,<title>"), without the NUL that ends it on the pipe.
[[nodiscard]] inline std::u16string closestWindowRequest(uint32_t processId, std::u16string_view specification) {
    const std::string digits = std::to_string(processId);
    std::u16string text = u"GetClosestWin ";
    text.append(digits.begin(), digits.end());
    text += u' ';
    text.append(specification);
    return text;
}

// Reads a reply: decimal digits with an optional minus, ended by a NUL, as
// UTF-16LE bytes; false when the bytes are anything else.
[[nodiscard]] inline bool parseReply(const std::vector<uint8_t>& reply, int32_t& value) noexcept {
    if (reply.size() < 4 || reply.size() % 2 != 0) return false;
    const size_t units = reply.size() / 2;
    auto unitAt = [&](size_t index) {
        return static_cast<char16_t>(reply[2 * index] | (reply[2 * index + 1] << 8));
    };
    if (unitAt(units - 1) != u'\0') return false;
    size_t index = 0;
    const bool negative = unitAt(0) == u'-';
    if (negative) ++index;
    if (index >= units - 1) return false;
    int64_t magnitude = 0;
    for (; index < units - 1; ++index) {
        const char16_t unit = unitAt(index);
        if (unit < u'0' || unit > u'9' || magnitude > 2147483648) return false;
        magnitude = magnitude * 10 + (unit - u'0');
    }
    const int64_t result = negative ? -magnitude : magnitude;
    if (result < INT32_MIN || result > INT32_MAX) return false;
    value = static_cast<int32_t>(result);
    return true;
}

}  // namespace hookhelper

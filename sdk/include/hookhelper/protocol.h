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

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hookhelper {

// The one pipe the helper serves, the same for every session and user.
inline constexpr wchar_t helperPipeName[] = L"\\\\.\\pipe\\vandelhookhelper";

// The application's hook library, which the helper loads from its own folder.
inline constexpr wchar_t helperHookLibraryName[] = L"vandrelhook_x64.dll";

// The most the helper takes as one request message, its NUL included: a
// longer one is dropped unanswered. So a request text holds at most 4095
// UTF-16 code units.
inline constexpr size_t requestMessageLimitBytes = 8192;
inline constexpr size_t requestTextLimitUnits = requestMessageLimitBytes / sizeof(char16_t) - 1;

// A window's title is read into 100 code units, so it is compared in its
// first 99 at most.
inline constexpr size_t windowTitleLimitUnits = 99;

// Where the title stands in a search specification, as the helper reads it:
// the third comma-separated field of the first line, where empty lines and
// empty fields do not count. `length` 0: an empty title.
struct TitleSpan {
    size_t offset = 0;
    size_t length = 0;
};

[[nodiscard]] inline TitleSpan titleOf(std::u16string_view specification) noexcept {
    const size_t lineStart = specification.find_first_not_of(u'\n');
    if (lineStart == std::u16string_view::npos) return {specification.size(), 0};
    const size_t lineEnd = std::min(specification.find(u'\n', lineStart), specification.size());
    size_t position = lineStart;
    for (int field = 1;; ++field) {
        while (position < lineEnd && specification[position] == u',') ++position;
        const size_t end = std::min(specification.find(u',', position), lineEnd);
        if (field == 3 || position == lineEnd) return {position, field == 3 ? end - position : 0};
        position = end;
    }
}

// Why a question cannot be asked as given: each would get the answer to
// another question than the one meant, or none at all.
enum class RequestFault {
    None,
    HoldsSpace,      // the request's third token, and with it the title, would end at the space
    TitleTooLong,    // no window's title could match: windows are compared in their first 99 code units
    RequestTooLong,  // the helper would drop the message unanswered
};

// Says which rule a question breaks, and its limit.
[[nodiscard]] inline const char* describe(RequestFault fault) noexcept {
    switch (fault) {
        case RequestFault::None: return "no fault";
        case RequestFault::HoldsSpace:
            return "the search specification holds a space: the request's third token, and with it the title, "
                   "would end there (a title cannot hold a space)";
        case RequestFault::TitleTooLong:
            return "the title is 100 code units or longer: a window's title is compared in its first 99, so no "
                   "window could match";
        case RequestFault::RequestTooLong:
            return "the request is longer than the helper takes: 8192 bytes in one message, 4095 UTF-16 code "
                   "units and the NUL";
    }
    return "unknown fault";
}

// Checks a request text before it is sent: RequestTooLong or None.
[[nodiscard]] inline RequestFault checkRequestText(std::u16string_view text) noexcept {
    return text.size() > requestTextLimitUnits ? RequestFault::RequestTooLong : RequestFault::None;
}

// Checks a search specification before it is sent. A title of 100 code units
// or more can still match by the title-prefix rule of `vpnui.exe` processes
// (equal up to the first '|', which a window's title then has within its
// first 99 code units), so it is refused only without a '|' there.
[[nodiscard]] inline RequestFault checkSpecification(std::u16string_view specification) noexcept {
    if (specification.find(u' ') != std::u16string_view::npos) return RequestFault::HoldsSpace;
    const TitleSpan title = titleOf(specification);
    if (title.length <= windowTitleLimitUnits) return RequestFault::None;
    const std::u16string_view compared = specification.substr(title.offset, windowTitleLimitUnits);
    if (compared.find(u'|') != std::u16string_view::npos) return RequestFault::None;
    return RequestFault::TitleTooLong;
}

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

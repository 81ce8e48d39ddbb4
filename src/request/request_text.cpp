#include "request/request_text.h"

#include <algorithm>
#include <array>

#include "text/next_token.h"
#include "text/number_text.h"

namespace hookhelper {
namespace {

constexpr std::u16string_view keyword = u"GetClosestWin";
constexpr std::u16string_view space = u" ";

using text::isAsciiDigit;

// The process-id rule of ClosestWinRequest::processId.
std::optional<uint32_t> readProcessId(std::u16string_view token) noexcept {
    const auto [negative, rest] = text::splitSign(token);
    if (rest.empty() || !isAsciiDigit(rest.front())) return std::nullopt;

    // Unsigned arithmetic wraps modulo 2^32, which is the rule for long numbers.
    uint32_t value = 0;
    for (char16_t unit : rest) {
        if (!isAsciiDigit(unit)) break;
        value = value * 10u + static_cast<uint32_t>(unit - u'0');
    }
    return negative ? 0u - value : value;
}

}  // namespace

std::u16string_view requestText(const char16_t* buffer, size_t bytesRead,
                                size_t capacityUnits) noexcept {
    const size_t units = std::min(bytesRead / sizeof(char16_t), capacityUnits);
    if (units == 0) return {};
    const std::u16string_view received(buffer, units);
    return received.substr(0, received.find(u'\0'));
}

ClosestWinRequest readClosestWinRequest(std::u16string_view message) noexcept {
    ClosestWinRequest request;
    int32_t position = 0;
    if (text::nextToken(message, space, position) != keyword) return request;
    request.recognised = true;
    request.processId = readProcessId(text::nextToken(message, space, position));
    request.searchSpecification = text::nextToken(message, space, position);
    return request;
}

size_t writeReply(int32_t value, char16_t* reply, size_t capacityUnits) noexcept {
    // 11 characters hold every value: a minus sign and 10 digits.
    std::array<char16_t, 11> decimal{};
    size_t begin = decimal.size();
    // The magnitude as unsigned, so that the most negative value has one too.
    const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    uint32_t rest = magnitude;
    do {
        decimal[--begin] = static_cast<char16_t>(u'0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (value < 0) decimal[--begin] = u'-';

    if (capacityUnits == 0) return 0;
    const size_t characters = std::min(decimal.size() - begin, capacityUnits - 1);
    std::copy_n(decimal.begin() + static_cast<std::ptrdiff_t>(begin), characters, reply);
    reply[characters] = u'\0';
    return (characters + 1) * sizeof(char16_t);  // the NUL is sent too
}

int32_t replyValueOfHandle(uint64_t handleValue) noexcept {
    return static_cast<int32_t>(static_cast<uint32_t>(handleValue));
}

}  // namespace hookhelper

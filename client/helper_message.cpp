#include "client/helper_message.h"

std::u16string closestWindowRequest(uint32_t processId, std::u16string_view specification) {
    std::u16string text = u"GetClosestWin " + decimalText(processId) + u" ";
    text.append(specification);
    return text;
}

bool parseReply(const std::vector<uint8_t>& reply, int32_t& value) noexcept {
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

std::u16string decimalText(int64_t value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

#pragma once
// The text of one exchange with the helper: the "GetClosestWin" request a
// client sends and the reply it reads back. No system call, so it is tested
// natively.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// `value` in decimal digits, with a minus when negative, as it stands in a
// request or a reply.
[[nodiscard]] std::u16string decimalText(int64_t value);

// The text of a "GetClosestWin" request for `processId` and `specification`,
// without the NUL that ends it on the pipe.
[[nodiscard]] std::u16string closestWindowRequest(uint32_t processId, std::u16string_view specification);

// Reads a reply: decimal digits with an optional minus, ended by a NUL, as
// UTF-16LE bytes; false when the bytes are anything else.
[[nodiscard]] bool parseReply(const std::vector<uint8_t>& reply, int32_t& value) noexcept;

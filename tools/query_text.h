#pragma once
// The text of a query: the query tool's command line, the request it sends and
// the reply it reads. No system call, so it is tested natively.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct QueryCommand {
    bool help = false;
    bool version = false;
    bool explain = false;
    std::u16string request;  // the request text, without its NUL
};

// Reads the arguments after the program's name into `command`. The result is
// the complaint to show above the usage, empty when the command line is good.
[[nodiscard]] std::u16string readQueryArguments(const std::vector<std::u16string>& arguments, QueryCommand& command);

// `value` in decimal digits, with a minus when negative, as it stands in a
// request or a reply.
[[nodiscard]] std::u16string decimalText(int64_t value);

// The text of a "GetClosestWin" request for `processId` and `specification`.
[[nodiscard]] std::u16string closestWindowRequest(uint32_t processId, std::u16string_view specification);

// Reads a reply: decimal digits with an optional minus, ended by a NUL, as
// UTF-16LE bytes.
[[nodiscard]] bool parseReply(const std::vector<uint8_t>& reply, int32_t& value) noexcept;

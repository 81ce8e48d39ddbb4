#pragma once
// The query tool's command line, the request it makes of it (the request and
// reply text itself is the protocol's, hookhelper/protocol.h), and what the helper
// makes of the request it is sent. No system call, so it is tested natively.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hookhelper/protocol.h"

namespace hookhelper {

struct QueryCommand {
    bool help = false;
    bool version = false;
    bool explain = false;
    std::u16string request;  // the request text, without its NUL
    std::u16string pipeName;  // --pipe: another helper's pipe; empty: the helper's own
};

// Reads the arguments after the program's name into `command`. The result is
// the one line that says what is wrong, empty when the command line is good.
[[nodiscard]] std::u16string readQueryArguments(const std::vector<std::u16string>& arguments, QueryCommand& command);

// What the helper makes of a request text, read as the helper reads it.
struct SentRequest {
    // Not recognised: the helper sends the previous reply of that pipe
    // instance again (0 before its first), which answers nothing of this request.
    bool recognised = false;
    std::optional<uint32_t> processId;  // the process asked about; none when the id holds no digit
    // The search specification as the helper reads it: the client-area size
    // and the title it looks for.
    int32_t width = 0;
    int32_t height = 0;
    std::u16string title;
    // The request's text after the title, when it holds more than separators:
    // the helper reads the title only up to the space, comma or line feed
    // that begins it, and ignores it.
    std::u16string afterTitle;
};
[[nodiscard]] SentRequest readSentRequest(std::u16string_view request);

// What --explain says about the title the helper looked for: where it was
// cut, and whether a window's title can match one that long. Empty lines
// none; each line ends with a line feed.
[[nodiscard]] std::u16string titleNotes(const SentRequest& request);

}  // namespace hookhelper

#pragma once
// The query tool's command line and the request it makes of it (the request
// and reply text itself is the client's, client/helper_message.h). No system
// call, so it is tested natively.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/helper_message.h"

struct QueryCommand {
    bool help = false;
    bool version = false;
    bool explain = false;
    std::u16string request;  // the request text, without its NUL
    std::u16string pipeName;  // --pipe: another helper's pipe; empty: the helper's own
};

// Reads the arguments after the program's name into `command`. The result is
// the complaint to show above the usage, empty when the command line is good.
[[nodiscard]] std::u16string readQueryArguments(const std::vector<std::u16string>& arguments, QueryCommand& command);

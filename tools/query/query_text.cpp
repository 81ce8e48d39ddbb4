#include "query/query_text.h"

#include <optional>

#include "request/request_text.h"
#include "search/search_spec.h"

namespace hookhelper {

namespace {

// Decimal digits only, up to `limit`.
std::optional<uint32_t> readDecimal(std::u16string_view text, uint32_t limit) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    uint64_t value = 0;
    for (const char16_t unit : text) {
        if (unit < u'0' || unit > u'9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(unit - u'0');
    }
    if (value > limit) return std::nullopt;
    return static_cast<uint32_t>(value);
}

// Checks a search specification: the helper answers every one, reading it
// its own way (readSentRequest says how), except that the request's third
// token ends at a space, so a space would send the helper another one than
// the one given. The result is empty when it goes as given.
std::u16string checkSearchSpecification(std::u16string_view text) {
    if (text.find(u' ') != std::u16string_view::npos) {
        return u"the search specification cannot hold a space: the helper would read it only up to the space";
    }
    return {};
}

}  // namespace

std::u16string readQueryArguments(const std::vector<std::u16string>& arguments, QueryCommand& command) {
    if (arguments.empty()) return u"missing arguments";
    std::vector<std::u16string> positional;
    std::optional<std::u16string> rawText;
    for (size_t index = 0; index < arguments.size(); ++index) {
        const std::u16string& argument = arguments[index];
        if (argument == u"--help" || argument == u"-h" || argument == u"/?") {
            command.help = true;
        } else if (argument == u"--version") {
            command.version = true;
        } else if (argument == u"--explain") {
            command.explain = true;
        } else if (argument == u"--pipe") {
            if (!command.pipeName.empty() || index + 1 == arguments.size() || arguments[index + 1].empty()) {
                return u"--pipe takes exactly one pipe name";
            }
            command.pipeName = arguments[++index];
        } else if (argument == u"--raw") {
            // The next argument is the text, whatever it looks like.
            if (rawText || index + 1 == arguments.size()) return u"--raw takes exactly one text";
            rawText = arguments[++index];
        } else if (argument.size() > 1 && argument[0] == u'-' && argument[1] == u'-') {
            return u"unknown option " + argument;
        } else {
            positional.push_back(argument);
        }
    }
    if (command.help || command.version) return {};
    if (rawText) {
        if (!positional.empty()) return u"--raw takes exactly one text";
        command.request = *rawText;
        return {};
    }
    if (positional.size() != 2) return u"expected a process id and a search specification";
    const std::optional<uint32_t> processId = readDecimal(positional[0], UINT32_MAX);
    if (!processId) return u"the process id must be a decimal number below 2^32, not \"" + positional[0] + u"\"";
    if (std::u16string complaint = checkSearchSpecification(positional[1]); !complaint.empty()) return complaint;
    command.request = closestWindowRequest(*processId, positional[1]);
    return {};
}

SentRequest readSentRequest(std::u16string_view request) noexcept {
    // The tool sends the text and a NUL; an argument never holds a NUL itself.
    const ClosestWinRequest read = readClosestWinRequest(request);
    SentRequest sent;
    sent.recognised = read.recognised;
    sent.processId = read.processId;
    // No line: the helper looks for 0 x 0 and the empty title, as read here.
    parseSearchSpec(read.searchSpecification, 0, sent.width, sent.height, sent.title);
    return sent;
}

}  // namespace hookhelper

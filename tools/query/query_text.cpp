#include "query/query_text.h"

#include <algorithm>
#include <optional>
#include <string>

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

std::u16string asU16Text(const char* ascii) {
    std::u16string text;
    for (; *ascii != '\0'; ++ascii) text.push_back(static_cast<char16_t>(*ascii));
    return text;
}

// Checks a search specification: the helper answers every one, reading it
// its own way (readSentRequest says how), except what the application's
// client refuses too: a space, which ends the request's third token, and a
// title no window's title can match. The result is empty when it goes as given.
std::u16string checkSearchSpecification(std::u16string_view text) {
    switch (checkSpecification(text)) {
        case RequestFault::None: return {};
        case RequestFault::HoldsSpace:
            return u"the search specification cannot hold a space: the helper would read it only up to the space";
        case RequestFault::TitleTooLong:
        case RequestFault::RequestTooLong: break;
    }
    return asU16Text(describe(checkSpecification(text)));
}

std::u16string checkRequestLength(std::u16string_view request) {
    if (checkRequestText(request) == RequestFault::None) return {};
    return asU16Text(describe(RequestFault::RequestTooLong));
}

// A text as one line: control characters as escapes.
std::u16string oneLine(std::u16string_view text) {
    static constexpr char16_t hex[] = u"0123456789ABCDEF";
    std::u16string line;
    for (const char16_t unit : text) {
        if (unit == u'\n') {
            line += u"\\n";
        } else if (unit == u'\r') {
            line += u"\\r";
        } else if (unit == u'\t') {
            line += u"\\t";
        } else if (unit < 0x20) {
            line += u"\\x";
            line.push_back(hex[unit >> 4]);
            line.push_back(hex[unit & 0xF]);
        } else {
            line.push_back(unit);
        }
    }
    return line;
}

std::u16string nameOfSeparator(char16_t unit) {
    switch (unit) {
        case u' ': return u"space";
        case u',': return u"comma";
        default: return u"line feed";
    }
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
        if (std::u16string complaint = checkRequestLength(*rawText); !complaint.empty()) return complaint;
        command.request = *rawText;
        return {};
    }
    if (positional.size() != 2) return u"expected a process id and a search specification";
    const std::optional<uint32_t> processId = readDecimal(positional[0], UINT32_MAX);
    if (!processId) return u"the process id must be a decimal number below 2^32, not \"" + positional[0] + u"\"";
    if (std::u16string complaint = checkSearchSpecification(positional[1]); !complaint.empty()) return complaint;
    std::u16string request = closestWindowRequest(*processId, positional[1]);
    if (std::u16string complaint = checkRequestLength(request); !complaint.empty()) return complaint;
    command.request = std::move(request);
    return {};
}

SentRequest readSentRequest(std::u16string_view request) {
    // The tool sends the text and a NUL; an argument never holds a NUL itself.
    const ClosestWinRequest read = readClosestWinRequest(request);
    SentRequest sent;
    sent.recognised = read.recognised;
    sent.processId = read.processId;
    // No line: the helper looks for 0 x 0 and the empty title, as read here.
    parseSearchSpec(read.searchSpecification, 0, sent.width, sent.height, sent.title);
    // Without a search specification there is no title to cut.
    if (!read.recognised || read.searchSpecification.empty()) return sent;
    // The search specification is a view into the request: what follows the
    // title there is what the helper ignores.
    const TitleSpan span = titleOf(read.searchSpecification);
    const size_t titleEnd =
        static_cast<size_t>(read.searchSpecification.data() - request.data()) + span.offset + span.length;
    const std::u16string_view rest = request.substr(std::min(titleEnd, request.size()));
    if (rest.find_first_not_of(u" ,\n") != std::u16string_view::npos) sent.afterTitle = rest;
    return sent;
}

std::u16string titleNotes(const SentRequest& request) {
    std::u16string notes;
    if (!request.afterTitle.empty()) {
        notes += u"  title cut at the " + nameOfSeparator(request.afterTitle.front()) +
                 u" after it: the helper ignores \"" + oneLine(request.afterTitle) + u"\"\n";
    }
    if (request.title.size() > windowTitleLimitUnits) {
        const std::u16string length = asU16Text(std::to_string(request.title.size()).c_str());
        notes += u"  the title has " + length + u" code units; a window's title is compared in its first 99";
        notes += checkSpecification(u"0,0," + request.title) == RequestFault::TitleTooLong
                     ? u", so no window's title can match it\n"
                     : u": only the title-prefix rule of vpnui.exe processes (up to the first '|') can match it\n";
    }
    return notes;
}

}  // namespace hookhelper

// The query tool's command line: what each malformed one is rejected for, and
// the request a good one sends; the reply text it reads back.
#include "tools/query_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string narrow(std::u16string_view text) {
    std::string result;
    for (const char16_t unit : text) result.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    return result;
}

std::string shown(const std::vector<std::u16string>& arguments) {
    std::string text;
    for (const std::u16string& argument : arguments) text += "[" + narrow(argument) + "]";
    return text;
}

struct RejectedCase {
    std::vector<std::u16string> arguments;
    const char16_t* complaint;
};

TEST(QueryArguments, MalformedCommandLinesAreRejectedForTheirOwnFault) {
    const RejectedCase cases[] = {
        {{}, u"missing arguments"},
        {{u"1234"}, u"expected a process id and a search specification"},
        {{u"1234", u"800,600,Main", u"extra"}, u"expected a process id and a search specification"},
        {{u"--explain", u"800,600,Main"}, u"expected a process id and a search specification"},
        {{u"--raw"}, u"--raw takes exactly one text"},
        {{u"--raw", u"one", u"two"}, u"--raw takes exactly one text"},
        {{u"--raw", u"one", u"--raw", u"two"}, u"--raw takes exactly one text"},
        {{u"--frobnicate", u"1234", u"800,600,Main"}, u"unknown option --frobnicate"},
        {{u"abc", u"800,600,Main"}, u"the process id must be a decimal number below 2^32, not \"abc\""},
        {{u"-5", u"800,600,Main"}, u"the process id must be a decimal number below 2^32, not \"-5\""},
        {{u"+5", u"800,600,Main"}, u"the process id must be a decimal number below 2^32, not \"+5\""},
        {{u"0x10", u"800,600,Main"}, u"the process id must be a decimal number below 2^32, not \"0x10\""},
        {{u"4294967296", u"800,600,Main"}, u"the process id must be a decimal number below 2^32, not \"4294967296\""},
        {{u"00000000001", u"800,600,Main"}, u"the process id must be a decimal number below 2^32, not \"00000000001\""},
        {{u"", u"800,600,Main"}, u"the process id must be a decimal number below 2^32, not \"\""},
        {{u"1234", u"800x600"}, u"the search specification reads <width>,<height>,<title>"},
        {{u"1234", u"800,600"}, u"the search specification reads <width>,<height>,<title>"},
        {{u"1234", u"wide,600,Main"}, u"width and height must be decimal numbers below 2^31"},
        {{u"1234", u"800,,Main"}, u"width and height must be decimal numbers below 2^31"},
        {{u"1234", u",600,Main"}, u"width and height must be decimal numbers below 2^31"},
        {{u"1234", u"800,2147483648,Main"}, u"width and height must be decimal numbers below 2^31"},
        {{u"1234", u"-800,600,Main"}, u"width and height must be decimal numbers below 2^31"},
        {{u"1234", u"800,600,Untitled - Notepad"}, u"the title cannot hold a space, a comma or a line feed"},
        {{u"1234", u"800,600,Main,Other"}, u"the title cannot hold a space, a comma or a line feed"},
        {{u"1234", u"800,600,Two\nLines"}, u"the title cannot hold a space, a comma or a line feed"},
    };
    for (const RejectedCase& c : cases) {
        SCOPED_TRACE(shown(c.arguments));
        QueryCommand command;
        EXPECT_EQ(narrow(readQueryArguments(c.arguments, command)), narrow(c.complaint));
        EXPECT_EQ(narrow(command.request), "") << "a rejected command line has nothing to send";
    }
}

struct AcceptedCase {
    std::vector<std::u16string> arguments;
    bool help;
    bool explain;
    const char16_t* request;
};

TEST(QueryArguments, GoodCommandLinesGiveTheRequestToSend) {
    const AcceptedCase cases[] = {
        {{u"1234", u"800,600,Main"}, false, false, u"GetClosestWin 1234 800,600,Main"},
        {{u"4294967295", u"0,0,"}, false, false, u"GetClosestWin 4294967295 0,0,"},
        {{u"0", u"2147483647,1,Main|Doc"}, false, false, u"GetClosestWin 0 2147483647,1,Main|Doc"},
        {{u"007", u"800,600,Main"}, false, false, u"GetClosestWin 7 800,600,Main"},
        {{u"1234", u"800,600,Main", u"--explain"}, false, true, u"GetClosestWin 1234 800,600,Main"},
        {{u"--explain", u"1234", u"800,600,Main"}, false, true, u"GetClosestWin 1234 800,600,Main"},
        {{u"--raw", u"  getclosestwin\t+42 1,2,A B  x"}, false, false, u"  getclosestwin\t+42 1,2,A B  x"},
        {{u"--raw", u"--help"}, false, false, u"--help"},
        {{u"--raw", u""}, false, false, u""},
        {{u"--help"}, true, false, u""},
        {{u"/?"}, true, false, u""},
        {{u"-h", u"not", u"checked"}, true, false, u""},
    };
    for (const AcceptedCase& c : cases) {
        SCOPED_TRACE(shown(c.arguments));
        QueryCommand command;
        EXPECT_EQ(narrow(readQueryArguments(c.arguments, command)), "");
        EXPECT_EQ(command.help, c.help);
        EXPECT_EQ(command.explain, c.explain);
        EXPECT_EQ(narrow(command.request), narrow(c.request));
    }
}

TEST(QueryArguments, VersionAsksForNothingElse) {
    const std::vector<std::vector<std::u16string>> commandLines = {
        {u"--version"},
        {u"--version", u"not", u"checked"},
        {u"1234", u"800,600,Main", u"--version"},
    };
    for (const std::vector<std::u16string>& arguments : commandLines) {
        SCOPED_TRACE(shown(arguments));
        QueryCommand command;
        EXPECT_EQ(narrow(readQueryArguments(arguments, command)), "");
        EXPECT_TRUE(command.version);
        EXPECT_EQ(narrow(command.request), "") << "asking for the version sends nothing";
    }
}

std::vector<uint8_t> utf16Bytes(std::u16string_view text) {
    std::vector<uint8_t> bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
}

TEST(QueryReply, OnlyANulEndedDecimalInRangeIsRead) {
    using namespace std::string_literals;
    const struct {
        std::u16string text;
        bool read;
        int32_t value;
    } cases[] = {
        {u"0\0"s, true, 0},
        {u"658220\0"s, true, 658220},
        {u"-2\0"s, true, -2},
        {u"2147483647\0"s, true, INT32_MAX},
        {u"-2147483648\0"s, true, INT32_MIN},
        {u"2147483648\0"s, false, 0},
        {u"-2147483649\0"s, false, 0},
        {u"99999999999999999999\0"s, false, 0},
        {u"12"s, false, 0},
        {u"12a\0"s, false, 0},
        {u"-\0"s, false, 0},
        {u"+1\0"s, false, 0},
        {u"\0"s, false, 0},
        {u"1\0\0"s, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.text));
        int32_t value = 0;
        EXPECT_EQ(parseReply(utf16Bytes(c.text), value), c.read);
        if (c.read) {
            EXPECT_EQ(value, c.value);
        }
    }
    int32_t value = 0;
    std::vector<uint8_t> odd = utf16Bytes(u"12\0"s);
    odd.pop_back();
    EXPECT_FALSE(parseReply(odd, value)) << "an odd byte count is no UTF-16 text";
}

}  // namespace

// The query tool's command line: what each malformed one is rejected for, the
// request a good one sends, and how the helper reads what was sent.
#include "query/query_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hookhelper {
namespace {

// Units from 0x80 up become '?', so two texts that differ only in such units compare equal; the
// texts compared here are ASCII.
std::string narrow(std::u16string_view text) {
    std::string result;
    for (const char16_t unit : text) result.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    return result;
}

// Brackets make empty arguments and inner spaces visible in a failure: 1234 followed by an empty
// argument shows as "[1234][]".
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
        {{u"--pipe"}, u"--pipe takes exactly one pipe name"},
        {{u"--pipe", u"", u"1234", u"800,600,Main"}, u"--pipe takes exactly one pipe name"},
        {{u"--pipe", u"a", u"--pipe", u"b", u"1234", u"800,600,Main"}, u"--pipe takes exactly one pipe name"},
        {{u"--frobnicate", u"1234", u"800,600,Main"}, u"unknown option --frobnicate"},
        {{u"abc", u"800,600,Main"}, u"the process id must be a decimal number below 2^32, not \"abc\""},
        {{u"-5", u"800,600,Main"}, u"the process id must be a decimal number below 2^32, not \"-5\""},
        {{u"+5", u"800,600,Main"}, u"the process id must be a decimal number below 2^32, not \"+5\""},
        {{u"0x10", u"800,600,Main"}, u"the process id must be a decimal number below 2^32, not \"0x10\""},
        {{u"4294967296", u"800,600,Main"}, u"the process id must be a decimal number below 2^32, not \"4294967296\""},
        {{u"00000000001", u"800,600,Main"}, u"the process id must be a decimal number below 2^32, not \"00000000001\""},
        {{u"", u"800,600,Main"}, u"the process id must be a decimal number below 2^32, not \"\""},
        {{u"1234", u"800,600,Untitled - Notepad"},
         u"the search specification cannot hold a space: the helper would read it only up to the space"},
        {{u"1234", u" 800,600,Main"},
         u"the search specification cannot hold a space: the helper would read it only up to the space"},
    };
    for (const RejectedCase& c : cases) {
        SCOPED_TRACE(shown(c.arguments).substr(0, 200));
        QueryCommand command;
        EXPECT_EQ(narrow(readQueryArguments(c.arguments, command)), narrow(c.complaint));
        EXPECT_EQ(narrow(command.request), "") << "a rejected command line has nothing to send";
    }
}

// What the application's client refuses, the tool refuses before it connects,
// with the same rule and limit; --raw is held to the helper's message size only.
TEST(QueryArguments, RefusesWhatTheClientRefuses) {
    const std::u16string longestTitle(99, u'T');
    const std::u16string tooLong = u"the request is longer than the helper takes: 8192 bytes in one message, 4095 "
                                   u"UTF-16 code units and the NUL";
    // "GetClosestWin 1 " is 16 code units: a search specification of 4079 fills the 4095.
    // Its title's '|' stands first, so that only the length can refuse it.
    const std::u16string fillingSpecification = u"1,1,|" + std::u16string(4074, u'x');
    const RejectedCase cases[] = {
        {{u"1", u"800,600," + longestTitle + u"T"},
         u"the title is 100 code units or longer: a window's title is compared in its first 99, so no window could "
         u"match"},
        {{u"1", fillingSpecification + u"x"}, tooLong.c_str()},
        {{u"--raw", std::u16string(4096, u'x')}, tooLong.c_str()},
    };
    for (const RejectedCase& c : cases) {
        SCOPED_TRACE(shown(c.arguments).substr(0, 200));
        QueryCommand command;
        EXPECT_EQ(narrow(readQueryArguments(c.arguments, command)), narrow(c.complaint));
        EXPECT_TRUE(command.request.empty()) << "a rejected command line has nothing to send";
    }
    const std::vector<std::vector<std::u16string>> accepted = {
        {u"1", u"800,600," + longestTitle},
        {u"1", fillingSpecification},
        {u"--raw", std::u16string(4095, u'x')},
    };
    for (const std::vector<std::u16string>& arguments : accepted) {
        QueryCommand command;
        EXPECT_EQ(narrow(readQueryArguments(arguments, command)), "") << shown(arguments).substr(0, 200);
        EXPECT_LE(command.request.size(), 4095u);
    }
}

struct AcceptedCase {
    std::vector<std::u16string> arguments;
    bool help;
    bool explain;
    // Without the closing NUL, which the tool's own tests find at the end of what arrives on the
    // pipe.
    const char16_t* request;
};

// The process id is read as a number and written anew, so 007 is sent as 7, while the search
// specification is passed on unit for unit. The option --explain counts before or after the two
// arguments and leaves the request unchanged. The argument after --raw is taken as text even when
// it looks like an option, so --raw --help sends "--help" and does not ask for help. A leading -h
// leaves the rest unchecked.
TEST(QueryArguments, GoodCommandLinesGiveTheRequestToSend) {
    const AcceptedCase cases[] = {
        {{u"1234", u"800,600,Main"}, false, false, u"GetClosestWin 1234 800,600,Main"},
        {{u"4294967295", u"0,0,"}, false, false, u"GetClosestWin 4294967295 0,0,"},
        {{u"0", u"2147483647,1,Main|Doc"}, false, false, u"GetClosestWin 0 2147483647,1,Main|Doc"},
        {{u"007", u"800,600,Main"}, false, false, u"GetClosestWin 7 800,600,Main"},
        // Every search specification the helper reads goes as given.
        {{u"280", u"640,480"}, false, false, u"GetClosestWin 280 640,480"},
        {{u"280", u""}, false, false, u"GetClosestWin 280 "},
        {{u"280", u"800x600"}, false, false, u"GetClosestWin 280 800x600"},
        {{u"280", u",,-800,+600,Main,Other"}, false, false, u"GetClosestWin 280 ,,-800,+600,Main,Other"},
        {{u"280", u"\n800,600,Two\nLines"}, false, false, u"GetClosestWin 280 \n800,600,Two\nLines"},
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
        // An empty complaint is how readQueryArguments reports success.
        EXPECT_EQ(narrow(readQueryArguments(c.arguments, command)), "");
        EXPECT_EQ(command.help, c.help);
        EXPECT_EQ(command.explain, c.explain);
        EXPECT_EQ(narrow(command.request), narrow(c.request));
        EXPECT_EQ(narrow(command.pipeName), "") << "the helper's own pipe unless --pipe names another";
    }
    // Checked apart from the table, whose loop expects an empty pipe name in every case. The
    // option and its value must leave the process id and the specification to be read as usual.
    QueryCommand command;
    EXPECT_EQ(narrow(readQueryArguments({u"--pipe", u"\\\\.\\pipe\\other", u"1234", u"1,1,A"}, command)), "");
    EXPECT_EQ(narrow(command.pipeName), "\\\\.\\pipe\\other");
    EXPECT_EQ(narrow(command.request), "GetClosestWin 1234 1,1,A");
}

// What the helper makes of a request the tool sends: the size and title it
// looks for, as the helper reads them (--explain prints them).
TEST(SentRequest, ReadsTheSearchSpecificationAsTheHelperDoes) {
    // Traced through ",,-800,+600,Main,Other": the empty fields are skipped, the signs are read,
    // and the fourth filled field is ignored, which leaves -800, 600 and "Main". In "800x600" the
    // number ends at the x and no second field follows, so the height is 0. The word "wide" counts
    // as 0 but keeps its place, so 600 is still the height. A title ends at a line break.
    const struct {
        const char16_t* request;
        int32_t width;
        int32_t height;
        const char16_t* title;
    } cases[] = {
        {u"GetClosestWin 280 640,480", 640, 480, u""},
        {u"GetClosestWin 280 800,600,Main", 800, 600, u"Main"},
        {u"GetClosestWin 280 800x600", 800, 0, u""},
        {u"GetClosestWin 280 ,,-800,+600,Main,Other", -800, 600, u"Main"},
        {u"GetClosestWin 280 \n300,200,Two\nLines", 300, 200, u"Two"},
        {u"GetClosestWin 280 ", 0, 0, u""},
        {u"GetClosestWin 280 wide,600,Main", 0, 600, u"Main"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.request));
        const SentRequest sent = readSentRequest(c.request);
        // Recognition does not depend on the specification: the request with nothing after the
        // process id's space is recognised too, with zero sizes and no title.
        EXPECT_TRUE(sent.recognised);
        EXPECT_EQ(sent.width, c.width);
        EXPECT_EQ(sent.height, c.height);
        EXPECT_EQ(narrow(sent.title), narrow(c.title));
    }
}

// --explain says where the helper stopped reading the title, and when no
// window's title can match one that long.
TEST(SentRequest, NotesWhereTheTitleWasCut) {
    const std::u16string longTitle(100, u'T');
    const struct {
        std::u16string request;
        std::u16string notes;
    } cases[] = {
        {u"GetClosestWin 280 800,600,Main", u""},
        {u"GetClosestWin 280 800,600", u""},
        {u"GetClosestWin 280", u""},
        {u"GetClosestWin 280 800,600,Main,,", u""},
        {u"GetClosestWin 280 800,600,Main\n", u""},
        {u"GetClosestWin 280 800,600,Report draft",
         u"  title cut at the space after it: the helper ignores \" draft\"\n"},
        {u"GetClosestWin 280 800,600,A,B", u"  title cut at the comma after it: the helper ignores \",B\"\n"},
        {u"GetClosestWin 280 800,600,A\n\t1,1,B",
         u"  title cut at the line feed after it: the helper ignores \"\\n\\t1,1,B\"\n"},
        {u"GetClosestWin 280 640,480\n1,1,B",
         u"  title cut at the line feed after it: the helper ignores \"\\n1,1,B\"\n"},
        {u"GetClosestWin 280 1,1," + longTitle,
         u"  the title has 100 code units; a window's title is compared in its first 99, so no window's title can "
         u"match it\n"},
        {u"GetClosestWin 280 1,1,A|" + longTitle,
         u"  the title has 102 code units; a window's title is compared in its first 99: only the title-prefix rule "
         u"of vpnui.exe processes (up to the first '|') can match it\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.request).substr(0, 60));
        EXPECT_EQ(narrow(titleNotes(readSentRequest(c.request))), narrow(c.notes));
    }
}

// The option wins wherever it stands: after a complete query it still suppresses the request, and
// arguments that would otherwise be rejected are not checked.
TEST(QueryArguments, VersionAsksForNothingElse) {
    const std::vector<std::vector<std::u16string>> commandLines = {
        {u"--version"},
        {u"--version", u"not", u"checked"},
        {u"1234", u"800,600,Main", u"--version"},
    };
    for (const std::vector<std::u16string>& arguments : commandLines) {
        SCOPED_TRACE(shown(arguments));
        QueryCommand command;
        // Success is needed here as well, since "not checked" would be a malformed command line
        // without --version.
        EXPECT_EQ(narrow(readQueryArguments(arguments, command)), "");
        EXPECT_TRUE(command.version);
        EXPECT_EQ(narrow(command.request), "") << "asking for the version sends nothing";
    }
}

}  // namespace
}  // namespace hookhelper

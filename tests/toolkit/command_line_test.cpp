// Quoting a child's arguments: each one must come back unchanged from the C
// runtime's parsing, whatever quotes and backslashes it holds.
#include "toolkit/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace hookhelper {
namespace {

struct QuotedCase {
    const wchar_t* argument;
    const wchar_t* commandLine;  // what appendArgument makes of it on an empty line
};

TEST(CommandLine, EachArgumentIsQuotedSoThatItReadsBackUnchanged) {
    const QuotedCase cases[] = {
        {L"plain", LR"("plain")"},
        {L"", LR"("")"},
        {L"two words", LR"("two words")"},
        {LR"(say "hi")", LR"("say \"hi\"")"},
        {LR"(C:\dir\file)", LR"("C:\dir\file")"},  // backslashes before anything but a quote stay single
        {LR"(C:\dir\)", LR"("C:\dir\\")"},           // a trailing one would escape the closing quote
        {LR"(a\\b)", LR"("a\\b")"},
        {LR"(a\"b)", LR"("a\\\"b")"},                // one backslash before a quote: doubled, quote escaped
        {LR"(a\\"b)", LR"("a\\\\\"b")"},
        {LR"(\\)", LR"("\\\\")"},
    };
    for (const QuotedCase& c : cases) {
        std::wstring commandLine;
        appendArgument(commandLine, c.argument);
        EXPECT_EQ(commandLine, c.commandLine) << "argument of " << std::wstring(c.argument).size() << " units";
    }
}

TEST(CommandLine, ArgumentsAreSeparatedBySpaces) {
    std::wstring commandLine;
    for (const wchar_t* argument : {LR"(C:\bin\tool.exe)", L"1234", L"a b"}) appendArgument(commandLine, argument);
    EXPECT_EQ(commandLine, LR"("C:\bin\tool.exe" "1234" "a b")");
}

}  // namespace
}  // namespace hookhelper

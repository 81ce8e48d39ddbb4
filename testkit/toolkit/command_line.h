#pragma once
// Building command lines for CreateProcessW.

#include <string>
#include <string_view>

namespace hookhelper {

// Appends `argument` to `commandLine`, separated by a space and quoted so that
// the C runtime's argument parsing (and CommandLineToArgvW) gives it back
// unchanged: backslashes count only in front of a quote.
inline void appendArgument(std::wstring& commandLine, std::wstring_view argument) {
    if (!commandLine.empty()) commandLine.push_back(L' ');
    commandLine.push_back(L'"');
    size_t backslashes = 0;
    for (const wchar_t unit : argument) {
        if (unit == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes in front of a quote are doubled, and the quote escaped.
        commandLine.append(unit == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        commandLine.push_back(unit);
    }
    // The closing quote follows: trailing backslashes are doubled too.
    commandLine.append(2 * backslashes, L'\\');
    commandLine.push_back(L'"');
}

}  // namespace hookhelper

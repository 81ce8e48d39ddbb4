#include "search/process_path.h"

#include <cstdio>
#include <utility>

#include "search/process_path_lookup.h"

namespace hookhelper {
namespace {

// Writes the lines of an earlier lookup to standard output again.
void printDiagnosticsAgain(std::string_view printedLines) {
    if (printedLines.empty()) return;
    std::fwrite(printedLines.data(), 1, printedLines.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

const std::u16string& ProcessPathMemo::pathOf(DWORD processId) {
    for (const KnownProcess& known : known_) {
        if (known.processId == processId) {
            printDiagnosticsAgain(known.printedLines);
            return known.path;
        }
    }
    ProcessPathLookup lookup = lookUpProcessPath(processId);
    known_.push_back({processId, std::move(lookup.path), std::move(lookup.printedLines)});
    return known_.back().path;
}

}  // namespace hookhelper

#pragma once
// One lookup of the path of the executable a process runs, as ProcessPathMemo
// (process_path.h) makes it the first time it meets a process: the main
// module's file name, else the process's image name, in long form. The window
// search goes through the memo; the lookup's steps are here so that the tests
// of the search can take each of them on its own.

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

namespace hookhelper {

// The diagnostic lines of one lookup: each is printed on standard output at
// once (and flushed, so that it stands in its place among the output of
// whoever runs the helper) and kept, so that the memo can print it again.
class DiagnosticLines {
public:
    // One line made from `format` and `errorCode` (as a signed number, "%d").
    void print(const char* format, DWORD errorCode);
    // The lines printed so far, byte for byte and in order.
    [[nodiscard]] std::string take() noexcept { return std::move(lines_); }

private:
    std::string lines_;
};

// The image-name query, QueryFullProcessImageNameW, is looked up at run time,
// so that the helper also starts where the system does not have it.
using ImageNameQuery = BOOL(WINAPI*)(HANDLE process, DWORD flags, LPWSTR name, PDWORD size);
// How the lookup finds that query when it first needs it.
using ImageNameQueryFinder = ImageNameQuery (*)();
// The system's entry point, looked up once for the whole process on the first
// call; null when the system has none.
[[nodiscard]] ImageNameQuery systemImageNameQuery() noexcept;

struct ProcessPathLookup {
    std::u16string path;       // empty when nothing was learnt
    std::string printedLines;  // what the lookup printed, byte for byte; empty when it printed none
};
// Looks up the long path of `processId`: empty when the process is not among
// the first 2048 that the system lists. `findImageNameQuery` is called only
// when the module name gave nothing and the process could be opened for the
// image-name query; a null query gives no image name and prints nothing.
[[nodiscard]] ProcessPathLookup lookUpProcessPath(DWORD processId, ImageNameQueryFinder findImageNameQuery);

}  // namespace hookhelper

#pragma once
// The parts of the process path lookup that only tests and the benchmarks
// reach: one lookup without the memo, its steps, and the run-time lookup of
// the image-name query. The helper itself goes through ProcessPathMemo.

#include <windows.h>

#include <string>
#include <string_view>

// One lookup of the long path of `processId` (as ProcessPathMemo::pathOf does
// it the first time), together with the diagnostic lines it printed, byte for
// byte and in order (empty when it printed none).
struct ProcessPathLookup {
    std::u16string path;
    std::string printedLines;
};
[[nodiscard]] ProcessPathLookup lookUpProcessPath(DWORD processId);

// The path of the process that owns `window` (process id 0 when the system
// names none), looked up afresh: what a search without the memo would pay for
// each window.
[[nodiscard]] std::u16string getWindowProcessPath(HWND window);

// The long form of `path`; the path itself when it is empty or cannot be
// converted, also when the long form has 260 units or more
// (ERROR_INSUFFICIENT_BUFFER).
[[nodiscard]] std::u16string getLongPath(std::u16string_view path);

// The image-name query (QueryFullProcessImageNameW) is looked up at run time,
// once for the whole process: pending until the first image-name query whose
// process could be opened, then done for good, with the entry point or null.
using ImageNameQuery = BOOL(WINAPI*)(HANDLE process, DWORD flags, LPWSTR name, PDWORD size);
struct ImageNameQueryLookup {
    bool pending = true;
    ImageNameQuery query = nullptr;
};

// Where the run-time lookup stands now.
[[nodiscard]] ImageNameQueryLookup currentImageNameQueryLookup() noexcept;

// Puts `lookup` in place of the run-time lookup (for instance a lookup done
// that found nothing) and gives back what was there, for the test to put back.
ImageNameQueryLookup replaceImageNameQueryLookup(ImageNameQueryLookup lookup) noexcept;

#pragma once
// Choosing the window of a process that fits a search specification best:
// every visible window of the process's threads and all their descendants is
// scored on its title, its nesting depth and its client area, and the best one
// that lies on the desktop wins.

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What one search has learnt about a process from its path, remembered for
// the length of the search so that the path is looked up once per process,
// not once per window: whether the path turns on the title-prefix rule, and
// the diagnostic lines the lookup printed, which are printed again for each
// further window of the process.
struct KnownProcess {
    DWORD processId = 0;
    bool usesTitlePrefixRule = false;
    std::string printedLines;
};

// The context of one search, owned by findClosestWindow and handed to the
// enumeration callbacks by pointer. Areas are 64-bit: width times height of
// any two 32-bit numbers, and the distance between two such areas, fit.
struct WindowSearch {
    int32_t targetWidth = 0;
    int32_t targetHeight = 0;
    int32_t level = 0;             // the search specification's line read, and the depth of a level match
    std::u16string titlePattern;
    int64_t targetArea = 0;        // targetWidth * targetHeight
    HWND bestWindow = nullptr;     // the result; null while no window qualified
    int64_t bestArea = 0;          // client area of bestWindow
    int32_t bestLevelMatch = 0;    // 1 when bestWindow had a level match
    int32_t bestTitleMatch = 0;    // 1 when bestWindow had a title match (exact or by prefix)
    bool outOfMemory = false;      // a window could not be scored for lack of memory
    RECT desktop{};                // the virtual screen, read once at the start of the search
    std::vector<KnownProcess> knownProcesses;
};

// The best window of `processId` for `searchSpecification` ("width,height,title"),
// or null when no window qualifies. Walks the threads listed in `snapshot`, a
// Toolhelp snapshot that includes threads; takes ownership of it and closes it
// in every case, also when it throws. Raises std::bad_alloc when memory ran
// out at any point of the search, also while a window was scored: a search
// that could not score every window names none rather than a wrong one.
// Prints the diagnostic lines of the process path lookup once for every
// visible window whose process's path it needs, as if the path were looked
// up afresh each time.
[[nodiscard]] HWND findClosestWindow(DWORD processId, std::u16string_view searchSpecification, HANDLE snapshot);

// EnumThreadWindows callback (`search` points to a WindowSearch): scores the
// top-level window, then all its descendants. Always TRUE.
BOOL CALLBACK topLevelWindowProc(HWND window, LPARAM search) noexcept;

// EnumChildWindows callback (`search` points to a WindowSearch): scores one
// descendant. Always TRUE.
BOOL CALLBACK childWindowProc(HWND window, LPARAM search) noexcept;

// Scores one window and makes it the best of `search` when the selection rule
// prefers it and it lies on the desktop. A hidden window and one whose
// rectangles cannot be read (destroyed meanwhile) are skipped. A lack of
// memory is recorded in `search` (outOfMemory), and no window is scored after
// it. Always TRUE, so no enumeration stops early.
BOOL evaluateWindow(HWND window, WindowSearch& search) noexcept;

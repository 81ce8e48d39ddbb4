#include "search/closest_window.h"

#include <tlhelp32.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "platform/utf16.h"
#include "search/nesting_depth.h"
#include "search/process_path.h"
#include "search/search_spec.h"
#include "search/selection_rule.h"
#include "search/virtual_screen.h"

namespace hookhelper {
namespace {

// The size field of every thread entry is set to the full record before each
// Thread32First/Thread32Next call; an entry is used only when the system
// filled it at least up to and including the owner's process id.
constexpr DWORD threadEntrySize = 28;
constexpr auto ownerIdEnd = static_cast<DWORD>(offsetof(THREADENTRY32, th32OwnerProcessID) + sizeof(DWORD));
static_assert(sizeof(THREADENTRY32) == threadEntrySize);
static_assert(ownerIdEnd == 16);

// Titles are read into 100 code units: at most 99 are compared.
constexpr int titleCapacity = 100;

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
    ProcessPathMemo processPaths;  // each owning process's path, looked up once per search
};

WindowSearch& searchOf(LPARAM search) noexcept { return *reinterpret_cast<WindowSearch*>(search); }

[[nodiscard]] int64_t areaOf(const RECT& rect) noexcept {
    return (int64_t{rect.right} - rect.left) * (int64_t{rect.bottom} - rect.top);
}

// Whether the process that owns `window` runs from a path that turns on the
// title-prefix rule (process id 0 when the system names none).
[[nodiscard]] bool ownerUsesTitlePrefixRule(HWND window, WindowSearch& search) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    return usesTitlePrefixRule(search.processPaths.pathOf(processId));
}

void scoreWindow(HWND window, WindowSearch& search) {
    // FALSE also for every window with a hidden ancestor.
    if (!IsWindowVisible(window)) return;

    RECT client{};
    if (!GetClientRect(window, &client)) return;
    const int64_t area = areaOf(client);
    const int32_t depth = getNestingDepth(window, search.desktop);

    wchar_t titleBuffer[titleCapacity];
    titleBuffer[0] = L'\0';  // GetWindowTextW returns 0 for an empty title and for a failure alike
    GetWindowTextW(window, titleBuffer, titleCapacity);
    const std::u16string_view title = asU16(std::wstring_view(titleBuffer));

    WindowMatches candidate;
    candidate.title = title == search.titlePattern;
    // Looked up for every visible window, whatever the title comparison gave.
    if (ownerUsesTitlePrefixRule(window, search) && !candidate.title) {
        candidate.title = titlePrefixMatches(search.titlePattern, title);
    }
    candidate.level = depth == search.level;

    const WindowMatches best{search.bestTitleMatch != 0, search.bestLevelMatch != 0};
    const bool closer = isCloser(area, search.bestArea, search.targetArea);
    if (!outranksBest(candidate, best, closer)) return;

    // A minimised window is kept far outside every monitor and fails here.
    RECT frame{};
    if (!GetWindowRect(window, &frame) || !isOnDesktop(frame, search.desktop)) return;

    search.bestWindow = window;
    search.bestArea = area;
    search.bestTitleMatch = candidate.title ? 1 : 0;
    search.bestLevelMatch = candidate.level ? 1 : 0;
}

// Scores one window and makes it the best of `search` when the selection rule
// prefers it and it lies on the desktop. A hidden window and one whose
// rectangles cannot be read (destroyed meanwhile) are skipped. A lack of
// memory is recorded in `search` (outOfMemory), and no window is scored after
// it. Always TRUE, so no enumeration stops early.
BOOL evaluateWindow(HWND window, WindowSearch& search) noexcept {
    if (search.outOfMemory) return TRUE;
    try {
        scoreWindow(window, search);
    } catch (const std::bad_alloc&) {
        // Looking up and remembering a process's path needs memory. Without it
        // the window cannot be scored, and skipping it could let a worse
        // window win: the whole search gives up once the walk is over.
        search.outOfMemory = true;
    }
    return TRUE;
}

// EnumChildWindows callback: scores one descendant. Always TRUE.
BOOL CALLBACK childWindowProc(HWND window, LPARAM search) noexcept { return evaluateWindow(window, searchOf(search)); }

// EnumThreadWindows callback: scores the top-level window, then all its
// descendants. Always TRUE.
BOOL CALLBACK topLevelWindowProc(HWND window, LPARAM search) noexcept {
    evaluateWindow(window, searchOf(search));
    // Reaches the children of children too.
    EnumChildWindows(window, childWindowProc, search);
    return TRUE;
}

}  // namespace

UniqueHandle takeThreadSnapshot(DWORD processId) {
    // Threads only: the search reads nothing else. The heap and module lists
    // would need read access to the process (refused for a protected one), can
    // fail for a while as it loads or unloads libraries, just when new windows
    // appear, and cost several times as much.
    return adoptHandle(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, processId));
}

HWND findClosestWindow(DWORD processId, std::u16string_view searchSpecification, UniqueHandle snapshot) {
    WindowSearch search;
    // Fields the search specification does not give keep their initial values.
    parseSearchSpec(searchSpecification, search.level, search.targetWidth, search.targetHeight,
                    search.titlePattern);
    search.targetArea = int64_t{search.targetWidth} * search.targetHeight;
    search.desktop = virtualScreenRect();

    // The snapshot lists the threads of every process; the owner test limits
    // the search to the requested one.
    THREADENTRY32 thread{};
    thread.dwSize = threadEntrySize;
    for (BOOL listed = Thread32First(snapshot.get(), &thread); listed;
         listed = Thread32Next(snapshot.get(), &thread)) {
        if (thread.dwSize >= ownerIdEnd && thread.th32OwnerProcessID == processId) {
            EnumThreadWindows(thread.th32ThreadID, topLevelWindowProc, reinterpret_cast<LPARAM>(&search));
        }
        thread.dwSize = threadEntrySize;
    }
    // Raised here, not in the callbacks: no exception may cross the system's
    // enumeration functions.
    if (search.outOfMemory) throw std::bad_alloc();
    return search.bestWindow;
}

}  // namespace hookhelper

#include "search/closest_window.h"

#include <tlhelp32.h>

#include <cstddef>
#include <new>
#include <utility>

#include "platform/unique_handle.h"
#include "platform/utf16.h"
#include "search/nesting_depth.h"
#include "search/process_path.h"
#include "search/search_spec.h"
#include "search/selection_rule.h"
#include "search/virtual_screen.h"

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

WindowSearch& searchOf(LPARAM search) noexcept { return *reinterpret_cast<WindowSearch*>(search); }

[[nodiscard]] int64_t areaOf(const RECT& rect) noexcept {
    return (int64_t{rect.right} - rect.left) * (int64_t{rect.bottom} - rect.top);
}

// Whether the process that owns `window` runs from a path that turns on the
// title-prefix rule. The path of each process is looked up once per search;
// the diagnostic lines of that lookup are printed again for every further
// window of the process, so that standard output holds what a lookup per
// window would have printed.
[[nodiscard]] bool ownerUsesTitlePrefixRule(HWND window, WindowSearch& search) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    for (const KnownProcess& known : search.knownProcesses) {
        if (known.processId == processId) {
            printDiagnosticsAgain(known.printedLines);
            return known.usesTitlePrefixRule;
        }
    }
    ProcessPathLookup lookup = lookUpProcessPath(processId);
    const bool uses = usesTitlePrefixRule(lookup.path);
    search.knownProcesses.push_back({processId, uses, std::move(lookup.printedLines)});
    return uses;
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

}  // namespace

HWND findClosestWindow(DWORD processId, std::u16string_view searchSpecification, HANDLE snapshot) {
    const UniqueHandle snapshotOwner = adoptHandle(snapshot);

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
    for (BOOL listed = Thread32First(snapshot, &thread); listed; listed = Thread32Next(snapshot, &thread)) {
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

BOOL CALLBACK topLevelWindowProc(HWND window, LPARAM search) noexcept {
    evaluateWindow(window, searchOf(search));
    // Reaches the children of children too.
    EnumChildWindows(window, childWindowProc, search);
    return TRUE;
}

BOOL CALLBACK childWindowProc(HWND window, LPARAM search) noexcept { return evaluateWindow(window, searchOf(search)); }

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

#include "search/closest_window.h"

#include <tlhelp32.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "platform/unique_handle.h"
#include "search/search_spec.h"
#include "search/system_window_facts.h"
#include "search/virtual_screen.h"
#include "search/window_choice.h"

namespace hookhelper {
namespace {

// The size field of every thread entry is set to the full record before each
// Thread32First/Thread32Next call; an entry is used only when the system
// filled it at least up to and including the owner's process id.
constexpr DWORD threadEntrySize = 28;
constexpr auto ownerIdEnd = static_cast<DWORD>(offsetof(THREADENTRY32, th32OwnerProcessID) + sizeof(DWORD));
static_assert(sizeof(THREADENTRY32) == threadEntrySize);
static_assert(ownerIdEnd == 16);

// The context of one search, owned by findClosestWindow and handed to the
// enumeration callbacks by pointer.
struct WindowSearch {
    SystemWindowFacts facts;
    WindowChoice<SystemWindowFacts> choice;
    DWORD processId = 0;
    bool outOfMemory = false;  // a window could not be scored for lack of memory

    WindowSearch(const RECT& desktop, SearchTarget target, DWORD searchedProcess)
        : facts(desktop), choice(facts, std::move(target)), processId(searchedProcess) {}
};

WindowSearch& searchOf(LPARAM search) noexcept { return *reinterpret_cast<WindowSearch*>(search); }

// Scores one window and makes it the best of `search` when the selection rule
// prefers it and it lies on the desktop. A hidden window and one whose
// rectangles cannot be read (destroyed meanwhile) are skipped. A lack of
// memory is recorded in `search` (outOfMemory), and no window is scored after
// it. Always TRUE, so no enumeration stops early.
BOOL evaluateWindow(HWND window, WindowSearch& search) noexcept {
    if (search.outOfMemory) return TRUE;
    try {
        search.choice.score(window);
    } catch (const std::bad_alloc&) {
        // Looking up and remembering a process's path or a window's facts
        // needs memory. Without it the window cannot be scored, and skipping
        // it could let a worse window win: the whole search gives up once the
        // walk is over.
        search.outOfMemory = true;
    }
    return TRUE;
}

// EnumChildWindows callback: scores one descendant. Always TRUE.
BOOL CALLBACK childWindowProc(HWND window, LPARAM search) noexcept { return evaluateWindow(window, searchOf(search)); }

// EnumThreadWindows callback: scores the top-level window, then all its
// descendants. Always TRUE.
BOOL CALLBACK topLevelWindowProc(HWND window, LPARAM search) noexcept {
    WindowSearch& context = searchOf(search);
    context.facts.enterThread(window, context.processId);
    evaluateWindow(window, context);
    // Reaches the children of children too.
    EnumChildWindows(window, childWindowProc, search);
    return TRUE;
}

UniqueHandle takeThreadSnapshot(DWORD processId) {
    // Threads only: the search reads nothing else. The heap and module lists
    // would need read access to the process (refused for a protected one), can
    // fail for a while as it loads or unloads libraries, just when new windows
    // appear, and cost several times as much.
    return adoptHandle(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, processId));
}

}  // namespace

HWND findClosestWindow(DWORD processId, std::u16string_view searchSpecification) {
    // Without a snapshot there is nothing to search.
    const UniqueHandle snapshot = takeThreadSnapshot(processId);
    if (!snapshot) return nullptr;
    // Fields the search specification does not give keep their initial values.
    int32_t targetWidth = 0;
    int32_t targetHeight = 0;
    SearchTarget target;
    parseSearchSpec(searchSpecification, target.level, targetWidth, targetHeight, target.titlePattern);
    // 64-bit: width times height of any two 32-bit numbers fits.
    target.targetArea = int64_t{targetWidth} * targetHeight;
    WindowSearch search(virtualScreenRect(), std::move(target), processId);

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
    return search.choice.best();  // after the walk: may raise std::bad_alloc too
}

}  // namespace hookhelper

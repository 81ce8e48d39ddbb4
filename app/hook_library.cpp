#include "app/hook_library.h"

#include <memory>

namespace {

constexpr wchar_t missingLibraryMessage[] = L"Could not find required DLL (vandrelhook_x64.dll). Please reinstall.";

// Where the hook library may come from: the helper's own folder and the system
// folder. The current directory and PATH are left out, since a library planted
// there would run with the helper's rights.
constexpr DWORD librarySearchFolders = LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;

}  // namespace

HMODULE& getHookLibrary() {
    static std::unique_ptr<HMODULE> slot;
    if (slot) return *slot;
    slot = std::make_unique<HMODULE>(nullptr);
    *slot = LoadLibraryExW(hookLibraryName, nullptr, librarySearchFolders);
    if (!*slot) {
        // No owner, no caption of our own: the system shows its default title.
        MessageBoxW(nullptr, missingLibraryMessage, nullptr, MB_OK);
        ExitProcess(1);
    }
    return *slot;
}

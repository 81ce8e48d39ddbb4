#include "app/hook_library.h"

#include <memory>

namespace {

constexpr wchar_t missingLibraryMessage[] = L"Could not find required DLL (vandrelhook_x64.dll). Please reinstall.";

}  // namespace

HMODULE& getHookLibrary() {
    static std::unique_ptr<HMODULE> slot;
    if (slot) return *slot;
    slot = std::make_unique<HMODULE>(nullptr);
    *slot = LoadLibraryExW(hookLibraryName, nullptr, hookLibrarySearchFolders);
    if (!*slot) {
        // No owner, no caption of our own: the system shows its default title.
        MessageBoxW(nullptr, missingLibraryMessage, nullptr, MB_OK);
        ExitProcess(1);
    }
    return *slot;
}

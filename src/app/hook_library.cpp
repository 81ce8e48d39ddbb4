#include "app/hook_library.h"

#include <string>

#include "app/signed_hook_library.h"

namespace hookhelper {
namespace {

constexpr wchar_t hookLibraryName[] = L"vandrelhook_x64.dll";
constexpr wchar_t missingLibraryMessage[] = L"Could not find required DLL (vandrelhook_x64.dll). Please reinstall.";

// Where an unsigned helper looks for the hook library and its dependencies.
// The current directory and PATH are left out, since a library planted there
// would run with the helper's rights. Every other load of the process looks
// in the system folder only (restrictLibrarySearch).
constexpr DWORD hookLibrarySearchFolders = LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;

// int SetHook(DWORD ownProcessId): nonzero when the hooks are in place.
using SetHookFunction = int (*)(DWORD processId);
// void UnsetHook(): removes the hooks.
using UnsetHookFunction = void (*)();

// An unsigned helper (every development build) takes the library by its bare
// name from the folders above. A signed one takes only a library signed by a
// publisher its build accepts: otherwise its signature would lend itself to
// any library put beside a copy of it.
HMODULE loadHookLibrary() {
    std::wstring refusal;
    const HMODULE module = helperCarriesSignature()
                               ? loadLibraryOfAcceptedPublisher(hookLibraryName, refusal)
                               : LoadLibraryExW(hookLibraryName, nullptr, hookLibrarySearchFolders);
    if (module == nullptr) {
        if (!refusal.empty()) {
            const std::wstring reason = std::wstring(L"The hook library ") + hookLibraryName + L" is not loaded: " +
                                        refusal + L".";
            OutputDebugStringW(reason.c_str());
        }
        // No owner, no caption of our own: the system shows its default title.
        MessageBoxW(nullptr, missingLibraryMessage, nullptr, MB_OK);
        ExitProcess(1);
    }
    return module;
}

// An export of the hook library by its plain name, or null when it is missing.
template <typename Function>
[[nodiscard]] Function findHookExport(const char* name) {
    // The cast through a generic function pointer keeps compilers from
    // comparing signatures; the library's exports have exactly these ones.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(hookLibrary(), name)));
}

}  // namespace

void restrictLibrarySearch() noexcept {
    // The system folder only: neither the libraries the system loads by name
    // (those of the signature check among them) nor any dependency comes
    // from the helper's folder, where anyone who can write there plants them.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

HMODULE hookLibrary() {
    // Set once, by the loader alone; a process that cannot load it never gets past the loader.
    static const HMODULE module = loadHookLibrary();
    return module;
}

InstalledHooks::InstalledHooks(DWORD processId) {
    const auto setHook = findHookExport<SetHookFunction>("SetHook");
    installed_ = setHook != nullptr && setHook(processId) != 0;
}

// Looked up only now, at the end: the lookup allocates nothing, and a library
// without the export keeps its hooks.
InstalledHooks::~InstalledHooks() {
    if (!installed_) return;
    if (const auto unsetHook = findHookExport<UnsetHookFunction>("UnsetHook")) unsetHook();
}

}  // namespace hookhelper

#include "app/hook_library.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "app/signed_hook_library.h"
#include "hookhelper/protocol.h"

namespace hookhelper {
namespace {

constexpr const wchar_t* hookLibraryName = helperHookLibraryName;

// The NUL-ended text of `parts` one after the other, put together by the compiler.
template <std::size_t... Sizes>
constexpr auto joinedText(const wchar_t (&... parts)[Sizes]) {
    std::array<wchar_t, (Sizes + ...) - sizeof...(Sizes) + 1> text{};
    std::size_t next = 0;
    for (const std::wstring_view part : {std::wstring_view(parts, Sizes - 1)...}) {
        for (const wchar_t unit : part) text[next++] = unit;
    }
    return text;
}

// "Could not find required DLL (vandrelhook_x64.dll). Please reinstall.", of
// the library's one name, and built without memory at run time.
constexpr auto missingLibraryMessage =
    joinedText(L"Could not find required DLL (", helperHookLibraryName, L"). Please reinstall.");

// Where an unsigned helper looks for the hook library and its dependencies.
// The current directory and PATH are left out, since a library planted there
// would run with the helper's rights. Every other load of the process looks
// in the system folder only (restrictLibrarySearch).
constexpr DWORD hookLibrarySearchFolders = LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;

// int SetHook(DWORD ownProcessId): nonzero when the hooks are in place.
using SetHookFunction = int (*)(DWORD processId);
// void UnsetHook(): removes the hooks.
using UnsetHookFunction = void (*)();

}  // namespace

// An unsigned helper (every development build) takes the library by its bare
// name from the folders above. A signed one takes only a library signed by a
// publisher its build accepts: otherwise its signature would lend itself to
// any library put beside a copy of it.
HMODULE loadHookLibrary() {
    std::wstring refusal;
    const HMODULE module = helperCarriesSignature()
                               ? loadLibraryOfAcceptedPublisher(hookLibraryName, refusal)
                               : LoadLibraryExW(hookLibraryName, nullptr, hookLibrarySearchFolders);
    if (module == nullptr && !refusal.empty()) {
        const std::wstring reason = std::wstring(L"The hook library ") + hookLibraryName + L" is not loaded: " +
                                    refusal + L".";
        OutputDebugStringW(reason.c_str());
    }
    return module;
}

void showMissingHookLibraryMessage() noexcept {
    // No owner, no caption of our own: the system shows its default title.
    MessageBoxW(nullptr, missingLibraryMessage.data(), nullptr, MB_OK);
}

namespace {

// An export of the hook library by its plain name, or null when it is missing.
template <typename Function>
[[nodiscard]] Function findHookExport(HMODULE library, const char* name) {
    // The cast through a generic function pointer keeps compilers from
    // comparing signatures; the library's exports have exactly these ones.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

}  // namespace

void restrictLibrarySearch() noexcept {
    // The system folder only: neither the libraries the system loads by name
    // (those of the signature check among them) nor any dependency comes
    // from the helper's folder, where anyone who can write there plants them.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

InstalledHooks::InstalledHooks(HMODULE library, DWORD processId) : library_(library) {
    const auto setHook = findHookExport<SetHookFunction>(library_, "SetHook");
    installed_ = setHook != nullptr && setHook(processId) != 0;
}

// Looked up only now, at the end: the lookup allocates nothing, and a library
// without the export keeps its hooks.
InstalledHooks::~InstalledHooks() {
    if (!installed_) return;
    if (const auto unsetHook = findHookExport<UnsetHookFunction>(library_, "UnsetHook")) unsetHook();
}

}  // namespace hookhelper

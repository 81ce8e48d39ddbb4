#pragma once
// The application's hook library, loaded once for the life of the helper.

#include <windows.h>

inline constexpr wchar_t hookLibraryName[] = L"vandrelhook_x64.dll";

// Where libraries may come from: the helper's own folder and the system
// folder. The current directory and PATH are left out, since a library planted
// there would run with the helper's rights.
inline constexpr DWORD hookLibrarySearchFolders = LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;

// The process-wide slot holding the hook library's module handle, loaded on
// the first call from the helper's own folder (or the system folder), never
// from the current directory or PATH. When the library cannot be loaded, shows
// the "please reinstall" message box and ends the process with exit code 1.
// The library is never unloaded.
[[nodiscard]] HMODULE& getHookLibrary();

// int SetHook(DWORD ownProcessId): nonzero when the hooks are in place.
using SetHookFunction = int (*)(DWORD processId);
// void UnsetHook(): removes the hooks.
using UnsetHookFunction = void (*)();

// An export of the hook library by its plain name, or null when it is missing.
template <typename Function>
[[nodiscard]] Function findHookExport(const char* name) {
    // The cast through a generic function pointer keeps compilers from
    // comparing signatures; the library's exports have exactly these ones.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(getHookLibrary(), name)));
}

#pragma once
// The application's hook library (internal to app/): loaded once for the life
// of the process, and the hooks its SetHook puts in place.

#include <windows.h>

namespace hookhelper {

// Where libraries may come from from now on: the system folder only (the
// hook library itself excepted). Call before anything can load a library.
void restrictLibrarySearch() noexcept;

// Loads the hook library from the helper's own folder, never from the
// current directory or PATH. An unsigned helper takes its dependencies from
// its own folder or the system folder; a helper that carries an Authenticode
// signature loads the library only from its own folder, only when it is
// signed by a publisher the helper's build accepts, and its dependencies only
// from the system folder (signed_hook_library.h). Returns its module handle,
// or null when it cannot be loaded or is refused, after writing the reason of
// a refusal to the debugger output. The library is never unloaded.
[[nodiscard]] HMODULE loadHookLibrary();

// The "please reinstall" message box of a hook library that cannot be loaded;
// returns when the user has dismissed it.
void showMissingHookLibraryMessage() noexcept;

// The hooks the hook library's SetHook put in place for one process. When
// SetHook succeeded, the owner's end calls UnsetHook, once, whichever way the
// life ends; without an UnsetHook export the hooks are left as they are.
class InstalledHooks {
public:
    // Calls the SetHook(`processId`) of `library`, which must outlive the
    // owner; installed() is false when the export is missing or SetHook
    // returned 0.
    InstalledHooks(HMODULE library, DWORD processId);
    ~InstalledHooks();
    InstalledHooks(const InstalledHooks&) = delete;
    InstalledHooks& operator=(const InstalledHooks&) = delete;

    [[nodiscard]] bool installed() const noexcept { return installed_; }

private:
    HMODULE library_;
    bool installed_ = false;
};

}  // namespace hookhelper

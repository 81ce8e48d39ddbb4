#pragma once
// The application's hook library (internal to app/): loaded once for the life
// of the process, and the hooks its SetHook puts in place.

#include <windows.h>

namespace hookhelper {

// Where libraries may come from from now on: the system folder only (the
// hook library itself excepted). Call before anything can load a library.
void restrictLibrarySearch() noexcept;

// The hook library's module handle, loaded on the first call from the
// helper's own folder (or the system folder), never from the current
// directory or PATH. A helper that carries an Authenticode signature loads it
// only from its own folder, only when it is signed by a publisher the helper's
// build accepts, and its dependencies only from the system folder
// (signed_hook_library.h). When the library cannot be loaded or
// is refused, writes the reason of a refusal to the debugger output, shows the
// "please reinstall" message box and ends the process with exit code 1. The
// library is never unloaded.
[[nodiscard]] HMODULE hookLibrary();

// The hooks the hook library's SetHook put in place for one process. When
// SetHook succeeded, the owner's end calls UnsetHook, once, whichever way the
// life ends; without an UnsetHook export the hooks are left as they are.
class InstalledHooks {
public:
    // Calls SetHook(`processId`); installed() is false when the export is
    // missing or SetHook returned 0.
    explicit InstalledHooks(DWORD processId);
    ~InstalledHooks();
    InstalledHooks(const InstalledHooks&) = delete;
    InstalledHooks& operator=(const InstalledHooks&) = delete;

    [[nodiscard]] bool installed() const noexcept { return installed_; }

private:
    bool installed_ = false;
};

}  // namespace hookhelper

#pragma once
// What the session that runs the tests allows, for tests whose scene needs
// more than a program: a desktop a user could see, or a process that may not
// be opened. Where the session lacks it, such a test skips with a message
// instead of failing for a reason that is not the product's.

#include <windows.h>

namespace hookhelper {

// Whether this process's window station is the interactive one (WSF_VISIBLE),
// where windows and message boxes can be shown and seen. A service session,
// and so a test runner started as a service, has none. Wine's WinSta0 is visible.
[[nodiscard]] inline bool hasInteractiveDesktop() {
    USEROBJECTFLAGS flags{};
    DWORD needed = 0;
    return GetUserObjectInformationW(GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof flags, &needed) &&
           (flags.dwFlags & WSF_VISIBLE) != 0;
}

// Whether this process holds the debug privilege enabled: OpenProcess then
// grants what it asks for whatever the target's security descriptor says, so
// a process with an empty DACL is opened like any other. An elevated
// administrator holds the privilege disabled (as Wine's processes do); some
// runners and debuggers enable it.
[[nodiscard]] inline bool holdsEnabledDebugPrivilege() {
    LUID debug{};
    HANDLE token = nullptr;
    if (!LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &debug) ||
        !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return false;
    }
    // Room for every privilege the system defines, several times over.
    alignas(TOKEN_PRIVILEGES) unsigned char buffer[4096];
    DWORD size = 0;
    const bool read = GetTokenInformation(token, TokenPrivileges, buffer, sizeof buffer, &size);
    CloseHandle(token);
    if (!read) return false;
    const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer);
    for (DWORD index = 0; index < privileges->PrivilegeCount; ++index) {
        const LUID_AND_ATTRIBUTES& held = privileges->Privileges[index];
        if (held.Luid.LowPart == debug.LowPart && held.Luid.HighPart == debug.HighPart) {
            return (held.Attributes & SE_PRIVILEGE_ENABLED) != 0;
        }
    }
    return false;
}

// The skip messages, one wording for every test that needs the same.
inline constexpr const char* noInteractiveDesktop =
    "this session has no interactive desktop (its window station is not visible, as in a service): "
    "message boxes cannot be shown here";
inline constexpr const char* debugPrivilegeEnabled =
    "this runner holds the debug privilege enabled, so a process with an empty DACL can be opened "
    "all the same: the refusal this test needs cannot be made here";

}  // namespace hookhelper

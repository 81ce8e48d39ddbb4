#pragma once
// Who may open the helper's pipe: its own user and LocalSystem, nobody else,
// and only from the helper's own integrity level or above.

#include <windows.h>

#include <memory>

namespace hookhelper {

struct LocalMemoryFreer {
    void operator()(void* memory) const noexcept { LocalFree(memory); }
};

// A security descriptor allocated by the system and released with LocalFree.
using LocalSecurityDescriptor = std::unique_ptr<void, LocalMemoryFreer>;

// Builds a descriptor whose protected DACL grants generic-all to the user of
// this process's token and to LocalSystem only (the default security of a
// pipe would also let other users of the machine read it), with a mandatory
// label at this process's integrity level that denies reading and writing
// from below it. Raises
// PipeException "<function> failed with <error>." naming the call that failed
// (OpenProcessToken, GetTokenInformation, ConvertSidToStringSid or
// ConvertStringSecurityDescriptorToSecurityDescriptor).
[[nodiscard]] LocalSecurityDescriptor makeOwnerOnlyPipeSecurity();

}  // namespace hookhelper

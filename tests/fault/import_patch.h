#pragma once
// Redirecting this program's own imports: every import slot of a function,
// in every module the program imports from, pointed at a replacement.

namespace hookhelper {

// Points every import slot of `importName` in this program at `replacement`;
// returns the function the slots held, or null when nothing imports it.
[[nodiscard]] void* patchImport(const char* importName, void* replacement);

}  // namespace hookhelper

#pragma once
// The hook library of a signed helper: only one signed by the helper's own
// certificate is loaded, so that a signed helper cannot be used to run any
// library that happens to bear the hook library's name (internal to app/).

#include <windows.h>

#include <string>

namespace hookhelper {

// Whether this program's image carries an Authenticode signature at all (a
// certificate table in its headers), valid or not. Reads the headers the
// loader mapped; loads nothing.
[[nodiscard]] bool helperCarriesSignature() noexcept;

// Loads `libraryName` from the helper's own folder, by its full path, when the
// helper's signature and the library's both verify (WinVerifyTrust, no
// revocation look-up over the network) and both were made with the same
// certificate. The file is held open against writing, renaming and deletion
// from before it is verified until it is loaded. Returns null when the library
// is not loaded, with `refusal` saying why.
[[nodiscard]] HMODULE loadLibraryOfOwnSigner(const wchar_t* libraryName, std::wstring& refusal);

}  // namespace hookhelper

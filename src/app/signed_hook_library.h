#pragma once
// The hook library of a signed helper: only one signed with a publisher key
// the helper was built to accept (publisher_keys.h) is loaded, so that a
// signed helper cannot be used to run any library that happens to bear the
// hook library's name (internal to app/).

#include <windows.h>

#include <string>

namespace hookhelper {

// Whether this program's image carries an Authenticode signature at all (a
// certificate table in its headers), valid or not. Reads the headers the
// loader mapped; loads nothing.
[[nodiscard]] bool helperCarriesSignature() noexcept;

// Loads `libraryName` from the helper's own folder when its Authenticode
// signature verifies and was made with one of acceptedPublisherKeys().
// The file is opened once and held against writing, renaming and deletion
// until it is loaded; it is loaded by the final path of that handle, and the
// module loaded must be the same file. Its dependencies come from the system
// folder only, never from the helper's folder. Revocation: see revocation
// policy in signed_hook_library.cpp. Returns null when the library is not
// loaded, with `refusal` saying why.
[[nodiscard]] HMODULE loadLibraryOfAcceptedPublisher(const wchar_t* libraryName, std::wstring& refusal);

}  // namespace hookhelper

#pragma once
// Ownership of kernel handles: exactly one owner closes each handle.
//
// UniqueHandle holds null for "no handle". Functions report failure with one
// of two values: null (CreateEventW, OpenProcess) or INVALID_HANDLE_VALUE
// (CreateNamedPipeW, CreateFileW, CreateToolhelp32Snapshot). adoptHandle takes
// the result of either kind, so that every owner is tested the same way.
// Read the last error before adopting a failed result: nothing may run
// between the failing call and GetLastError.

#include <windows.h>

#include <memory>
#include <type_traits>
#include <utility>

namespace hookhelper {

struct HandleCloser {
    void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};

using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

// The owner of what an API returned, whichever of null or
// INVALID_HANDLE_VALUE that API uses for failure.
[[nodiscard]] inline UniqueHandle adoptHandle(HANDLE handle) noexcept {
    return UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

}  // namespace hookhelper

#pragma once
// Ownership of kernel handles: exactly one UniqueHandle closes each handle.

#include <windows.h>

#include <memory>
#include <type_traits>

struct HandleCloser {
    void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};

// Holds null for "no handle"; use adoptHandle to take what an API returned,
// whichever of null or INVALID_HANDLE_VALUE that API uses for failure.
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

[[nodiscard]] inline UniqueHandle adoptHandle(HANDLE handle) noexcept {
    return UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

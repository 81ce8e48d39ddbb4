#pragma once
// Ownership of kernel handles: exactly one owner closes each handle. Functions
// report failure with one of two values, so there is an owner for each:
// UniqueHandle for those that return null (CreateEventW, OpenProcess),
// UniqueFileHandle for those that return INVALID_HANDLE_VALUE (CreateNamedPipeW,
// CreateFileW).

#include <windows.h>

#include <memory>
#include <type_traits>
#include <utility>

struct HandleCloser {
    void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};

// Holds null for "no handle"; use adoptHandle to take what an API returned,
// whichever of null or INVALID_HANDLE_VALUE that API uses for failure.
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

[[nodiscard]] inline UniqueHandle adoptHandle(HANDLE handle) noexcept {
    return UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// Holds INVALID_HANDLE_VALUE for "no handle", so that the result of
// CreateNamedPipeW or CreateFileW can be stored as it comes and tested after.
class UniqueFileHandle {
public:
    UniqueFileHandle() noexcept = default;
    explicit UniqueFileHandle(HANDLE handle) noexcept : handle_(handle) {}
    UniqueFileHandle(UniqueFileHandle&& other) noexcept : handle_(other.release()) {}
    UniqueFileHandle& operator=(UniqueFileHandle&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~UniqueFileHandle() { reset(); }

    [[nodiscard]] HANDLE get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != INVALID_HANDLE_VALUE; }

    void reset(HANDLE handle = INVALID_HANDLE_VALUE) noexcept {
        if (*this) CloseHandle(handle_);
        handle_ = handle;
    }
    [[nodiscard]] HANDLE release() noexcept { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

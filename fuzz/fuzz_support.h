#pragma once
// Small helpers shared by the fuzz targets.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace hookhelper {

// A broken invariant is a finding: abort, and libFuzzer saves the input.
inline void require(bool condition) {
    if (!condition) std::abort();
}

struct FreeDeleter {
    void operator()(void* block) const noexcept { std::free(block); }
};
using ExactBuffer = std::unique_ptr<char16_t, FreeDeleter>;

// A copy of `size` bytes in a heap block of exactly that size, so that
// AddressSanitizer reports any read past the last byte, half units included.
inline ExactBuffer exactCopy(const uint8_t* data, size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    require(block != nullptr);
    if (size != 0) std::memcpy(block, data, size);
    return ExactBuffer(static_cast<char16_t*>(block));
}

}  // namespace hookhelper

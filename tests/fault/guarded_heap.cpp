// This program's operator new and operator delete: the n-th allocation on the
// thread under test can fail (fault_plan.h), and every block carries guard
// bytes on both sides, checked when it is freed.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "tests/fault/fault_injection.h"
#include "tests/fault/fault_plan.h"

namespace hookhelper {

namespace {

std::atomic<unsigned> damagedGuards{0};

// Guarded blocks: [size][head guard] user bytes [tail guard]. The header keeps
// the user bytes 16-byte aligned, as malloc's blocks are.
constexpr std::uint64_t headGuard = 0x6B636F6C42646165ULL;
constexpr std::uint64_t tailGuard = 0x6B636F6C4C696174ULL;
constexpr std::size_t headerBytes = 16;

void* allocateGuarded(std::size_t size) noexcept {
    if (interception::allocationFails()) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + headerBytes + sizeof tailGuard));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &size, sizeof size);
    std::memcpy(block + 8, &headGuard, sizeof headGuard);
    std::memcpy(block + headerBytes + size, &tailGuard, sizeof tailGuard);
    return block + headerBytes;
}

void freeGuarded(void* memory) noexcept {
    if (memory == nullptr) return;
    auto* block = static_cast<unsigned char*>(memory) - headerBytes;
    std::size_t size = 0;
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    std::memcpy(&size, block, sizeof size);
    std::memcpy(&head, block + 8, sizeof head);
    if (head == headGuard) std::memcpy(&tail, block + headerBytes + size, sizeof tail);
    if (head != headGuard || tail != tailGuard) {
        ++damagedGuards;
        return;  // a block whose header is damaged is not handed back to the heap
    }
    std::free(block);
}

void* allocateOrThrow(std::size_t size) {
    void* memory = allocateGuarded(size);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

}  // namespace

unsigned guardViolations() { return damagedGuards; }

}  // namespace hookhelper

// The replaced allocation functions are global by the language's rule.
void* operator new(std::size_t size) { return hookhelper::allocateOrThrow(size); }
void* operator new[](std::size_t size) { return hookhelper::allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return hookhelper::allocateGuarded(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return hookhelper::allocateGuarded(size); }
void operator delete(void* memory) noexcept { hookhelper::freeGuarded(memory); }
void operator delete[](void* memory) noexcept { hookhelper::freeGuarded(memory); }
void operator delete(void* memory, std::size_t) noexcept { hookhelper::freeGuarded(memory); }
void operator delete[](void* memory, std::size_t) noexcept { hookhelper::freeGuarded(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { hookhelper::freeGuarded(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { hookhelper::freeGuarded(memory); }

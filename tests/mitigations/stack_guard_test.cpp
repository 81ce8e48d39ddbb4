// The stack protector of every program here (src/platform/stack_guard.cpp): the
// loader seeds its guard through the load configuration's SecurityCookie
// before any code of the program runs, nothing loads a random source for it,
// a program whose loader left the guard unseeded ends before its main, and an
// overrun of a local array ends the process with STATUS_STACK_BUFFER_OVERRUN
// (0xC0000409), the status of the fast fail Windows 8 and later use for a
// failed stack check. The overruns run in child processes (death tests).
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "toolkit/child_process.h"

extern "C" std::uintptr_t __stack_chk_guard;

namespace hookhelper {
namespace {

constexpr std::uintptr_t unseededGuard = 0x00002B992DDFA232;
constexpr DWORD stackBufferOverrun = 0xC0000409;

bool endedWithStackBufferOverrun(int status) {
    return static_cast<DWORD>(status) == stackBufferOverrun;
}

// Writes `count` bytes into an 8-byte local array: past its end when count > 8.
__attribute__((noinline)) void fillLocalArray(std::size_t count) {
    char buffer[8];
    volatile char* bytes = buffer;
    for (std::size_t index = 0; index < count; ++index) {
        bytes[index] = 'x';
    }
    asm volatile("" : : "r"(buffer) : "memory");
}

TEST(StackGuard, SeededByTheLoader) {
    EXPECT_NE(unseededGuard, __stack_chk_guard);
    EXPECT_NE(0u, __stack_chk_guard);
    // Windows and Wine both keep the top 16 bits clear, so that a string copy
    // cannot write the whole value.
    EXPECT_EQ(0u, __stack_chk_guard >> 48) << std::hex << __stack_chk_guard;
}

// The runtime's own stack protector loaded a cryptographic provider from a
// constructor to pick its guard, before main could restrict where DLLs come from.
TEST(StackGuard, NoRandomSourceLoadedBeforeMain) {
    for (const wchar_t* library : {L"rsaenh.dll", L"bcrypt.dll", L"bcryptprimitives.dll", L"crypt32.dll"}) {
        EXPECT_EQ(nullptr, GetModuleHandleW(library)) << "a random source's library is loaded";
    }
}

TEST(StackGuard, ArrayWithinBoundsReturns) {
    fillLocalArray(8);
    SUCCEED();
}

TEST(StackGuard, OverrunEndsTheProcessWithStackBufferOverrun) {
    EXPECT_EXIT(fillLocalArray(64), endedWithStackBufferOverrun, "");
}

// The file offset of an RVA of this image, from its section headers.
std::size_t fileOffset(const IMAGE_NT_HEADERS64& headers, DWORD rva) {
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(&headers);
    for (WORD index = 0; index < headers.FileHeader.NumberOfSections; ++index, ++section) {
        if (rva >= section->VirtualAddress && rva < section->VirtualAddress + section->SizeOfRawData) {
            return rva - section->VirtualAddress + section->PointerToRawData;
        }
    }
    return 0;
}

// A copy of this program whose load configuration names no security cookie,
// so that no loader seeds the guard: it must not reach main.
TEST(StackGuard, ProgramWithAnUnseededGuardEndsBeforeMain) {
    const auto base = reinterpret_cast<const unsigned char*>(GetModuleHandleW(nullptr));
    const auto& headers = *reinterpret_cast<const IMAGE_NT_HEADERS64*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const DWORD configRva = headers.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG].VirtualAddress;
    ASSERT_NE(0u, configRva);
    const std::size_t cookieField =
        fileOffset(headers, configRva) + offsetof(IMAGE_LOAD_CONFIG_DIRECTORY64, SecurityCookie);

    wchar_t self[MAX_PATH];
    ASSERT_NE(0u, GetModuleFileNameW(nullptr, self, MAX_PATH));
    wchar_t folder[MAX_PATH];
    ASSERT_NE(0u, GetTempPathW(MAX_PATH, folder));
    const std::wstring copy =
        std::wstring(folder) + L"hookhelper-unseeded-" + std::to_wstring(GetCurrentProcessId()) + L".exe";
    ASSERT_TRUE(CopyFileW(self, copy.c_str(), FALSE)) << GetLastError();
    const HANDLE file = CreateFileW(copy.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << GetLastError();
    std::uint64_t named = 0;
    DWORD done = 0;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(cookieField);
    EXPECT_TRUE(ReadFile(file, &named, sizeof named, &done, &at));
    EXPECT_EQ(headers.OptionalHeader.ImageBase + (reinterpret_cast<std::uintptr_t>(&__stack_chk_guard) -
                                                  reinterpret_cast<std::uintptr_t>(base)),
              named)
        << "the load configuration names the guard as its security cookie";
    const std::uint64_t none = 0;
    EXPECT_TRUE(WriteFile(file, &none, sizeof none, &done, &at));
    CloseHandle(file);

    DWORD status = 0;
    {
        const ChildProcess unseeded = startProcess(copy, {L"--gtest_filter=StackGuard.ArrayWithinBoundsReturns"});
        ASSERT_TRUE(unseeded.process) << GetLastError();
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(unseeded.process.get(), 60000));
        GetExitCodeProcess(unseeded.process.get(), &status);
    }
    DeleteFileW(copy.c_str());
    EXPECT_EQ(stackBufferOverrun, status) << std::hex << status;
}

}  // namespace
}  // namespace hookhelper

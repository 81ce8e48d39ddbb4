// helper_parent FOLDER TEST_PID exits|stays: an application that starts the
// helper of FOLDER with its own process id, suspended, and hands the helper's
// process and thread handles to the test process TEST_PID, whose handles it
// prints as "<process handle> <thread handle>". Then it exits at once
// ("exits"), or stays until it is ended ("stays", two minutes at most). The
// test resumes the helper when the scene asks: before or after its
// application has ended.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>

#include "toolkit/child_process.h"

namespace {

// `handle` as a handle of process `target`; 0 when it cannot be given.
std::uintptr_t handTo(HANDLE target, HANDLE handle) {
    HANDLE theirs = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle, target, &theirs, 0, FALSE, DUPLICATE_SAME_ACCESS)) return 0;
    return reinterpret_cast<std::uintptr_t>(theirs);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 1;
    const std::wstring mode = argv[3];
    const hookhelper::UniqueHandle test(
        OpenProcess(PROCESS_DUP_HANDLE, FALSE, static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10))));
    if (!test) return 2;
    hookhelper::ChildProcessOptions options;
    options.creationFlags = CREATE_SUSPENDED;
    const hookhelper::ChildProcess helper = hookhelper::startProcess(
        std::wstring(argv[1]) + L"\\hookhelper_x64.exe", {std::to_wstring(GetCurrentProcessId())}, options);
    if (!helper.process) return 3;
    std::printf("%llu %llu\n", static_cast<unsigned long long>(handTo(test.get(), helper.process.get())),
                static_cast<unsigned long long>(handTo(test.get(), helper.suspendedThread.get())));
    std::fflush(stdout);
    if (mode == L"stays") Sleep(120000);
    return 0;
}

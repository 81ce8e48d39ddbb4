// minimal_helper.exe <process id> <pipe name>: the floor of the helper's
// start-up for bench/startup_bench.cpp. It does only what any program in the
// helper's place must do before its pipe is served: it imports user32 and
// advapi32, loads the hook library from its own folder, calls its SetHook and
// serves one overlapped pipe instance, owner-only, waiting on it as a message
// loop would. Built with the same flags and runtime as the helper.
#include <windows.h>
#include <sddl.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        return 2;
    }
    const auto processId = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10));
    const HMODULE library = LoadLibraryExW(L"vandrelhook_x64.dll", nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    if (library == nullptr) {
        return 1;
    }
    using SetHook = int (*)(DWORD);
    const auto setHook = reinterpret_cast<SetHook>(reinterpret_cast<void (*)()>(GetProcAddress(library, "SetHook")));
    if (setHook == nullptr || setHook(processId) == 0) {
        return 1;
    }
    PSECURITY_DESCRIPTOR security = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;GA;;;OW)", SDDL_REVISION_1, &security,
                                                              nullptr)) {
        return 1;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, security, FALSE};
    const HANDLE pipe = CreateNamedPipeW(
        argv[2], PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 8192, 8192, 0,
        &attributes);
    if (pipe == INVALID_HANDLE_VALUE) {
        return 1;
    }
    OVERLAPPED connect{};
    connect.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!ConnectNamedPipe(pipe, &connect) && GetLastError() == ERROR_IO_PENDING) {
        while (MsgWaitForMultipleObjectsEx(1, &connect.hEvent, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE) !=
               WAIT_OBJECT_0) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                DispatchMessageW(&message);
            }
        }
    }
    // Served: the benchmark measures now and ends this process.
    Sleep(INFINITE);
}

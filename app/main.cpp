// hookhelper_x64.exe <process id>
//
// Installs the hook library's hooks, answers window queries on the helper's
// pipe for as long as the given process lives, then removes the hooks.
// Exit code 1: not exactly one argument, or the hook library is missing;
// 0 in every other case.
#include <windows.h>

#include "app/hook_library.h"
#include "app/process_id_argument.h"
#include "platform/utf16.h"
#include "request/hook_helper_pipe_server.h"

namespace {

constexpr wchar_t pipeName[] = L"\\\\.\\pipe\\vandelhookhelper";
constexpr DWORD bufferSizeInCodeUnits = 4096;
constexpr DWORD instanceCount = 1;

void serveUntilStopped(HookHelperPipeServer& server) {
    try {
        server.run();
    } catch (const PipeException& failure) {
        // Serving has ended either way; the message goes to the debugger as it is.
        OutputDebugStringW(failure.message.c_str());
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 1;
    // Before anything can load a library: never from the current directory or PATH.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);

    const DWORD watchedProcessId = readWatchedProcessId(asU16(argv[1]));
    const DWORD ownProcessId = GetCurrentProcessId();

    const auto setHook = findHookExport<SetHookFunction>("SetHook");
    if (!setHook || setHook(ownProcessId) == 0) return 0;

    // Waiting on the process is all the helper does with it; a null handle
    // (no such process) leaves the server waiting on its pipe alone.
    HANDLE watchedProcess = OpenProcess(SYNCHRONIZE, FALSE, watchedProcessId);
    {
        HookHelperPipeServer server(pipeName, bufferSizeInCodeUnits, instanceCount, watchedProcess);
        serveUntilStopped(server);
        CloseHandle(watchedProcess);
        if (const auto unsetHook = findHookExport<UnsetHookFunction>("UnsetHook")) unsetHook();
    }  // the server and its buffers go last, after the hooks are removed
    return 0;
}

#include "app/helper_life.h"

#include <windows.h>

#include "app/hook_library.h"
#include "app/process_id_argument.h"
#include "platform/unique_handle.h"
#include "platform/utf16.h"
#include "request/hook_helper_pipe_server.h"

namespace {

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

int runHookHelper(int argc, wchar_t** argv, const wchar_t* pipeName) {
    if (argc != 2) return 1;
    // Before anything can load a library: never from the current directory or PATH.
    SetDefaultDllDirectories(hookLibrarySearchFolders);

    const DWORD watchedProcessId = readWatchedProcessId(asU16(argv[1]));
    const DWORD ownProcessId = GetCurrentProcessId();

    // The one fatal error: without the library the process ends here, after its message box.
    static_cast<void>(getHookLibrary());

    const auto setHook = findHookExport<SetHookFunction>("SetHook");
    if (!setHook || setHook(ownProcessId) == 0) return 0;

    // Waiting on the process is all the helper does with it; a null handle
    // (no such process) leaves the server waiting on its pipe alone.
    UniqueHandle watchedProcess(OpenProcess(SYNCHRONIZE, FALSE, watchedProcessId));
    {
        HookHelperPipeServer server(pipeName, bufferSizeInCodeUnits, instanceCount, watchedProcess.get());
        serveUntilStopped(server);
        watchedProcess.reset();
        if (const auto unsetHook = findHookExport<UnsetHookFunction>("UnsetHook")) unsetHook();
    }  // the server goes last, after the hooks are removed: its teardown closes the pipe and frees its buffers
    return 0;
}

#include "app/helper_life.h"

#include <windows.h>

#include <new>
#include <optional>

#include "app/hook_library.h"
#include "app/process_id_argument.h"
#include "platform/unique_handle.h"
#include "platform/utf16.h"
#include "request/hook_helper_pipe_server.h"

namespace {

constexpr DWORD bufferSizeInCodeUnits = 4096;
constexpr DWORD instanceCount = 1;

// Makes the server in `server`, which outlives this call (it goes after the
// hooks are removed), and serves until the watched process ends or serving fails.
void serveUntilStopped(std::optional<HookHelperPipeServer>& server, const wchar_t* pipeName, HANDLE watchedProcess) {
    try {
        server.emplace(pipeName, bufferSizeInCodeUnits, instanceCount, watchedProcess);
        server->run();
    } catch (const PipeException& failure) {
        // Serving has ended either way; the message goes to the debugger as it is.
        OutputDebugStringW(failure.message.c_str());
    } catch (const std::bad_alloc&) {
        // Memory ran out outside any request (making the server, setting up
        // its wait, or the message of a pipe failure): serving ends as after a
        // pipe failure, so that the hooks are still removed.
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
    try {
        static_cast<void>(getHookLibrary());
    } catch (const std::bad_alloc&) {
        return 0;  // no memory for the library's slot: nothing is hooked yet
    }

    const auto setHook = findHookExport<SetHookFunction>("SetHook");
    if (!setHook || setHook(ownProcessId) == 0) return 0;

    // Waiting on the process is all the helper does with it; a null handle
    // (no such process) leaves the server waiting on its pipe alone.
    UniqueHandle watchedProcess(OpenProcess(SYNCHRONIZE, FALSE, watchedProcessId));
    {
        std::optional<HookHelperPipeServer> server;
        serveUntilStopped(server, pipeName, watchedProcess.get());
        watchedProcess.reset();
        if (const auto unsetHook = findHookExport<UnsetHookFunction>("UnsetHook")) unsetHook();
    }  // the server goes last, after the hooks are removed: its teardown closes the pipe and frees its buffers
    return 0;
}

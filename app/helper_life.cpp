#include "app/helper_life.h"

#include <windows.h>

#include <new>

#include "app/hook_library.h"
#include "app/process_id_argument.h"
#include "platform/unique_handle.h"
#include "platform/utf16.h"
#include "request/hook_helper_pipe_server.h"

namespace {

constexpr DWORD bufferSizeInCodeUnits = 4096;
constexpr DWORD instanceCount = 1;

// Lets go of the watched process and removes the hooks. Allocates nothing:
// the library's slot was made before SetHook was called.
void unhook(UniqueHandle& watchedProcess) noexcept {
    watchedProcess.reset();
    if (const auto unsetHook = findHookExport<UnsetHookFunction>("UnsetHook")) unsetHook();
}

// Serves until the watched process ends or serving fails, then unhooks. The
// server goes last, after the hooks are removed: its teardown closes the pipe
// and frees its buffers. Raises std::bad_alloc only when the server cannot be
// made, before anything was served or unhooked.
void serveThenUnhook(const wchar_t* pipeName, UniqueHandle& watchedProcess) {
    HookHelperPipeServer server(pipeName, bufferSizeInCodeUnits, instanceCount, watchedProcess.get());
    try {
        server.run();
    } catch (const PipeException& failure) {
        // Serving has ended either way; the message goes to the debugger as it is.
        OutputDebugStringW(failure.message.c_str());
    } catch (const std::bad_alloc&) {
        // Memory ran out outside any request (setting up the wait, or the
        // message of a pipe failure): serving ends as after a pipe failure, so
        // that the hooks are still removed.
    }
    unhook(watchedProcess);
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
    try {
        serveThenUnhook(pipeName, watchedProcess);
    } catch (const std::bad_alloc&) {
        unhook(watchedProcess);  // no memory for the server: nothing was served, the hooks go all the same
    }
    return 0;
}

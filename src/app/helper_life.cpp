#include "app/helper_life.h"

#include <windows.h>

#include <new>

#include "app/hook_library.h"
#include "app/process_id_argument.h"
#include "app/serving_thread.h"
#include "pipe/pipe_exception.h"
#include "platform/unique_handle.h"
#include "platform/utf16.h"
#include "request/hook_helper_pipe_server.h"

namespace hookhelper {
namespace {

constexpr DWORD bufferSizeInCodeUnits = 4096;
constexpr DWORD instanceCount = 1;

// Serves the pipe until the watched process ends, on a thread of its own,
// while this thread, which installed the hooks, takes its messages. Waiting
// on the process is all the helper does with it; a null handle (no such
// process) leaves the server waiting on its pipe alone. The handle is
// declared first, so that it outlives the server that waits on it.
void serveWhileWatchedLives(const wchar_t* pipeName, DWORD watchedProcessId) {
    const UniqueHandle watchedProcess(OpenProcess(SYNCHRONIZE, FALSE, watchedProcessId));
    HookHelperPipeServer server(pipeName, bufferSizeInCodeUnits, instanceCount, watchedProcess.get());
    serveOnThreadOfItsOwn(server);
}

// Serves; a failure of serving ends it, and its message goes to the debugger as it is.
void serveAndReport(const wchar_t* pipeName, DWORD watchedProcessId) {
    try {
        serveWhileWatchedLives(pipeName, watchedProcessId);
    } catch (const PipeException& failure) {
        OutputDebugStringW(failure.message.c_str());
    }
}

}  // namespace

int runHookHelper(int argc, wchar_t** argv, const wchar_t* pipeName) {
    if (argc != 2) return 1;
    restrictLibrarySearch();

    const DWORD watchedProcessId = readWatchedProcessId(asU16(argv[1]));
    // The one fatal error: without the library the process ends here, after its message box.
    static_cast<void>(hookLibrary());

    // Every way out of the life passes here. The hooks' owner ends last,
    // whichever way serving ended, and removes the hooks SetHook put in place:
    // after the failure of serving, if any, has gone to the debugger.
    try {
        const InstalledHooks hooks(GetCurrentProcessId());
        if (hooks.installed()) serveAndReport(pipeName, watchedProcessId);
    } catch (const std::bad_alloc&) {
        // Memory ran out outside any request (making the server, setting up
        // the wait, or the message of a pipe failure), on either thread:
        // serving ends as after a pipe failure.
    }
    return 0;
}

}  // namespace hookhelper

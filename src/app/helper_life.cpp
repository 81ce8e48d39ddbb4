#include "app/helper_life.h"

#include <windows.h>

#include <new>
#include <utility>

#include "app/console_end.h"
#include "app/hook_library.h"
#include "app/process_id_argument.h"
#include "app/serving_thread.h"
#include "app/watched_process.h"
#include "platform/unique_handle.h"
#include "platform/utf16.h"
#include "platform/win32_error.h"
#include "request/hook_helper_pipe_server.h"

namespace hookhelper {
namespace {

constexpr DWORD bufferSizeInCodeUnits = 4096;

// Serves the pipe until the watched process ends or the console asks the
// helper to end (Ctrl-C), on a thread of its own, while this thread, which
// installed the hooks, takes its messages. Waiting on the process is all the
// helper does with it; a null handle (no such process) leaves the server
// waiting on its pipe and the console alone; it is closed as serving ends,
// before the hooks are removed. A failure of serving ends it, and its message
// goes to the debugger as it is.
void serveAndReport(const wchar_t* pipeName, UniqueHandle watchedProcess) {
    try {
        const ConsoleEndRequest consoleEnd;
        HookHelperPipeServer server(pipeName, bufferSizeInCodeUnits, watchedProcess.get(), consoleEnd.event());
        serveOnThreadOfItsOwn(server);
    } catch (const Win32Error& failure) {
        OutputDebugStringW(failure.message.c_str());
    }
}

}  // namespace

int runHookHelper(int argc, wchar_t** argv, const wchar_t* pipeName) {
    if (argc != 2) return 1;
    restrictLibrarySearch();

    const DWORD watchedProcessId = readWatchedProcessId(asU16(argv[1]));
    // Every way out of the life passes here, and every exit code but the
    // argument count's is decided here.
    try {
        // Opened before anything else, so that an end of the application
        // after the helper started is always seen.
        WatchedProcess watched = openWatchedProcess(watchedProcessId);
        // The application that started the helper ended before the helper
        // could open it: nothing to load or hook for, and nobody to serve.
        if (watched.endedAlready) return 0;
        const HMODULE library = loadHookLibrary();
        // The one fatal error.
        if (library == nullptr) {
            showMissingHookLibraryMessage();
            return 1;
        }
        // The hooks' owner ends last, whichever way serving ended, and removes
        // the hooks SetHook put in place: after the failure of serving, if
        // any, has gone to the debugger.
        const InstalledHooks hooks(library, GetCurrentProcessId());
        if (hooks.installed()) serveAndReport(pipeName, std::move(watched.handle));
    } catch (const std::bad_alloc&) {
        // Memory ran out outside any request (loading the library, making the
        // server, setting up the wait, or the message of a pipe failure), on
        // either thread: serving ends as after a pipe failure.
    }
    return 0;
}

}  // namespace hookhelper

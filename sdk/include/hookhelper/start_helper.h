#pragma once
// hookhelper/start_helper.h: starting the helper. startHelper looks before it
// starts anything (the helper's executable and its hook library in the
// folder, nobody serving the pipe yet), then starts
// hookhelper_x64.exe <this process's id> and waits until exactly that process
// serves the pipe. Whatever failure it reports, no helper it started is left
// running, unless the caller asks to keep it (HelperStartOptions).

#include "pipe_client.h"

#include <string>

namespace hookhelper {

inline constexpr wchar_t helperExecutableName[] = L"hookhelper_x64.exe";
// The exit code of a helper that startHelper ended itself.
inline constexpr UINT helperEndedByStartExitCode = ERROR_CANCELLED;

enum class HelperStartError {
    None,
    NotFound,                // the helper's executable is not in the folder (path); nothing was started
    CouldNotStart,           // CreateProcessW failed (systemError says why), or the client could not wait
    EndedEarly,              // the helper ended before it served its pipe (exitCode)
    NotServedInTime,         // the helper ran but did not serve its pipe in time
    ServedByAnotherProcess,  // another process serves the pipe (serverProcessId when it can be read)
    HookLibraryMissing,      // the hook library is not beside the helper (path); nothing was started
};

[[nodiscard]] inline const char* describe(HelperStartError error) noexcept {
    switch (error) {
        case HelperStartError::None: return "the helper serves its pipe";
        case HelperStartError::NotFound: return "the helper's executable is not in the folder";
        case HelperStartError::CouldNotStart: return "the helper could not be started";
        case HelperStartError::EndedEarly: return "the helper ended before it served its pipe";
        case HelperStartError::NotServedInTime: return "the helper did not serve its pipe in time";
        case HelperStartError::ServedByAnotherProcess: return "another process serves the helper's pipe";
        case HelperStartError::HookLibraryMissing: return "the hook library is not beside the helper";
    }
    return "unknown error";
}

// How startHelper starts the helper and how long it waits.
struct HelperStartOptions {
    // The folder the helper is in; empty: the folder of this program's own
    // executable. Never the current directory or PATH.
    std::wstring folder;
    std::wstring executableName = helperExecutableName;
    // The hook library the helper loads, looked for beside it before anything
    // is started. Empty: not looked for (for a library in the system folder).
    std::wstring hookLibraryName = helperHookLibraryName;
    std::wstring pipeName = helperPipeName;  // the pipe that helper serves
    DWORD servingTimeoutMs = 10000;
    // Without a console of its own: a GUI application's helper would otherwise
    // open a console window, and closing that window would end the helper.
    DWORD creationFlags = CREATE_NO_WINDOW;
    // false: a helper started that does not come to serve is ended before
    // startHelper returns its failure. true: it is left running, in
    // StartedHelper's `process`, for the caller to wait for or end.
    bool keepHelperOnFailure = false;
};

// What startHelper did. On success `process` holds the helper (SYNCHRONIZE
// and query rights at least); it then ends by itself when this process ends.
// On a failure a helper that was started has ended before startHelper
// returned (ended by it with helperEndedByStartExitCode when it still ran;
// a hooked helper ended so does not call UnsetHook, and the system removes
// the hooks of its threads), unless keepHelperOnFailure was set.
struct StartedHelper {
    HelperStartError error = HelperStartError::None;
    // CouldNotStart, NotFound, HookLibraryMissing: the failing call's error
    // code (ERROR_FILE_NOT_FOUND for a folder of the name). ServedByAnotherProcess:
    // why the pipe would not open (ERROR_PIPE_BUSY: every instance in use;
    // ERROR_ACCESS_DENIED: served for another user), 0 when it opened.
    DWORD systemError = 0;
    DWORD exitCode = 0;         // EndedEarly: the helper's exit code
    DWORD serverProcessId = 0;  // ServedByAnotherProcess: that process; 0 when it cannot be read
    std::wstring path;          // the executable started; NotFound, HookLibraryMissing: the file missing
    DWORD processId = 0;        // the helper's process id, 0 when none was started
    OwnedHandle process;

    [[nodiscard]] bool started() const noexcept { return error == HelperStartError::None; }
};

namespace detail {

// The folder of this program's executable, for any length of path.
[[nodiscard]] inline std::wstring ownFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);  // cut short: the buffer was too small
    }
    return path.substr(0, path.find_last_of(L"\\/"));
}

[[nodiscard]] inline std::wstring pathIn(const std::wstring& folder, const std::wstring& name) {
    if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) return folder + name;
    return folder + L'\\' + name;
}

// Whether `path` names a file; when not, `error` says why.
[[nodiscard]] inline bool isFile(const std::wstring& path, DWORD& error) noexcept {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = GetLastError();
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return true;
    error = ERROR_FILE_NOT_FOUND;  // a folder of that name
    return false;
}

// Starts `path` with the caller's process id as its one argument. The full
// path goes in lpApplicationName, so nothing is looked up in the current
// directory or on PATH; a path cannot hold a quote, so quoting it is enough.
inline bool launch(const std::wstring& path, DWORD creationFlags, StartedHelper& result) {
    std::wstring commandLine = L"\"" + path + L"\" " + std::to_wstring(GetCurrentProcessId());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, creationFlags, nullptr, nullptr,
                        &startup, &info)) {
        result.systemError = GetLastError();
        const bool missing = result.systemError == ERROR_FILE_NOT_FOUND || result.systemError == ERROR_PATH_NOT_FOUND;
        result.error = missing ? HelperStartError::NotFound : HelperStartError::CouldNotStart;
        return false;
    }
    CloseHandle(info.hThread);
    result.process.reset(info.hProcess);
    result.processId = info.dwProcessId;
    return true;
}

// What a client meets at the pipe right now.
struct PipeSeen {
    bool served = false;
    DWORD serverId = 0;  // 0 when it cannot be told
    DWORD error = 0;     // why it would not open; 0 when it opened
};

// Opens the pipe and closes it again at once; the helper takes a client that
// leaves without a request in its stride. A pipe is served when it opens, when
// every instance is busy, and when its server admits only another user (the
// helper's pipe admits only its own user and the system).
[[nodiscard]] inline PipeSeen lookAtPipe(const wchar_t* pipeName) noexcept {
    const OwnedHandle pipe(openPipe(pipeName));
    if (pipe) return {true, serverOf(pipe.get()), 0};
    const DWORD error = GetLastError();
    return {error == ERROR_PIPE_BUSY || error == ERROR_ACCESS_DENIED, 0, error};
}

inline void servedByAnother(const PipeSeen& seen, StartedHelper& result) noexcept {
    result.error = HelperStartError::ServedByAnotherProcess;
    result.serverProcessId = seen.serverId;
    result.systemError = seen.error;
}

// Waits until the pipe is served by the started helper, the helper ends,
// another process serves the pipe, or the time is up.
inline void awaitServing(const HelperStartOptions& options, StartedHelper& result) {
    const ULONGLONG deadline = GetTickCount64() + options.servingTimeoutMs;
    for (;;) {
        const PipeSeen seen = lookAtPipe(options.pipeName.c_str());
        if (seen.served && seen.serverId == result.processId) return;
        // Busy, with its server unknown: wait on. Another user's, or another process's: not ours.
        if (seen.served && (seen.serverId != 0 || seen.error == ERROR_ACCESS_DENIED)) {
            servedByAnother(seen, result);
            return;
        }
        const DWORD ended = WaitForSingleObject(result.process.get(), 0);
        if (ended == WAIT_OBJECT_0) {
            GetExitCodeProcess(result.process.get(), &result.exitCode);
            result.error = HelperStartError::EndedEarly;
            return;
        }
        if (ended == WAIT_FAILED) {
            result.systemError = GetLastError();
            result.error = HelperStartError::CouldNotStart;
            return;
        }
        const DWORD left = millisecondsUntil(deadline);
        if (left == 0) {
            result.error = HelperStartError::NotServedInTime;
            return;
        }
        Sleep(left < 20 ? left : 20);
    }
}

// A helper that met another server of its pipe ends by itself (it cannot
// create the pipe, unhooks and exits): it gets this long to do so first.
inline constexpr DWORD ownEndGraceMs = 5000;
// How long termination is waited for: it completes asynchronously.
inline constexpr DWORD terminationWaitMs = 10000;

// Ends the helper this call started and waits until it has ended, so that
// neither it nor a pipe of its outlives the failure reported.
inline void endStartedHelper(StartedHelper& result) noexcept {
    HANDLE process = result.process.get();
    if (result.error == HelperStartError::ServedByAnotherProcess) WaitForSingleObject(process, ownEndGraceMs);
    if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) TerminateProcess(process, helperEndedByStartExitCode);
    WaitForSingleObject(process, terminationWaitMs);
}

}  // namespace detail

// Starts the helper (hookhelper_x64.exe <this process's id>) from
// options.folder, by default this program's own folder, and waits until its
// pipe is served by exactly the process it started. Nothing is started when
// the helper or its hook library is missing from the folder, or when the pipe
// is served already.
[[nodiscard]] inline StartedHelper startHelper(const HelperStartOptions& options = {}) {
    StartedHelper result;
    const std::wstring folder = options.folder.empty() ? detail::ownFolder() : options.folder;
    result.path = detail::pathIn(folder, options.executableName);
    if (folder.empty() || !detail::isFile(result.path, result.systemError)) {
        if (folder.empty()) result.systemError = ERROR_FILE_NOT_FOUND;
        result.error = HelperStartError::NotFound;
        return result;
    }
    if (!options.hookLibraryName.empty()) {
        const std::wstring library = detail::pathIn(folder, options.hookLibraryName);
        DWORD error = 0;
        if (!detail::isFile(library, error)) {
            result.path = library;
            result.systemError = error;
            result.error = HelperStartError::HookLibraryMissing;
            return result;
        }
    }
    const detail::PipeSeen seen = detail::lookAtPipe(options.pipeName.c_str());
    if (seen.served) {
        detail::servedByAnother(seen, result);
        return result;
    }
    if (!detail::launch(result.path, options.creationFlags, result)) return result;
    detail::awaitServing(options, result);
    if (!result.started() && !options.keepHelperOnFailure) detail::endStartedHelper(result);
    return result;
}

}  // namespace hookhelper

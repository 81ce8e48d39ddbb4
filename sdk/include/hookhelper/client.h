#pragma once
// hookhelper/client.h: everything an application needs to start
// hookhelper_x64.exe and ask it which of its windows fits, in one header.
// Header-only, so it builds with the application's own compiler and runtime
// (MSVC /MD or /MT, clang-cl, mingw g++ or clang); it needs C++17, the
// standard library and <windows.h>, and links nothing beyond kernel32.
//
//     hookhelper::StartedHelper helper = hookhelper::startHelper();  // from this program's folder
//     if (!helper.started()) report(hookhelper::describe(helper.error), helper.systemError);
//     hookhelper::HelperQueryOptions options;
//     options.helperProcessId = helper.processId;  // no other server of the pipe gets the question
//     const auto answer = hookhelper::askClosestWindow(GetCurrentProcessId(), L"800,600,Untitled", options);
//     if (answer.answered()) use(answer.window);  // null: no window of the process qualified
//     else report(hookhelper::describe(answer.error), answer.systemError);
//
// Every wait is bounded. The client lends the server no identity beyond
// identification: the helper never needs to act as its client.
//
// The request and reply text (the first part) uses no system call, so that
// part compiles anywhere and is tested natively.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hookhelper {

// The text of a "GetClosestWin" request for `processId` and `specification`
// ("<width>,<height>,<title>"), without the NUL that ends it on the pipe.
[[nodiscard]] inline std::u16string closestWindowRequest(uint32_t processId, std::u16string_view specification) {
    const std::string digits = std::to_string(processId);
    std::u16string text = u"GetClosestWin ";
    text.append(digits.begin(), digits.end());
    text += u' ';
    text.append(specification);
    return text;
}

// Reads a reply: decimal digits with an optional minus, ended by a NUL, as
// UTF-16LE bytes; false when the bytes are anything else.
[[nodiscard]] inline bool parseReply(const std::vector<uint8_t>& reply, int32_t& value) noexcept {
    if (reply.size() < 4 || reply.size() % 2 != 0) return false;
    const size_t units = reply.size() / 2;
    auto unitAt = [&](size_t index) {
        return static_cast<char16_t>(reply[2 * index] | (reply[2 * index + 1] << 8));
    };
    if (unitAt(units - 1) != u'\0') return false;
    size_t index = 0;
    const bool negative = unitAt(0) == u'-';
    if (negative) ++index;
    if (index >= units - 1) return false;
    int64_t magnitude = 0;
    for (; index < units - 1; ++index) {
        const char16_t unit = unitAt(index);
        if (unit < u'0' || unit > u'9' || magnitude > 2147483648) return false;
        magnitude = magnitude * 10 + (unit - u'0');
    }
    const int64_t result = negative ? -magnitude : magnitude;
    if (result < INT32_MIN || result > INT32_MAX) return false;
    value = static_cast<int32_t>(result);
    return true;
}

}  // namespace hookhelper

#ifdef _WIN32
#include <windows.h>

namespace hookhelper {

// The one pipe the helper serves.
inline constexpr wchar_t helperPipeName[] = L"\\\\.\\pipe\\vandelhookhelper";
inline constexpr wchar_t helperExecutableName[] = L"hookhelper_x64.exe";

// Replies take the helper one walk of the process's windows: 30 s is far above
// any real answer and still ends a client whose helper hangs.
inline constexpr DWORD defaultReplyTimeoutMs = 30000;

// The window a reply names: window handles fit in 32 bits, sign-extended.
[[nodiscard]] inline HWND windowOfReply(int32_t value) noexcept {
    return reinterpret_cast<HWND>(static_cast<intptr_t>(value));
}

// A kernel handle owned by one object; null stands for "no handle".
class OwnedHandle {
public:
    OwnedHandle() noexcept = default;
    explicit OwnedHandle(HANDLE handle) noexcept : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.release()) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() { reset(); }

    [[nodiscard]] HANDLE get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != nullptr; }
    HANDLE release() noexcept {
        HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }
    void reset(HANDLE handle = nullptr) noexcept {
        if (handle_) CloseHandle(handle_);
        handle_ = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
    }

private:
    HANDLE handle_ = nullptr;
};

enum class PipeClientError {
    None,
    NoServer,       // nobody serves the pipe
    Busy,           // the pipe stayed busy for the whole wait
    Broken,         // the connection broke, or the server dropped the request
    TimedOut,       // the request could not be written, or no reply came, in time
    BadReply,       // the reply is not a NUL-ended decimal number
    WrongServer,    // another process than the expected helper serves the pipe
    ClientFailure,  // a system call of the client itself failed (no event, say)
};

[[nodiscard]] inline const char* describe(PipeClientError error) noexcept {
    switch (error) {
        case PipeClientError::None: return "no error";
        case PipeClientError::NoServer: return "no helper is serving the pipe";
        case PipeClientError::Busy: return "the pipe stayed busy (another client holds it)";
        case PipeClientError::Broken: return "the connection broke or the request was dropped";
        case PipeClientError::TimedOut: return "no reply in time";
        case PipeClientError::BadReply: return "the reply is not a decimal number";
        case PipeClientError::WrongServer: return "another process than the helper started serves the pipe";
        case PipeClientError::ClientFailure: return "a system call of the client failed";
    }
    return "unknown error";
}

namespace detail {

[[nodiscard]] inline DWORD millisecondsUntil(ULONGLONG deadline) noexcept {
    const ULONGLONG now = GetTickCount64();
    return now < deadline ? static_cast<DWORD>(deadline - now) : 0;
}

// Identification only: the server may learn who asks, never act as the client.
[[nodiscard]] inline HANDLE openPipe(const wchar_t* pipeName) noexcept {
    return CreateFileW(pipeName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
}

// The process serving the pipe `pipe` is a client end of; 0 when unknown.
[[nodiscard]] inline DWORD serverOf(HANDLE pipe) noexcept {
    ULONG processId = 0;
    if (!pipe || !GetNamedPipeServerProcessId(pipe, &processId)) return 0;
    return processId;
}

}  // namespace detail

// One connection to the helper: one request message out, one reply message
// in, each exchange bounded in time. Check error() after constructing.
class PipeClient {
public:
    // Connects, waiting up to `busyWaitMs` for a busy pipe (NMPWAIT_USE_DEFAULT_WAIT
    // is the server's default of 5000 ms).
    explicit PipeClient(const std::wstring& pipeName = helperPipeName, DWORD busyWaitMs = NMPWAIT_USE_DEFAULT_WAIT) {
        if (!connect(pipeName, busyWaitMs)) return;
        DWORD mode = PIPE_READMODE_MESSAGE;
        if (!SetNamedPipeHandleState(pipe_.get(), &mode, nullptr, nullptr)) {
            fail(PipeClientError::Broken, GetLastError());
            return;
        }
        // Manual reset: ReadFile and WriteFile reset it as each operation begins.
        event_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!event_) fail(PipeClientError::ClientFailure, GetLastError());
    }

    [[nodiscard]] PipeClientError error() const noexcept { return error_; }
    [[nodiscard]] DWORD systemError() const noexcept { return systemError_; }
    [[nodiscard]] bool connected() const noexcept { return static_cast<bool>(pipe_); }

    // The process id of the pipe's server; 0 when not connected or unknown.
    [[nodiscard]] DWORD serverProcessId() const noexcept { return detail::serverOf(pipe_.get()); }

    // For a client that started the helper itself: true when `helperId` serves
    // the pipe; otherwise the client fails with WrongServer and sends nothing.
    [[nodiscard]] bool expectServer(DWORD helperId) noexcept {
        if (!pipe_) return false;
        const DWORD server = serverProcessId();
        if (server == helperId) return true;
        return fail(PipeClientError::WrongServer, server == 0 ? GetLastError() : 0);
    }

    // Sends a request text (a NUL is added) and reads the decimal reply.
    [[nodiscard]] bool request(std::u16string_view text, int32_t& value, DWORD timeoutMs = defaultReplyTimeoutMs) {
        std::u16string message(text);
        message.push_back(u'\0');
        std::vector<uint8_t> reply;
        if (!exchange(message.data(), message.size() * sizeof(char16_t), reply, timeoutMs)) return false;
        if (!parseReply(reply, value)) return fail(PipeClientError::BadReply, 0);
        return true;
    }

protected:
    // Sends `bytes` as one message and reads one reply, both within `timeoutMs`.
    [[nodiscard]] bool exchange(const void* bytes, size_t byteCount, std::vector<uint8_t>& reply, DWORD timeoutMs) {
        if (!pipe_) return false;
        const ULONGLONG deadline = GetTickCount64() + timeoutMs;
        DWORD moved = 0;
        OVERLAPPED writing = fresh();
        const BOOL written = WriteFile(pipe_.get(), bytes, static_cast<DWORD>(byteCount), nullptr, &writing);
        if (!finishIo(writing, written, moved, deadline)) return false;
        if (moved != byteCount) return fail(PipeClientError::Broken, ERROR_WRITE_FAULT);

        reply.assign(replyBufferBytes, 0);
        OVERLAPPED reading = fresh();
        const BOOL read = ReadFile(pipe_.get(), reply.data(), replyBufferBytes, nullptr, &reading);
        if (!finishIo(reading, read, moved, deadline)) return false;
        reply.resize(moved);
        return true;
    }

    bool fail(PipeClientError error, DWORD systemError) noexcept {
        error_ = error;
        systemError_ = systemError;
        pipe_.reset();
        return false;
    }

private:
    // Larger than any reply the helper sends (24 bytes at most), so that a
    // reply never arrives cut.
    static constexpr DWORD replyBufferBytes = 16384;

    bool connect(const std::wstring& pipeName, DWORD busyWaitMs) noexcept {
        for (int attempt = 0; attempt < 2; ++attempt) {
            pipe_.reset(detail::openPipe(pipeName.c_str()));
            if (pipe_) return true;
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND) return fail(PipeClientError::NoServer, error);
            if (error != ERROR_PIPE_BUSY) return fail(PipeClientError::Broken, error);
            // Busy: wait once for the instance to become free, then try again; a
            // second client may take it first, and then the pipe counts as busy.
            if (attempt == 1) return fail(PipeClientError::Busy, error);
            if (!WaitNamedPipeW(pipeName.c_str(), busyWaitMs)) {
                const DWORD waitError = GetLastError();
                return fail(waitError == ERROR_FILE_NOT_FOUND ? PipeClientError::NoServer : PipeClientError::Busy,
                            waitError);
            }
        }
        return false;
    }

    [[nodiscard]] OVERLAPPED fresh() const noexcept {
        OVERLAPPED overlapped{};
        overlapped.hEvent = event_.get();
        return overlapped;
    }

    // Waits for an operation started with `overlapped` until `deadline`. On
    // time-out the operation is cancelled and waited for: it writes into
    // `overlapped` and the caller's buffer until it has ended. Neither result
    // matters there: a cancel that finds nothing means the operation ended meanwhile.
    bool finishIo(OVERLAPPED& overlapped, BOOL startedDone, DWORD& count, ULONGLONG deadline) noexcept {
        if (!startedDone) {
            const DWORD error = GetLastError();
            if (error != ERROR_IO_PENDING) return fail(PipeClientError::Broken, error);
            const DWORD waited = WaitForSingleObject(overlapped.hEvent, detail::millisecondsUntil(deadline));
            if (waited != WAIT_OBJECT_0) {
                const DWORD waitError = waited == WAIT_FAILED ? GetLastError() : WAIT_TIMEOUT;
                CancelIoEx(pipe_.get(), &overlapped);
                GetOverlappedResult(pipe_.get(), &overlapped, &count, TRUE);
                return fail(waited == WAIT_FAILED ? PipeClientError::ClientFailure : PipeClientError::TimedOut,
                            waitError);
            }
        }
        if (!GetOverlappedResult(pipe_.get(), &overlapped, &count, FALSE)) {
            return fail(PipeClientError::Broken, GetLastError());
        }
        return true;
    }

    OwnedHandle pipe_;
    OwnedHandle event_;
    PipeClientError error_ = PipeClientError::None;
    DWORD systemError_ = 0;
};

// How askClosestWindow reaches the helper.
struct HelperQueryOptions {
    // The helper's process id when the caller started it (StartedHelper's
    // processId): any other server of the pipe gets no request. 0: any server.
    DWORD helperProcessId = 0;
    std::wstring pipeName = helperPipeName;
    DWORD busyWaitMs = NMPWAIT_USE_DEFAULT_WAIT;
    DWORD replyTimeoutMs = defaultReplyTimeoutMs;
};

// The outcome of one question: the window, or why there is no answer.
struct ClosestWindowAnswer {
    HWND window = nullptr;  // when answered: the chosen window, null when none qualified
    PipeClientError error = PipeClientError::None;
    DWORD systemError = 0;  // the failing call's error code, when there was one

    [[nodiscard]] bool answered() const noexcept { return error == PipeClientError::None; }
};

// Asks the helper on a connection of its own which window of `processId` best
// fits `specification` ("<width>,<height>,<title>").
[[nodiscard]] inline ClosestWindowAnswer askClosestWindow(DWORD processId, std::wstring_view specification,
                                                          const HelperQueryOptions& options = {}) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wide strings");
    const std::u16string_view text(reinterpret_cast<const char16_t*>(specification.data()), specification.size());
    PipeClient client(options.pipeName, options.busyWaitMs);
    int32_t value = 0;
    const bool answered = client.connected() &&
                          (options.helperProcessId == 0 || client.expectServer(options.helperProcessId)) &&
                          client.request(closestWindowRequest(processId, text), value, options.replyTimeoutMs);
    if (!answered) return {nullptr, client.error(), client.systemError()};
    return {windowOfReply(value), PipeClientError::None, 0};
}


// ---- Starting the helper -------------------------------------------------

enum class HelperStartError {
    None,
    NotFound,                // no such file in the folder
    CouldNotStart,           // CreateProcessW failed (systemError says why), or the client could not wait
    EndedEarly,              // the helper ended before it served its pipe (exitCode)
    NotServedInTime,         // the helper runs but did not serve its pipe in time
    ServedByAnotherProcess,  // another process serves the pipe (serverProcessId)
};

[[nodiscard]] inline const char* describe(HelperStartError error) noexcept {
    switch (error) {
        case HelperStartError::None: return "the helper serves its pipe";
        case HelperStartError::NotFound: return "the helper's executable is not in the folder";
        case HelperStartError::CouldNotStart: return "the helper could not be started";
        case HelperStartError::EndedEarly: return "the helper ended before it served its pipe";
        case HelperStartError::NotServedInTime: return "the helper did not serve its pipe in time";
        case HelperStartError::ServedByAnotherProcess: return "another process serves the helper's pipe";
    }
    return "unknown error";
}

// How startHelper starts the helper and how long it waits.
struct HelperStartOptions {
    // The folder the helper is in; empty: the folder of this program's own
    // executable. Never the current directory or PATH.
    std::wstring folder;
    std::wstring executableName = helperExecutableName;
    std::wstring pipeName = helperPipeName;  // the pipe that helper serves
    DWORD servingTimeoutMs = 10000;
    // Without a console of its own: a GUI application's helper would otherwise
    // open a console window, and closing that window would end the helper.
    DWORD creationFlags = CREATE_NO_WINDOW;
};

// What startHelper did. When the helper was started, `process` holds it
// (SYNCHRONIZE and query rights at least) whatever the outcome; a helper that
// did not serve in time, or met another server of its pipe, keeps running
// until the caller ends it (TerminateProcess) or the caller's process ends.
struct StartedHelper {
    HelperStartError error = HelperStartError::None;
    DWORD systemError = 0;      // CouldNotStart, NotFound: the failing call's error code
    DWORD exitCode = 0;         // EndedEarly: the helper's exit code
    DWORD serverProcessId = 0;  // ServedByAnotherProcess: that process
    std::wstring path;          // the executable started, or looked for
    DWORD processId = 0;        // the helper's process id, 0 when not started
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

// Who serves `pipeName` right now: true with the server's id (0 when it
// cannot be told: every instance busy), false when nobody serves it. The
// connection is closed again at once; the helper takes a client that leaves
// without a request in its stride.
[[nodiscard]] inline bool probeServer(const wchar_t* pipeName, DWORD& serverId) noexcept {
    serverId = 0;
    const OwnedHandle pipe(openPipe(pipeName));
    if (!pipe) return GetLastError() == ERROR_PIPE_BUSY;
    serverId = serverOf(pipe.get());
    return true;
}

// Waits until the pipe is served by the started helper, the helper ends,
// another process serves the pipe, or the time is up.
inline void awaitServing(const HelperStartOptions& options, StartedHelper& result) {
    const ULONGLONG deadline = GetTickCount64() + options.servingTimeoutMs;
    for (;;) {
        DWORD server = 0;
        if (probeServer(options.pipeName.c_str(), server) && server != 0) {
            if (server == result.processId) return;
            result.error = HelperStartError::ServedByAnotherProcess;
            result.serverProcessId = server;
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

}  // namespace detail

// Starts the helper (hookhelper_x64.exe <this process's id>) from
// options.folder, by default this program's own folder, and waits until its
// pipe is served by exactly the process it started.
[[nodiscard]] inline StartedHelper startHelper(const HelperStartOptions& options = {}) {
    StartedHelper result;
    const std::wstring folder = options.folder.empty() ? detail::ownFolder() : options.folder;
    result.path = detail::pathIn(folder, options.executableName);
    const DWORD attributes = GetFileAttributesW(result.path.c_str());
    if (folder.empty() || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        result.systemError = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_FILE_NOT_FOUND;
        result.error = HelperStartError::NotFound;
        return result;
    }
    if (detail::launch(result.path, options.creationFlags, result)) detail::awaitServing(options, result);
    return result;
}

}  // namespace hookhelper
#endif  // _WIN32

#pragma once
// hookhelper/pipe_client.h: asking the helper over its pipe. PipeClient holds
// one connection for any number of requests; askClosestWindow asks one
// question on a connection of its own. Every wait is bounded. The client
// lends the server no identity beyond identification: the helper never needs
// to act as its client.
//
// Needs <windows.h> with _WIN32_WINNT 0x0600 (Windows Vista) or later, for
// GetTickCount64 and GetNamedPipeServerProcessId.

#include "protocol.h"

#ifndef _WIN32
#error "hookhelper/pipe_client.h is for Windows; hookhelper/protocol.h holds the portable part"
#endif

#include <windows.h>

#if defined(_WIN32_WINNT) && _WIN32_WINNT < 0x0600
#error "hookhelper needs _WIN32_WINNT 0x0600 or later (GetTickCount64, GetNamedPipeServerProcessId): define it so before <windows.h>, or leave it to the SDK's default"
#endif

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hookhelper {

// The wait for a busy pipe that NMPWAIT_USE_DEFAULT_WAIT stands for: the
// helper's own default time-out.
inline constexpr DWORD defaultBusyWaitMs = 5000;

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
    // Refused before anything was sent: the question cannot be asked as given.
    SpecificationHoldsSpace,  // the request's third token, and with it the title, would end at the space
    TitleTooLong,             // 100 code units or more: no window's title could match
    RequestTooLong,           // more than the 8192 bytes the helper takes in one message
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
        case PipeClientError::SpecificationHoldsSpace: return describe(RequestFault::HoldsSpace);
        case PipeClientError::TitleTooLong: return describe(RequestFault::TitleTooLong);
        case PipeClientError::RequestTooLong: return describe(RequestFault::RequestTooLong);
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
    // Connects, waiting up to `busyWaitMs` in all for a busy pipe, however
    // often another client takes the freed instance first
    // (NMPWAIT_USE_DEFAULT_WAIT: the helper's default of 5000 ms;
    // NMPWAIT_WAIT_FOREVER: no end).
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

    // Sends a request text (a NUL is added) and reads the decimal reply, both
    // within `timeoutMs`. A text longer than the helper takes is refused
    // (RequestTooLong): nothing is sent and the connection stays open.
    [[nodiscard]] bool request(std::u16string_view text, int32_t& value, DWORD timeoutMs = defaultReplyTimeoutMs) {
        if (!pipe_) return false;
        if (checkRequestText(text) != RequestFault::None) {
            error_ = PipeClientError::RequestTooLong;
            systemError_ = 0;
            return false;
        }
        error_ = PipeClientError::None;
        std::u16string message(text);
        message.push_back(u'\0');
        std::vector<uint8_t> reply;
        if (!exchange(message.data(), message.size() * sizeof(char16_t), reply, timeoutMs)) return false;
        if (!parseReply(reply, value)) return fail(PipeClientError::BadReply, 0);
        return true;
    }

private:
    // Larger than any reply the helper sends (24 bytes at most), so that a
    // reply never arrives cut.
    static constexpr DWORD replyBufferBytes = 16384;

    bool fail(PipeClientError error, DWORD systemError) noexcept {
        error_ = error;
        systemError_ = systemError;
        pipe_.reset();
        return false;
    }

    // A freed instance goes to one of the clients waiting for it; every other
    // one finds the pipe busy again and waits on, until the one deadline. The
    // wait is WaitNamedPipeW's, never a poll of CreateFileW: a client that
    // polls loses the freed instance to the clients that wait.
    bool connect(const std::wstring& pipeName, DWORD busyWaitMs) noexcept {
        const bool forever = busyWaitMs == NMPWAIT_WAIT_FOREVER;
        const ULONGLONG deadline =
            GetTickCount64() + (busyWaitMs == NMPWAIT_USE_DEFAULT_WAIT ? defaultBusyWaitMs : busyWaitMs);
        for (;;) {
            pipe_.reset(detail::openPipe(pipeName.c_str()));
            if (pipe_) return true;
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND) return fail(PipeClientError::NoServer, error);
            if (error != ERROR_PIPE_BUSY) return fail(PipeClientError::Broken, error);
            const DWORD left = forever ? NMPWAIT_WAIT_FOREVER : detail::millisecondsUntil(deadline);
            // 0 would mean the server's default wait, not none.
            if (left == 0) return fail(PipeClientError::Busy, error);
            if (!WaitNamedPipeW(pipeName.c_str(), left)) {
                const DWORD waitError = GetLastError();
                return fail(waitError == ERROR_FILE_NOT_FOUND ? PipeClientError::NoServer : PipeClientError::Busy,
                            waitError);
            }
        }
    }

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
// fits `specification` ("<width>,<height>,<title>"). A specification that
// would be read as another question is refused before anything is sent:
// one with a space (SpecificationHoldsSpace), a title of 100 code units or
// more without a '|' in its first 99 (TitleTooLong), a request over 8192
// bytes (RequestTooLong).
[[nodiscard]] inline ClosestWindowAnswer askClosestWindow(DWORD processId, std::wstring_view specification,
                                                          const HelperQueryOptions& options = {}) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wide strings");
    const std::u16string_view text(reinterpret_cast<const char16_t*>(specification.data()), specification.size());
    const std::u16string request = closestWindowRequest(processId, text);
    RequestFault fault = checkSpecification(text);
    if (fault == RequestFault::None) fault = checkRequestText(request);
    switch (fault) {
        case RequestFault::None: break;
        case RequestFault::HoldsSpace: return {nullptr, PipeClientError::SpecificationHoldsSpace, 0};
        case RequestFault::TitleTooLong: return {nullptr, PipeClientError::TitleTooLong, 0};
        case RequestFault::RequestTooLong: return {nullptr, PipeClientError::RequestTooLong, 0};
    }
    PipeClient client(options.pipeName, options.busyWaitMs);
    int32_t value = 0;
    const bool answered = client.connected() &&
                          (options.helperProcessId == 0 || client.expectServer(options.helperProcessId)) &&
                          client.request(request, value, options.replyTimeoutMs);
    if (!answered) return {nullptr, client.error(), client.systemError()};
    return {windowOfReply(value), PipeClientError::None, 0};
}

}  // namespace hookhelper

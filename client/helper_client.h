#pragma once
// The helper's pipe client, for the application that starts hookhelper_x64.exe
// and for this project's tools and tests: one request message out, one reply
// message in, every step bounded in time.
//
// An application that started the helper asks it like this:
//
//     HelperQueryOptions options;
//     options.helperProcessId = helper.dwProcessId;  // from CreateProcessW
//     const ClosestWindowAnswer answer = askClosestWindow(GetCurrentProcessId(), L"800,600,Untitled", options);
//     if (answer.answered()) use(answer.window);  // null: the helper found no window
//     else report(describe(answer.error), answer.systemError);
//
// The client lends the server no identity beyond identification: the helper
// never needs to act as its client.

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/helper_pipe_name.h"
#include "client/helper_message.h"
#include "platform/unique_handle.h"

// The reply that names `window`: the low 32 bits of its handle, signed.
[[nodiscard]] inline int32_t replyValueOf(HWND window) noexcept {
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(window));
}

// The window a reply names: window handles fit in 32 bits, sign-extended.
[[nodiscard]] inline HWND windowOfReply(int32_t value) noexcept {
    return reinterpret_cast<HWND>(static_cast<intptr_t>(value));
}

enum class PipeClientError {
    None,
    NoServer,        // nobody serves the pipe
    Busy,            // the pipe stayed busy for the whole wait
    Broken,          // the connection broke, or the server dropped the request
    TimedOut,        // the request could not be written, or no reply came, in time
    BadReply,        // the reply is not a NUL-ended decimal number
    WrongServer,     // another process than the expected helper serves the pipe
    ClientFailure,   // a system call of the client itself failed (no event, say)
};

[[nodiscard]] const char* describe(PipeClientError error) noexcept;

// Replies take the helper one walk of the process's windows: 30 s is far above
// any real answer and still ends a client whose helper hangs.
inline constexpr DWORD defaultReplyTimeoutMs = 30000;

class PipeClient {
public:
    // Connects, waiting up to `busyWaitMs` for a busy pipe (NMPWAIT_USE_DEFAULT_WAIT
    // is the server's default of 5000 ms). Check error() afterwards.
    explicit PipeClient(const std::wstring& pipeName = helperPipeName,
                        DWORD busyWaitMs = NMPWAIT_USE_DEFAULT_WAIT);

    [[nodiscard]] PipeClientError error() const noexcept { return error_; }
    [[nodiscard]] DWORD systemError() const noexcept { return systemError_; }
    [[nodiscard]] bool connected() const noexcept { return static_cast<bool>(pipe_); }

    // The process id of the pipe's server; 0 when not connected or unknown.
    [[nodiscard]] DWORD serverProcessId() const noexcept;

    // For a client that started the helper itself: true when `helperId` serves
    // the pipe; otherwise the client fails with WrongServer and sends nothing.
    [[nodiscard]] bool expectServer(DWORD helperId) noexcept;

    // Sends `bytes` as one message and reads one reply, both within `timeoutMs`.
    [[nodiscard]] bool exchange(const void* bytes, size_t byteCount, std::vector<uint8_t>& reply,
                                DWORD timeoutMs = defaultReplyTimeoutMs);

    // Sends a request text (a NUL is added) and reads the decimal reply.
    [[nodiscard]] bool request(std::u16string_view text, int32_t& value, DWORD timeoutMs = defaultReplyTimeoutMs);

    void close() noexcept { pipe_.reset(); }

private:
    bool connect(const std::wstring& pipeName, DWORD busyWaitMs) noexcept;
    bool finishIo(OVERLAPPED& overlapped, BOOL startedDone, DWORD& count, ULONGLONG deadline) noexcept;
    bool fail(PipeClientError error, DWORD systemError) noexcept;

    UniqueHandle pipe_;
    UniqueHandle event_;
    PipeClientError error_ = PipeClientError::None;
    DWORD systemError_ = 0;
};

// How askClosestWindow reaches the helper.
struct HelperQueryOptions {
    // The helper's process id when the caller started it (PROCESS_INFORMATION's
    // dwProcessId): any other server of the pipe gets no request. 0: any server.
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
[[nodiscard]] ClosestWindowAnswer askClosestWindow(DWORD processId, std::wstring_view specification,
                                                   const HelperQueryOptions& options = {});

// Whether the pipe is served right now (an instance exists, free or busy).
[[nodiscard]] bool pipeExists(const wchar_t* pipeName) noexcept;

// Waits up to `timeoutMs` until the pipe is served; gives up early when
// `server` (may be null) ends. True when served.
[[nodiscard]] bool waitUntilServed(const wchar_t* pipeName, HANDLE server, DWORD timeoutMs);

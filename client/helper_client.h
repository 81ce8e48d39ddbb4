#pragma once
// The helper's query client: one request message out, one reply message in,
// over the helper's pipe. Used by the query tool, the demo and the tests.
// It lends the server no identity beyond identification: the helper never
// needs to act as its client.

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/helper_pipe_name.h"
#include "platform/unique_handle.h"
#include "tools/query_text.h"

// The reply that names `window`: the low 32 bits of its handle, signed.
[[nodiscard]] inline int32_t replyValueOf(HWND window) noexcept {
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(window));
}

enum class PipeClientError {
    None,
    NoServer,        // nobody serves the pipe
    Busy,            // the pipe stayed busy for the whole wait
    Broken,          // the connection broke, or the server dropped the request
    TimedOut,        // no reply within the time allowed
    BadReply,        // the reply is not a NUL-ended decimal number
    WrongServer,     // another process than the expected helper serves the pipe
};

[[nodiscard]] const char* describe(PipeClientError error) noexcept;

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

    // Sends `bytes` as one message and waits up to `timeoutMs` for one reply.
    [[nodiscard]] bool exchange(const void* bytes, size_t byteCount, std::vector<uint8_t>& reply,
                                DWORD timeoutMs = 30000);

    // Sends a request text (a NUL is added) and reads the decimal reply.
    [[nodiscard]] bool request(std::u16string_view text, int32_t& value, DWORD timeoutMs = 30000);

    void close() noexcept { pipe_.reset(); }

private:
    bool fail(PipeClientError error, DWORD systemError) noexcept;

    UniqueHandle pipe_;
    UniqueHandle event_;
    PipeClientError error_ = PipeClientError::None;
    DWORD systemError_ = 0;
};

// Waits up to `timeoutMs` until the pipe is served (an instance exists, free or
// busy); gives up early when `server` (may be null) ends. True when served.
[[nodiscard]] bool waitUntilServed(const wchar_t* pipeName, HANDLE server, DWORD timeoutMs);

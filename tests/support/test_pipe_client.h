#pragma once
// What the tests do with the helper's pipe beyond what an application does
// with hookhelper/client.h: send bytes of any kind on a well-behaved
// connection, close it at will, see whether a pipe is served, and write the
// reply a window gets.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hookhelper/client.h"

namespace hookhelper {

// The reply that names `window`: the low 32 bits of its handle, signed.
[[nodiscard]] inline int32_t replyValueOf(HWND window) noexcept {
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(window));
}

// `value` in decimal digits, with a minus when negative, as it stands in a
// request or a reply.
[[nodiscard]] inline std::u16string decimalText(int64_t value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// The application's client, plus raw messages and closing at will.
class TestPipeClient : public PipeClient {
public:
    using PipeClient::PipeClient;

    // Sends `bytes` as one message and reads one reply, both within `timeoutMs`.
    [[nodiscard]] bool exchange(const void* bytes, size_t byteCount, std::vector<uint8_t>& reply,
                                DWORD timeoutMs = defaultReplyTimeoutMs) {
        return PipeClient::exchange(bytes, byteCount, reply, timeoutMs);
    }

    // Ends the connection; error() stays as it was.
    void close() noexcept { fail(error(), systemError()); }
};

// Whether the pipe is served right now (an instance exists, free or busy).
[[nodiscard]] bool pipeExists(const wchar_t* pipeName) noexcept;

// Waits up to `timeoutMs` until the pipe is served; gives up early when
// `server` (may be null) ends. True when served.
[[nodiscard]] bool waitUntilServed(const wchar_t* pipeName, HANDLE server, DWORD timeoutMs);

}  // namespace hookhelper

#pragma once
// What the tests do with the helper's pipe beyond what an application does
// with hookhelper/client.h: see whether a pipe is served, and write the reply
// a window gets (raw messages: tests/support/raw_pipe_client.h).

#include <windows.h>

#include <cstdint>
#include <string>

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

// Whether the pipe is served right now (an instance exists, free or busy).
[[nodiscard]] bool pipeExists(const wchar_t* pipeName) noexcept;

// Waits up to `timeoutMs` until the pipe is served; gives up early when
// `server` (may be null) ends. True when served.
[[nodiscard]] bool waitUntilServed(const wchar_t* pipeName, HANDLE server, DWORD timeoutMs);

}  // namespace hookhelper

#pragma once
// The clients of the soak test, each one connection to the helper's pipe:
// well-formed clients whose every reply is checked, and abusive ones. Every
// call is bounded in time, so a helper that stops serving fails the test
// instead of hanging it.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_pipe_client.h"

namespace hookhelper {

// A message and the reply it must get: the window's value, or, for bytes
// that are no request, the reply before it again, byte for byte (nullopt).
struct CheckedMessage {
    std::vector<uint8_t> bytes;
    std::optional<int32_t> reply;
    bool abusive = false;  // counted as an abusive message rather than a well-formed request
};

// The bytes of `text` as UTF-16LE, with or without a NUL after it.
[[nodiscard]] std::vector<uint8_t> messageBytes(std::u16string_view text, bool withNul = true);

// What one client connection came to.
struct ClientOutcome {
    int answered = 0;    // well-formed requests answered with the right window
    int survived = 0;    // abusive messages or clients the helper handled as it must
    std::string failure{}; // empty when the helper did everything it must
};

// A client connected with the pipe's default wait (5000 ms) for a busy pipe,
// tried again after a lost race until `deadlineMs` has passed.
struct WaitedConnection {
    std::unique_ptr<PipeClient> client{};  // null when it never connected
    std::string failure{};                 // why not
    int expiredWaits = 0;                // default waits that ran out before the pipe was free
    ULONGLONG waitedMs = 0;
};
[[nodiscard]] WaitedConnection connectWithDefaultWait(DWORD deadlineMs = 60000);

// One connection that sends `texts` (each with its NUL) and checks each reply
// against `replies` (same length) through the pipe client library.
[[nodiscard]] ClientOutcome sendRequests(PipeClient& client, const std::vector<std::u16string>& texts,
                                         const std::vector<int32_t>& replies);

// One raw connection that sends `messages` in order and checks every reply.
// The first message must have a value, so that a repeated reply is known.
[[nodiscard]] ClientOutcome sendCheckedMessages(const std::vector<CheckedMessage>& messages);

// Sends `bytes` as one message, which the helper must drop unanswered (empty
// or longer than its request buffer).
[[nodiscard]] ClientOutcome sendDroppedMessage(const std::vector<uint8_t>& bytes);

// Connects and goes away without sending anything.
[[nodiscard]] ClientOutcome connectAndDrop();

// Sends `bytes` and goes away without reading the reply.
[[nodiscard]] ClientOutcome writeAndLeave(const std::vector<uint8_t>& bytes);

}  // namespace hookhelper

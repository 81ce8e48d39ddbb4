#pragma once
// Messages that are no proper request, with the reply each must get from a
// helper that reads them as its protocol says. Built around requests whose
// windows the test knows.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/soak/storm_clients.h"

namespace hookhelper {

// The windows a scene gives for the messages below: the farm's process id and
// what the helper answers for its main window (800 x 600, "Main"), for the
// smallest top-level window (300 x 200, "Other") and for a 640 x 480
// "Settings" window.
struct SceneAnswers {
    uint32_t processId = 0;
    int32_t main = 0;
    int32_t other = 0;
    int32_t settings = 0;
};

// Requests with lone surrogates in the keyword, the process id, the
// specification and after the NUL, and a message of nothing but surrogates.
[[nodiscard]] std::vector<CheckedMessage> loneSurrogateMessages(const SceneAnswers& scene);

// NULs before, inside and between the tokens, lone NUL bytes at odd byte
// offsets and odd byte lengths, and the longest message that is taken whole
// (8192 bytes without any NUL).
[[nodiscard]] std::vector<CheckedMessage> nulMessages(const SceneAnswers& scene);

// `size` bytes that begin like a request for the main window and go on past the
// helper's 8192-byte request buffer: the helper must drop the client.
[[nodiscard]] std::vector<uint8_t> oversizedMessage(const SceneAnswers& scene, size_t size);

// `size` random bytes (none of them start a request: the first code unit is
// never a space or the keyword's first letter).
[[nodiscard]] std::vector<uint8_t> randomBytes(std::mt19937& random, size_t size);

// The helper's buffer for one request, in bytes.
inline constexpr size_t requestBufferBytes = 8192;

}  // namespace hookhelper

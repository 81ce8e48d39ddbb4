#pragma once
// A PipeServer serving on a thread of the test process, with an answer the
// tests can set and count, and a stop event.

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "pipe/pipe_server.h"
#include "platform/unique_handle.h"

namespace hookhelper {

// Raised by a test's answer to show that run passes it through unchanged.
struct AnswerFailure {};

// One call of answerRequest, as the server made it.
struct Exchange {
    std::span<const std::byte> request;
    std::span<std::byte> reply;
    std::size_t previousReplyBytes;

    // The request as UTF-16 code units (an odd last byte left out).
    [[nodiscard]] std::wstring requestText() const;
    // Writes `text` (no terminator) as the reply and returns its size in bytes.
    [[nodiscard]] std::size_t setReply(std::wstring_view text) const;
};

class TestServer final : public PipeServer {
public:
    // The reply's size in bytes, as answerRequest returns it.
    using Answer = std::function<std::size_t(const Exchange&)>;

    TestServer(const wchar_t* name, DWORD bufferUnits, HANDLE stop);
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    std::size_t answerRequest(std::span<const std::byte> request, std::span<std::byte> reply,
                              std::size_t previousReplyBytes) override;

    // The default answer, "<request size in bytes>:<first four code units of the request>".
    static std::size_t answerSizeAndStart(const Exchange& exchange);

    Answer answer = answerSizeAndStart;  // set before run starts
    std::atomic<int> answered{0};
};

// What run ended with: nothing when it returned, else the PipeException's
// message, or "<answer failure>" / "<unknown exception>".
using RunOutcome = std::optional<std::wstring>;

// What the server is given as its stop handle.
enum class StopBy {
    Event,      // the stop event, signalled by stop()
    Nothing,    // null: only a failure ends run
    BadHandle,  // a value that is no handle, so that the wait fails
};

// A unique pipe name, a stop event and a server on it, run on a thread.
class ServedPipe {
public:
    explicit ServedPipe(DWORD bufferSize = 4096, StopBy stopBy = StopBy::Event);
    // Stops a server that still runs.
    ~ServedPipe();
    ServedPipe(const ServedPipe&) = delete;
    ServedPipe& operator=(const ServedPipe&) = delete;

    void start();
    // Signals the stop event and waits for run to end.
    RunOutcome stop();
    // Waits for run to end by itself. A run that does not end within 10 s
    // ends the test program: a hung server must not hang the suite.
    RunOutcome waitForEnd();
    // The PipeException run ended with, when it ended with one.
    [[nodiscard]] const std::optional<PipeException>& failure() const { return failure_; }

    const std::wstring name;
    const UniqueHandle stopEvent;
    TestServer server;

private:
    UniqueHandle finished;
    RunOutcome outcome;
    std::optional<PipeException> failure_;
    std::thread thread;
};

}  // namespace hookhelper

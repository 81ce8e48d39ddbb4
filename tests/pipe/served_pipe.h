#pragma once
// A PipeServer serving on a thread of the test process, with an answer the
// tests can check and a stop event.

#include <windows.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "pipe/pipe_server.h"
#include "platform/unique_handle.h"

// Raised by a test's answer to show that run passes it through unchanged.
struct AnswerFailure {};

class TestServer final : public PipeServer {
public:
    using Answer = std::function<void(TestServer&, PipeInstance&)>;

    TestServer(const wchar_t* name, DWORD bufferUnits, DWORD count, HANDLE stop);
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    void answerRequest(PipeInstance& instance) override;

    // The default answer, "<bytesRead>:<first four code units of the request>".
    static void answerSizeAndStart(TestServer& server, PipeInstance& instance);
    // Sets the reply to `text` (no terminator).
    static void setReply(PipeInstance& instance, std::wstring_view text);

    PipeInstance& instance(DWORD index) { return instances[index]; }
    [[nodiscard]] DWORD bufferUnits() const { return bufferSize; }

    using PipeServer::connectClient;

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
    explicit ServedPipe(DWORD bufferSize = 4096, DWORD instanceCount = 1, StopBy stopBy = StopBy::Event);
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

    const std::wstring name;
    const UniqueHandle stopEvent;
    TestServer server;

private:
    UniqueHandle finished;
    RunOutcome outcome;
    std::thread thread;
};

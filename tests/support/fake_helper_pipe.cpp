/*
 * Serves one pipe instance with overlapped calls, so that a test can wait for each step with a
 * time limit. Connecting, reading and writing share overlapped_ and event_, so only one operation
 * may be outstanding; pending_ records whether one is. complete() collects its result, and
 * receive() first completes the connection, then reads.
 */
#include "tests/support/fake_helper_pipe.h"

#include <stdexcept>

#include "tests/support/test_pipe_name.h"
#include "tests/support/test_pipe_client.h"

namespace hookhelper {

FakeHelperPipe::FakeHelperPipe()
    : pipe_(adoptHandle(CreateNamedPipeW(testHelperPipeName, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                         PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 8192, 8192, 5000,
                                         nullptr))),
      event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (!pipe_ || !event_) throw std::runtime_error("cannot create the pipe " + std::to_string(GetLastError()));
    listen();
}

void FakeHelperPipe::listen() {
    pending_ = false;
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = event_.get();
    // A client may connect between the pipe's creation and this call. That gives
    // ERROR_PIPE_CONNECTED and starts no operation, so pending_ stays false and complete()
    // succeeds at once.
    if (ConnectNamedPipe(pipe_.get(), &overlapped_)) return;
    const DWORD error = GetLastError();
    if (error == ERROR_IO_PENDING) {
        pending_ = true;
    } else if (error != ERROR_PIPE_CONNECTED) {
        throw std::runtime_error("ConnectNamedPipe failed with " + std::to_string(error));
    }
}

FakeHelperPipe::~FakeHelperPipe() {
    // The system writes into overlapped_ until the operation has ended.
    if (!pending_) return;
    CancelIoEx(pipe_.get(), &overlapped_);
    DWORD bytes = 0;
    // Cancelling is only a request; this waits until the operation has really ended, while the
    // handles are still open.
    GetOverlappedResult(pipe_.get(), &overlapped_, &bytes, TRUE);
}

// A time-out returns false and leaves pending_ set, so a later call can wait for the same
// operation again.
bool FakeHelperPipe::complete(DWORD timeoutMs, DWORD& bytes) {
    bytes = 0;
    if (!pending_) return true;
    if (WaitForSingleObject(event_.get(), timeoutMs) != WAIT_OBJECT_0) return false;
    pending_ = false;
    return GetOverlappedResult(pipe_.get(), &overlapped_, &bytes, FALSE) != FALSE;
}

bool FakeHelperPipe::clientConnected() {
    DWORD bytes = 0;
    return complete(0, bytes);
}

std::u16string FakeHelperPipe::receive(DWORD timeoutMs) {
    DWORD bytes = 0;
    if (!complete(timeoutMs, bytes)) return {};
    std::u16string message(4096, u'\0');
    ResetEvent(event_.get());
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = event_.get();
    if (!ReadFile(pipe_.get(), message.data(), 8192, nullptr, &overlapped_)) {
        if (GetLastError() != ERROR_IO_PENDING) return {};
    }
    // Set even when ReadFile finished at once: the event is signalled then too, and complete()
    // fetches the byte count either way. Ten bytes become five code units.
    pending_ = true;
    if (!complete(timeoutMs, bytes)) return {};
    message.resize(bytes / 2);
    return message;
}

// Call it after receive() has returned a message, since it reuses overlapped_ and a connect still
// pending would lose its state.
void FakeHelperPipe::reply(std::u16string_view message) {
    DWORD written = 0;
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = event_.get();
    if (!WriteFile(pipe_.get(), message.data(), static_cast<DWORD>(message.size() * 2), nullptr, &overlapped_) &&
        GetLastError() != ERROR_IO_PENDING) {
        throw std::runtime_error("WriteFile failed with " + std::to_string(GetLastError()));
    }
    pending_ = true;
    if (!complete(10000, written)) throw std::runtime_error("the reply was not written");
}

void FakeHelperPipe::disconnect() { DisconnectNamedPipe(pipe_.get()); }

void FakeHelperPipe::listenAgain() {
    // The instance must be disconnected from its old client before ConnectNamedPipe can take a new
    // one.
    disconnect();
    listen();
}

}  // namespace hookhelper

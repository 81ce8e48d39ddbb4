#include "pipe/pipe_instance.h"

#include <span>

#include "pipe/pipe_exception.h"
#include "pipe/pipe_server.h"

namespace hookhelper {
namespace {

// How long a client that asks for the pipe's default wait waits for a busy pipe.
constexpr DWORD defaultClientTimeoutMs = 5000;

// Duplex and overlapped. The first instance of the name must be ours: without
// FILE_FLAG_FIRST_PIPE_INSTANCE, a process that created the name first with
// more instances allowed would get our clients on its own terms.
constexpr DWORD openMode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE;

// Local, message in both directions, blocking mode for clients.
constexpr DWORD pipeMode = PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;

}  // namespace

PipeInstance::~PipeInstance() {
    cancelPendingIo();
}  // then the members go in the order their declaration gives

void PipeInstance::open(const wchar_t* name, DWORD bufferBytes, SECURITY_ATTRIBUTES& attributes) {
    bufferBytes_ = bufferBytes;
    request_.reset(new std::byte[bufferBytes]);
    reply_.reset(new std::byte[bufferBytes]);
    // Manual reset and initially signalled: the first wait comes back to every
    // instance whose connect completed at once.
    event_ = adoptHandle(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    if (!event_) {
        throw win32CallFailed(L"CreateEvent", GetLastError());
    }
    overlapped_.hEvent = event_.get();
    pipe_ = adoptHandle(CreateNamedPipeW(name, openMode, pipeMode, 1, bufferBytes, bufferBytes,
                                         defaultClientTimeoutMs, &attributes));
    if (!pipe_) {
        throw win32CallFailed(L"CreateNamedPipe", GetLastError());
    }
    listen();
}

// An operation that completes at once is not followed up here: it has
// signalled the event, so the next wait comes back to this instance with
// pendingIO_ false and the operation of the new state is started then.
void PipeInstance::serve(PipeServer& server) {
    if (pendingIO_ && !finishPendingOperation()) {
        return;
    }
    startNextOperation(server);
}

bool PipeInstance::finishPendingOperation() {
    DWORD bytesMoved = 0;
    const BOOL completed = GetOverlappedResult(pipe_.get(), &overlapped_, &bytesMoved, FALSE);
    const DWORD error = completed ? ERROR_SUCCESS : GetLastError();
    // The operation has ended, well or not. Cleared before anything below can
    // raise: a teardown that took it for pending would wait for an operation
    // that no longer exists, which never returns.
    pendingIO_ = false;
    switch (state_) {
    case State::Connecting:
        if (!completed) {
            throw pendingConnectFailed(error);
        }
        state_ = State::Reading;
        return true;
    case State::Reading:
        // ERROR_MORE_DATA lands here too: a message longer than the buffer is not taken.
        if (!completed || bytesMoved == 0) {
            reconnect();
            return false;
        }
        bytesRead_ = bytesMoved;
        state_ = State::Writing;
        return true;
    case State::Writing:
        if (!completed || bytesMoved != bytesToWrite_) {
            reconnect();
            return false;
        }
        state_ = State::Reading;
        return true;
    }
    throw invalidPipeState();
}

void PipeInstance::startNextOperation(PipeServer& server) {
    switch (state_) {
    case State::Connecting:
        // Without a pending connect only after a client left before the last
        // connect: the instance has been disconnected, and listens again.
        listen();
        return;
    case State::Reading:
        startRead();
        return;
    case State::Writing:
        answerAndWrite(server);
        return;
    }
    throw invalidPipeState();
}

void PipeInstance::startRead() {
    const BOOL completed = ReadFile(pipe_.get(), request_.get(), bufferBytes_, &bytesRead_, &overlapped_);
    const DWORD error = completed ? ERROR_SUCCESS : GetLastError();
    followStartedIo(completed && bytesRead_ != 0, error, State::Writing);
}

void PipeInstance::answerAndWrite(PipeServer& server) {
    const size_t replyBytes = server.answerRequest(std::span<const std::byte>(request_.get(), bytesRead_),
                                                   std::span<std::byte>(reply_.get(), bufferBytes_), bytesToWrite_);
    // A reply larger than its buffer would send memory past it: drop the client instead.
    if (replyBytes > bufferBytes_) {
        reconnect();
        return;
    }
    bytesToWrite_ = static_cast<DWORD>(replyBytes);
    DWORD bytesWritten = 0;
    const BOOL completed = WriteFile(pipe_.get(), reply_.get(), bytesToWrite_, &bytesWritten, &overlapped_);
    const DWORD error = completed ? ERROR_SUCCESS : GetLastError();
    followStartedIo(completed && bytesWritten == bytesToWrite_, error, State::Reading);
}

void PipeInstance::followStartedIo(bool doneWithAllBytes, DWORD error, State next) {
    if (doneWithAllBytes) {
        pendingIO_ = false;
        state_ = next;
    } else if (error == ERROR_IO_PENDING) {
        pendingIO_ = true;
    } else {
        reconnect();
    }
}

void PipeInstance::listen() {
    overlapped_.Offset = 0;
    overlapped_.OffsetHigh = 0;
    if (ConnectNamedPipe(pipe_.get(), &overlapped_)) {
        // An overlapped connect reports its progress through the last error, never through success.
        throw win32CallFailed(L"ConnectNamedPipe", GetLastError());
    }
    const DWORD error = GetLastError();
    switch (error) {
    case ERROR_IO_PENDING:
        pendingIO_ = true;
        state_ = State::Connecting;
        return;
    case ERROR_PIPE_CONNECTED:
        // The client came between creating (or disconnecting) the instance and
        // the connect; nothing will signal the event for it, so signal it here.
        signalForNextPass();
        pendingIO_ = false;
        state_ = State::Reading;
        return;
    case ERROR_NO_DATA:
        // A client opened the pipe and closed it again before the connect, as
        // one that polls for the pipe does. That is the client's failure, not
        // ours: the instance is disconnected and listens again on the next
        // pass, which goes through the wait, so a client doing this over and
        // over never keeps the server from its stop or its messages.
        signalForNextPass();
        disconnect();
        pendingIO_ = false;
        state_ = State::Connecting;
        return;
    default:
        throw win32CallFailed(L"ConnectNamedPipe", error);
    }
}

// A failure counts as the connect's: "ConnectNamedPipe failed with %d.".
void PipeInstance::signalForNextPass() {
    if (!SetEvent(event_.get())) {
        throw win32CallFailed(L"ConnectNamedPipe", GetLastError());
    }
}

void PipeInstance::reconnect() {
    // Ends the client's connection and any read or write still pending on it.
    disconnect();
    listen();
}

void PipeInstance::disconnect() {
    if (!DisconnectNamedPipe(pipe_.get())) {
        throw win32CallFailed(L"DisconnectNamedPipe", GetLastError());
    }
}

void PipeInstance::close() {
    // Only a client needs a disconnect. An instance that listens, or that was
    // disconnected after a client left before its connect, has none: a
    // disconnect there fails (536 listening under Wine, 233 once disconnected
    // on both systems) and would report a failure on an ordinary stop.
    if (state_ != State::Connecting) disconnect();
    // The disconnect has ended what was pending, and a pending connect is
    // cancelled here; the system may still be completing either into the
    // overlapped block, so wait for that before closing.
    cancelPendingIo();
    pipe_.reset();
    // The event belongs to the instance as well; it is not waited on any more.
    event_.reset();
    overlapped_.hEvent = nullptr;
}

void PipeInstance::cancelPendingIo() noexcept {
    if (!pendingIO_ || !pipe_) {
        return;
    }
    // Fails with ERROR_NOT_FOUND when the operation has ended already; the
    // wait below then returns at once.
    CancelIoEx(pipe_.get(), &overlapped_);
    DWORD ignored = 0;
    GetOverlappedResult(pipe_.get(), &overlapped_, &ignored, TRUE);
    pendingIO_ = false;
}

}  // namespace hookhelper

#pragma once
// One instance of the server's pipe (internal to pipe/): the instance owns its
// pipe handle, its event, its OVERLAPPED block and its request and reply
// buffers, and drives them through connect, read, answer and write.

#include <windows.h>

#include <cstddef>
#include <memory>

#include "platform/unique_handle.h"

namespace hookhelper {

class PipeServer;

// Never moved or copied: the system writes into `overlapped_` and the request
// buffer at their addresses while I/O is pending, so the server keeps its
// instances in a fixed array for its whole life.
class PipeInstance {
public:
    // Holds nothing yet: open() makes the buffers and the system objects.
    PipeInstance() = default;
    // Waits out what is still pending, then closes and frees what the instance holds.
    ~PipeInstance();
    PipeInstance(const PipeInstance&) = delete;
    PipeInstance& operator=(const PipeInstance&) = delete;

    // Makes the request and reply buffers (`bufferBytes` each), the event and
    // the pipe `name`, and starts listening. Raises "CreateEvent failed with
    // %d.", "CreateNamedPipe failed with %d." or what a connect raises.
    void open(const wchar_t* name, DWORD bufferBytes, SECURITY_ATTRIBUTES& attributes);
    // The manual-reset event signalled whenever the instance has a step to take.
    [[nodiscard]] HANDLE event() const noexcept { return event_.get(); }
    // Takes the step its signalled event stands for: the outcome of what was
    // pending, then the next operation; a request is answered by `server`.
    void serve(PipeServer& server);
    // Disconnects the client if there is one, waits out what was pending and
    // closes the pipe and the event. Raises "DisconnectNamedPipe failed with
    // %d." when the client's disconnect fails, leaving the instance open.
    void close();

private:
    enum class State {
        Connecting,  // no client: listening (a connect is pending), or about to listen again (none is)
        Reading,     // connected; reading a request
        Writing,     // a request has arrived; its reply is being written
    };

    // False when the outcome dropped the client, so there is no next operation to start.
    [[nodiscard]] bool finishPendingOperation();
    void startNextOperation(PipeServer& server);
    void startRead();
    void answerAndWrite(PipeServer& server);
    // Done at once with all bytes moved goes to `next`, pending waits,
    // anything else drops the client. `error`: the call's last error, 0 when it succeeded.
    void followStartedIo(bool doneWithAllBytes, DWORD error, State next);
    // Starts a connect and sets the state by what it came to.
    void listen();
    // Signals the event, so that the next wait comes back to the instance.
    void signalForNextPass();
    // Drops the client and listens again.
    void reconnect();
    // Raises "DisconnectNamedPipe failed with %d.".
    void disconnect();
    // Ends what is pending and waits until the system is done with the
    // overlapped block and the buffers.
    void cancelPendingIo() noexcept;

    // Members are destroyed in reverse order of declaration. By then the
    // destructor has waited out any pending operation; the pipe closes first
    // and its event after it, then the buffers go, and the overlapped block
    // the system wrote into last.
    OVERLAPPED overlapped_{};                // hEvent is `event_`
    std::unique_ptr<std::byte[]> request_;   // never cleared: every byte read is written first
    std::unique_ptr<std::byte[]> reply_;     // never cleared: every byte sent is written first
    DWORD bufferBytes_ = 0;
    DWORD bytesRead_ = 0;                    // size of the request last received
    DWORD bytesToWrite_ = 0;                 // size of the last reply; 0 before the first
    State state_ = State::Connecting;
    bool pendingIO_ = false;                 // an overlapped operation is outstanding
    UniqueHandle event_;
    UniqueHandle pipe_;
};

}  // namespace hookhelper

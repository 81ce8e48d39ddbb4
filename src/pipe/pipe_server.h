#pragma once
// A single-threaded, overlapped, message-mode named-pipe server: a fixed set of
// pipe instances, each driven through connect, read, answer and write by one
// wait over their events and a stop handle.

#include <windows.h>

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "pipe/pipe_exception.h"

namespace hookhelper {

class PipeInstance;

// Serves one named pipe on the calling thread. A subclass answers each request
// in answerRequest. The server is destroyed through its concrete type.
class PipeServer {
public:
    // Stores the values and makes the table of `count` instances, each to hold
    // a request and a reply buffer of `bufferUnits` UTF-16 code units. Creates
    // no system object. `name` and `stop` (may be null: serve until a
    // failure) are borrowed and must outlive the server.
    PipeServer(const wchar_t* name, DWORD bufferUnits, DWORD count, HANDLE stop);
    PipeServer(const PipeServer&) = delete;
    PipeServer& operator=(const PipeServer&) = delete;

    // Creates the instances and serves until the stop handle is signalled,
    // then disconnects and closes every instance and returns. Call once.
    // Raises PipeException when a pipe, event or wait function
    // fails; the instances then keep their handles until the server is
    // destroyed. Failures on a client's side only drop that client. Whatever
    // answerRequest raises passes through unchanged.
    void run();

    // Answers `request` (the message as the client sent it: no terminator
    // added) by writing the reply into `reply` and returning its size in
    // bytes; a size above reply.size() drops the client unanswered.
    // `previousReplyBytes` is the size of the instance's last reply, whose
    // bytes `reply` still holds (0 before its first), so that returning it
    // sends that reply again.
    [[nodiscard]] virtual std::size_t answerRequest(std::span<const std::byte> request, std::span<std::byte> reply,
                                                    std::size_t previousReplyBytes) = 0;

protected:
    // Waits out every operation still pending on an open instance, so that
    // the system writes into no freed memory, then closes what run left open
    // and frees the buffers and the table.
    ~PipeServer();

private:
    // Creates every instance and starts it listening.
    void openInstances();
    // The instances' events, then the stop handle when there is one.
    [[nodiscard]] std::vector<HANDLE> waitHandles() const;
    // Waits for the lowest signalled handle of `handles` and returns its index.
    [[nodiscard]] DWORD waitForSignal(const std::vector<HANDLE>& handles) const;
    [[nodiscard]] bool isStopSignalled() const noexcept;
    // Closes every instance, index 0 first. Raises "DisconnectNamedPipe failed
    // with %d." and leaves that instance and the later ones open.
    void closeAllInstances();

    const wchar_t* pipeName_;
    DWORD bufferBytes_;
    DWORD instanceCount_;
    HANDLE stopHandle_;
    // Made once and never resized: the instances keep their addresses while I/O is pending.
    std::unique_ptr<PipeInstance[]> instances_;
};

}  // namespace hookhelper

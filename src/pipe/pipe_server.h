#pragma once
// A single-threaded, overlapped, message-mode named-pipe server: one pipe
// instance, driven through connect, read, answer and write by one wait over
// its event and the stop handles.

#include <windows.h>

#include <cstddef>
#include <memory>
#include <span>

#include "pipe/pipe_exception.h"

namespace hookhelper {

class PipeInstance;

// Serves one named pipe of one instance on the calling thread: the name admits
// no second instance, so one client is served at a time and the next waits for
// the pipe. A subclass answers each request in answerRequest. The server is
// destroyed through its concrete type.
class PipeServer {
public:
    // Stores the values and makes the instance, to hold a request and a reply
    // buffer of `bufferUnits` UTF-16 code units. Creates no system object.
    // `name` and the stop handles are borrowed and must outlive the server:
    // `stop` and `otherStop` (either may be null; both null: serve until a
    // failure) end serving, whichever is signalled first (the helper's: the
    // watched process, and the console's request to end).
    PipeServer(const wchar_t* name, DWORD bufferUnits, HANDLE stop, HANDLE otherStop = nullptr);
    PipeServer(const PipeServer&) = delete;
    PipeServer& operator=(const PipeServer&) = delete;

    // Creates the instance and serves until a stop handle is signalled,
    // then closes the instance (disconnecting a client it has) and returns.
    // Call once. Raises PipeException when a pipe, event or wait function
    // fails; the instance then keeps its handles until the server is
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
    // Waits out an operation still pending on the open instance, so that the
    // system writes into no freed memory, then closes what run left open and
    // frees the buffers and the instance.
    ~PipeServer();

private:
    // Waits until the instance's event or a stop handle is signalled; true
    // for a stop. The instance comes first when both are.
    [[nodiscard]] bool waitForStop() const;
    [[nodiscard]] bool isStopSignalled() const noexcept;

    const wchar_t* pipeName_;
    DWORD bufferBytes_;
    HANDLE stopHandles_[2];  // the non-null ones first
    DWORD stopCount_;
    // Made once: the instance keeps its address while I/O is pending.
    std::unique_ptr<PipeInstance> instance_;
};

}  // namespace hookhelper

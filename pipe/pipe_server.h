#pragma once
// A single-threaded, overlapped, message-mode named-pipe server: a fixed set of
// pipe instances, each driven through connect, read, answer and write by one
// wait over their events and a stop handle.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "pipe/pipe_exception.h"
#include "platform/unique_handle.h"

// Which operation a pipe instance is in.
enum class PipeState : std::uint32_t {
    Connecting = 0,  // listening (a connect is pending), or about to listen again (none is)
    Reading = 1,     // connected; reading a request
    Writing = 2,     // a request has arrived; its reply is being written
};

// One pipe instance. The record stays at one address for the server's life:
// the system writes into `overlapped` and `request` while I/O is pending.
struct PipeInstance {
    OVERLAPPED overlapped;  // used by every operation; hEvent is the instance's manual-reset event
    HANDLE pipe;            // owned by the server
    wchar_t* request;       // bufferSize code units, owned by the server; never cleared
    DWORD bytesRead;        // size of the request last received, in bytes
    wchar_t* reply;         // bufferSize code units, owned by the server; filled by answerRequest
    DWORD bytesToWrite;     // size of the reply in bytes, set by answerRequest; 0 until then
    PipeState state;
    BOOL pendingIO;         // an overlapped operation of this instance is outstanding
};

// What a connect started on an instance came to.
enum class ConnectOutcome {
    Pending,     // listening; the event is signalled when a client connects
    Connected,   // a client came first; the event is signalled so that the next wait serves it
    ClientLeft,  // a client opened and closed the pipe before the connect (ERROR_NO_DATA);
                 // the event is signalled so that the next pass listens again
};

// Serves one named pipe on the calling thread. A subclass answers each request
// in answerRequest. The server is destroyed through its concrete type.
class PipeServer {
public:
    // Stores the values and allocates the instance table and, per instance, a
    // request and a reply buffer of `bufferSize` UTF-16 code units. Creates no
    // system object. `name` and `stop` (may be null: serve until a
    // failure) are borrowed and must outlive the server.
    PipeServer(const wchar_t* name, DWORD bufferUnits, DWORD count, HANDLE stop);
    PipeServer(const PipeServer&) = delete;
    PipeServer& operator=(const PipeServer&) = delete;

    // Creates the instances and serves until the stop handle is signalled,
    // then disconnects and closes every instance and returns. Call once.
    // While it waits, it dispatches the messages of the calling thread's
    // windows. Raises PipeException when a pipe, event or wait function
    // fails; the instances then keep their handles until the server is
    // destroyed. Failures on a client's side only drop that client. Whatever
    // answerRequest raises passes through unchanged.
    void run();

    // Answers the request in the first `bytesRead` bytes of `instance.request`
    // (as the client sent it: no terminator added, older content left behind
    // it). Writes the reply into `instance.reply` and its size in bytes into
    // `instance.bytesToWrite`; a size above bufferSize * 2 drops the client
    // unanswered.
    virtual void answerRequest(PipeInstance& instance) = 0;

protected:
    // Cancels and waits out every operation still pending on an open
    // instance, so that the system writes into no freed memory, then closes
    // what run left open and frees the buffers and the table.
    ~PipeServer();

    // Starts listening on `pipe`. Raises "ConnectNamedPipe failed with %d.".
    [[nodiscard]] ConnectOutcome connectClient(HANDLE pipe, OVERLAPPED& overlapped);

    DWORD bufferSize;        // UTF-16 code units per request and per reply buffer
    std::unique_ptr<PipeInstance[]> instances;

private:
    const wchar_t* pipeName;
    DWORD instanceCount;
    HANDLE stopHandle;

    // What the server owns for one instance. The record's `pipe`,
    // `overlapped.hEvent`, `request` and `reply` are views of these.
    struct InstanceOwners {
        std::unique_ptr<wchar_t[]> request;
        std::unique_ptr<wchar_t[]> reply;
        UniqueHandle event;
        UniqueHandle pipe;
    };

    // Creates the event and the pipe of instance `index` and starts listening.
    void createInstance(DWORD index, SECURITY_ATTRIBUTES& attributes);
    // Waits for the lowest signalled handle of `handles` and returns its
    // index; dispatches the thread's messages whenever they arrive first.
    [[nodiscard]] DWORD waitForSignal(const std::vector<HANDLE>& handles);
    [[nodiscard]] bool isStopSignalled() const noexcept;
    // Advances instance `index` after its event was signalled.
    void serveInstance(DWORD index);
    // Takes the outcome of the operation pending on instance `index`. False
    // when that dropped the client, so there is no next operation to start.
    [[nodiscard]] bool finishPendingOperation(DWORD index);
    // Starts the operation of the instance's state: connect, read, or answer and write.
    void startNextOperation(DWORD index);
    // Takes the outcome of a read or write just started on instance `index`:
    // done at once with all bytes moved goes to `next`, pending waits, anything
    // else drops the client. `error` is the last error of the call, 0 when it succeeded.
    void followStartedIo(DWORD index, bool doneWithAllBytes, DWORD error, PipeState next);
    // Connects instance `index` through connectClient and sets pendingIO and state by the outcome.
    void startListening(DWORD index);
    // Drops the client of instance `index` and listens again. Raises
    // "DisconnectNamedPipe failed with %d." or what connectClient raises.
    void reconnectInstance(DWORD index);
    // Disconnects and closes every instance, index 0 first. Raises
    // "DisconnectNamedPipe failed with %d." and leaves that instance and the
    // later ones open.
    void closeAllInstances();
    // Raises "DisconnectNamedPipe failed with %d.".
    void disconnect(DWORD index);
    // Ends what is pending on instance `index` and waits until the system is
    // done with its overlapped block and buffers.
    void cancelPendingIo(DWORD index) noexcept;

    // Declared after the table: the handles close and the buffers go before
    // the table that holds their overlapped blocks.
    std::unique_ptr<InstanceOwners[]> owners;
};

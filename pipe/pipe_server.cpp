#include "pipe/pipe_server.h"

#include "pipe/pipe_security.h"
#include "platform/message_pump.h"

namespace {

// How long a client that asks for the pipe's default wait waits for a busy pipe.
constexpr DWORD defaultClientTimeoutMs = 5000;

// Duplex and overlapped. The first instance of the name must be ours: without
// FILE_FLAG_FIRST_PIPE_INSTANCE, a process that created the name first with
// more instances allowed would get our clients on its own terms.
constexpr DWORD openMode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE;

// Local, message in both directions, blocking mode for clients.
constexpr DWORD pipeMode = PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;

// Signals the instance's event, so that the next wait comes back to the
// instance. A failure counts as the connect's: "ConnectNamedPipe failed with %d.".
void signalForNextPass(OVERLAPPED& overlapped) {
    if (!SetEvent(overlapped.hEvent)) {
        throw pipeCallFailed(L"ConnectNamedPipe", GetLastError());
    }
}

}  // namespace

PipeServer::PipeServer(const wchar_t* name, DWORD bufferUnits, DWORD count, HANDLE stop)
    : bufferSize(bufferUnits),
      // Value-initialised: no handles yet, bytesToWrite 0, so nothing unwritten is ever sent.
      instances(new PipeInstance[count]()),
      pipeName(name),
      instanceCount(count),
      stopHandle(stop),
      owners(new InstanceOwners[count]) {
    for (DWORD index = 0; index < instanceCount; ++index) {
        // Not cleared: every byte sent or read is written first.
        owners[index].request.reset(new wchar_t[bufferSize]);
        owners[index].reply.reset(new wchar_t[bufferSize]);
        instances[index].request = owners[index].request.get();
        instances[index].reply = owners[index].reply.get();
    }
}

PipeServer::~PipeServer() {
    for (DWORD index = 0; index < instanceCount; ++index) {
        cancelPendingIo(index);
    }
}  // the owners close the handles and free the buffers, then the table goes

void PipeServer::run() {
    const LocalSecurityDescriptor security = makeOwnerOnlyPipeSecurity();
    SECURITY_ATTRIBUTES attributes{sizeof attributes, security.get(), FALSE};
    for (DWORD index = 0; index < instanceCount; ++index) {
        createInstance(index, attributes);
    }

    // The lowest signalled index comes back first, so the instances are served
    // before the stop handle behind them is noticed.
    std::vector<HANDLE> waitHandles;
    waitHandles.reserve(instanceCount + 1);
    for (DWORD index = 0; index < instanceCount; ++index) {
        waitHandles.push_back(instances[index].overlapped.hEvent);
    }
    if (stopHandle != nullptr) {
        waitHandles.push_back(stopHandle);
    }

    for (;;) {
        const DWORD signalled = waitForSignal(waitHandles);
        if (signalled == instanceCount) {
            closeAllInstances();
            return;
        }
        serveInstance(signalled);
        // A client that always has a request queued keeps its instance's event
        // signalled, and the wait would never get past it to the stop handle:
        // the stop is looked at after every step.
        if (isStopSignalled()) {
            closeAllInstances();
            return;
        }
    }
}

void PipeServer::createInstance(DWORD index, SECURITY_ATTRIBUTES& attributes) {
    PipeInstance& instance = instances[index];
    InstanceOwners& owned = owners[index];
    const DWORD bufferBytes = bufferSize * 2;
    // Manual reset and initially signalled: the first wait comes back to every instance
    // whose connect completed at once.
    const HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    if (event == nullptr) {
        throw pipeCallFailed(L"CreateEvent", GetLastError());
    }
    owned.event.reset(event);
    instance.overlapped.hEvent = event;
    const HANDLE pipe = CreateNamedPipeW(pipeName, openMode, pipeMode, 1, bufferBytes, bufferBytes,
                                         defaultClientTimeoutMs, &attributes);
    if (pipe == INVALID_HANDLE_VALUE) {
        throw pipeCallFailed(L"CreateNamedPipe", GetLastError());
    }
    owned.pipe.reset(pipe);
    instance.pipe = pipe;
    startListening(index);
}

DWORD PipeServer::waitForSignal(const std::vector<HANDLE>& handles) {
    const auto count = static_cast<DWORD>(handles.size());
    for (;;) {
        // WAIT_OBJECT_0 is 0, so a signalled handle comes back as its index;
        // `count` means messages are queued; WAIT_FAILED and the abandoned
        // codes lie past both.
        const DWORD result = MsgWaitForMultipleObjectsEx(count, handles.data(), INFINITE, QS_ALLINPUT,
                                                         MWMO_INPUTAVAILABLE);
        if (result < count) {
            return result;
        }
        if (result != count) {
            throw pipeCallFailed(L"MsgWaitForMultipleObjectsEx", GetLastError());
        }
        // The hook library's windows live on this thread and answer only
        // while it pumps, and other programs wait on them. A WM_QUIT is taken
        // like any other message: nothing here ends on it.
        while (hookhelper::dispatchQueuedMessages()) {
        }
    }
}

bool PipeServer::isStopSignalled() const noexcept {
    return stopHandle != nullptr && WaitForSingleObject(stopHandle, 0) == WAIT_OBJECT_0;
}

// An operation that completes at once is not followed up here: it has
// signalled the event, so the next wait comes back to this instance with
// pendingIO false and the operation of the new state is started then.
void PipeServer::serveInstance(DWORD index) {
    if (instances[index].pendingIO && !finishPendingOperation(index)) {
        return;
    }
    startNextOperation(index);
}

bool PipeServer::finishPendingOperation(DWORD index) {
    PipeInstance& instance = instances[index];
    DWORD bytesMoved = 0;
    const BOOL completed = GetOverlappedResult(instance.pipe, &instance.overlapped, &bytesMoved, FALSE);
    const DWORD error = completed ? ERROR_SUCCESS : GetLastError();
    // The operation has ended, well or not. Cleared before anything below can
    // raise: a teardown that took it for pending would wait for an operation
    // that no longer exists, which never returns.
    instance.pendingIO = FALSE;
    switch (instance.state) {
    case PipeState::Connecting:
        if (!completed) {
            throw pendingConnectFailed(error);
        }
        instance.state = PipeState::Reading;
        return true;
    case PipeState::Reading:
        // ERROR_MORE_DATA lands here too: a message longer than the buffer is not taken.
        if (!completed || bytesMoved == 0) {
            reconnectInstance(index);
            return false;
        }
        instance.bytesRead = bytesMoved;
        instance.state = PipeState::Writing;
        return true;
    case PipeState::Writing:
        if (!completed || bytesMoved != instance.bytesToWrite) {
            reconnectInstance(index);
            return false;
        }
        instance.state = PipeState::Reading;
        return true;
    }
    throw invalidPipeState();
}

void PipeServer::startNextOperation(DWORD index) {
    PipeInstance& instance = instances[index];
    const DWORD bufferBytes = bufferSize * 2;
    switch (instance.state) {
    case PipeState::Connecting:
        // Without a pending connect only after a client left before the last
        // connect: the instance has been disconnected, and listens again.
        startListening(index);
        return;
    case PipeState::Reading: {
        const BOOL completed =
            ReadFile(instance.pipe, instance.request, bufferBytes, &instance.bytesRead, &instance.overlapped);
        const DWORD error = completed ? ERROR_SUCCESS : GetLastError();
        followStartedIo(index, completed && instance.bytesRead != 0, error, PipeState::Writing);
        return;
    }
    case PipeState::Writing: {
        answerRequest(instance);
        // A reply larger than its buffer would send memory past it: drop the client instead.
        if (instance.bytesToWrite > bufferBytes) {
            reconnectInstance(index);
            return;
        }
        DWORD bytesWritten = 0;
        const BOOL completed =
            WriteFile(instance.pipe, instance.reply, instance.bytesToWrite, &bytesWritten, &instance.overlapped);
        const DWORD error = completed ? ERROR_SUCCESS : GetLastError();
        followStartedIo(index, completed && bytesWritten == instance.bytesToWrite, error, PipeState::Reading);
        return;
    }
    }
    throw invalidPipeState();
}

void PipeServer::followStartedIo(DWORD index, bool doneWithAllBytes, DWORD error, PipeState next) {
    PipeInstance& instance = instances[index];
    if (doneWithAllBytes) {
        instance.pendingIO = FALSE;
        instance.state = next;
    } else if (error == ERROR_IO_PENDING) {
        instance.pendingIO = TRUE;
    } else {
        reconnectInstance(index);
    }
}

ConnectOutcome PipeServer::connectClient(HANDLE pipe, OVERLAPPED& overlapped) {
    overlapped.Offset = 0;
    overlapped.OffsetHigh = 0;
    if (ConnectNamedPipe(pipe, &overlapped)) {
        // An overlapped connect reports its progress through the last error, never through success.
        throw pipeCallFailed(L"ConnectNamedPipe", GetLastError());
    }
    const DWORD error = GetLastError();
    switch (error) {
    case ERROR_IO_PENDING:
        return ConnectOutcome::Pending;
    case ERROR_PIPE_CONNECTED:
        // The client came between creating (or disconnecting) the instance and this call;
        // nothing will signal the event for it, so signal it here.
        signalForNextPass(overlapped);
        return ConnectOutcome::Connected;
    case ERROR_NO_DATA:
        // A client opened the pipe and closed it again before this call, as one
        // that polls for the pipe does. That is the client's failure, not ours:
        // the instance is disconnected and listens again on the next pass, which
        // goes through the wait, so a client doing this over and over never keeps
        // the server from its stop or its messages.
        signalForNextPass(overlapped);
        return ConnectOutcome::ClientLeft;
    default:
        throw pipeCallFailed(L"ConnectNamedPipe", error);
    }
}

void PipeServer::startListening(DWORD index) {
    PipeInstance& instance = instances[index];
    switch (connectClient(instance.pipe, instance.overlapped)) {
    case ConnectOutcome::Pending:
        instance.pendingIO = TRUE;
        instance.state = PipeState::Connecting;
        return;
    case ConnectOutcome::Connected:
        instance.pendingIO = FALSE;
        instance.state = PipeState::Reading;
        return;
    case ConnectOutcome::ClientLeft:
        disconnect(index);
        instance.pendingIO = FALSE;
        instance.state = PipeState::Connecting;
        return;
    }
}

void PipeServer::reconnectInstance(DWORD index) {
    // Ends the client's connection and any read or write still pending on it.
    disconnect(index);
    startListening(index);
}

void PipeServer::disconnect(DWORD index) {
    if (!DisconnectNamedPipe(instances[index].pipe)) {
        throw pipeCallFailed(L"DisconnectNamedPipe", GetLastError());
    }
}

void PipeServer::closeAllInstances() {
    for (DWORD index = 0; index < instanceCount; ++index) {
        disconnect(index);
        // The disconnect has ended what was pending; the system may still be
        // completing it into the overlapped block, so wait for that before closing.
        cancelPendingIo(index);
        PipeInstance& instance = instances[index];
        owners[index].pipe.reset();
        instance.pipe = nullptr;
        // The event belongs to the instance as well; it is not waited on any more.
        owners[index].event.reset();
        instance.overlapped.hEvent = nullptr;
    }
}

void PipeServer::cancelPendingIo(DWORD index) noexcept {
    PipeInstance& instance = instances[index];
    if (!instance.pendingIO || !owners[index].pipe) {
        return;
    }
    // Fails with ERROR_NOT_FOUND when the operation has ended already; the
    // wait below then returns at once.
    CancelIoEx(instance.pipe, &instance.overlapped);
    DWORD ignored = 0;
    GetOverlappedResult(instance.pipe, &instance.overlapped, &ignored, TRUE);
    instance.pendingIO = FALSE;
}

#include "pipe/pipe_server.h"

#include <string>
#include <vector>

#include "pipe/pipe_security.h"

namespace {

// How long a client that asks for the pipe's default wait waits for a busy pipe.
constexpr DWORD defaultClientTimeoutMs = 5000;

// Local, message in both directions, blocking mode for clients.
constexpr DWORD pipeMode = PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;

PipeException invalidPipeState() {
    return PipeException{L"Invalid pipe state."};
}

}  // namespace

PipeServer::PipeServer(const wchar_t* name, DWORD bufferUnits, DWORD count, HANDLE stop)
    : bufferSize(bufferUnits),
      pipeName(name),
      instanceCount(count),
      stopHandle(stop),
      // Value-initialised: no handles yet, bytesToWrite 0, so nothing unwritten is ever sent.
      instances(new PipeInstance[count]()) {
    try {
        for (DWORD index = 0; index < instanceCount; ++index) {
            instances[index].request = new wchar_t[bufferSize];
            instances[index].reply = new wchar_t[bufferSize];
        }
    } catch (...) {
        releaseBuffers();
        throw;
    }
}

PipeServer::~PipeServer() {
    releaseBuffers();
}

void PipeServer::releaseBuffers() noexcept {
    for (DWORD index = 0; index < instanceCount; ++index) {
        delete[] instances[index].request;
        delete[] instances[index].reply;
    }
}

void PipeServer::run() {
    const LocalSecurityDescriptor security = makeOwnerOnlyPipeSecurity();
    SECURITY_ATTRIBUTES attributes{sizeof attributes, security.get(), FALSE};
    const DWORD bufferBytes = bufferSize * 2;

    for (DWORD index = 0; index < instanceCount; ++index) {
        PipeInstance& instance = instances[index];
        // Manual reset and initially signalled: the first wait comes back to every instance
        // whose connect completed at once.
        instance.overlapped.hEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
        if (instance.overlapped.hEvent == nullptr) {
            throw pipeCallFailed(L"CreateEvent", GetLastError());
        }
        instance.pipe = CreateNamedPipeW(pipeName, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, pipeMode, 1,
                                         bufferBytes, bufferBytes, defaultClientTimeoutMs, &attributes);
        if (instance.pipe == INVALID_HANDLE_VALUE) {
            throw pipeCallFailed(L"CreateNamedPipe", GetLastError());
        }
        startListening(instance);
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
    const auto waitCount = static_cast<DWORD>(waitHandles.size());

    for (;;) {
        // WAIT_OBJECT_0 is 0, so success is an index; WAIT_FAILED and the
        // abandoned codes lie past the array.
        const DWORD signalled = WaitForMultipleObjects(waitCount, waitHandles.data(), FALSE, INFINITE);
        if (signalled >= waitCount) {
            throw pipeCallFailed(L"WaitForMultipleObjects", GetLastError());
        }
        if (signalled == instanceCount) {
            closeAllInstances();
            return;
        }
        serveInstance(signalled);
    }
}

// An operation that completes at once is not followed up here: it has
// signalled the event, so the next wait comes back to this instance with
// pendingIO false and the operation of the new state is started then.
void PipeServer::serveInstance(DWORD index) {
    PipeInstance& instance = instances[index];
    const DWORD bufferBytes = bufferSize * 2;

    if (instance.pendingIO) {
        DWORD bytesMoved = 0;
        const BOOL completed = GetOverlappedResult(instance.pipe, &instance.overlapped, &bytesMoved, FALSE);
        switch (instance.state) {
        case PipeState::Connecting:
            if (!completed) {
                const DWORD error = GetLastError();
                throw PipeException{L"Error " + std::to_wstring(static_cast<int>(error)) + L"."};
            }
            instance.state = PipeState::Reading;
            break;
        case PipeState::Reading:
            // ERROR_MORE_DATA lands here too: a message longer than the buffer is not taken.
            if (!completed || bytesMoved == 0) {
                reconnectInstance(index);
                return;
            }
            instance.bytesRead = bytesMoved;
            instance.state = PipeState::Writing;
            break;
        case PipeState::Writing:
            if (!completed || bytesMoved != instance.bytesToWrite) {
                reconnectInstance(index);
                return;
            }
            instance.state = PipeState::Reading;
            break;
        default:
            throw invalidPipeState();
        }
    }

    switch (instance.state) {
    case PipeState::Reading: {
        const BOOL completed =
            ReadFile(instance.pipe, instance.request, bufferBytes, &instance.bytesRead, &instance.overlapped);
        followStartedIo(index, completed, instance.bytesRead != 0, PipeState::Writing);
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
        followStartedIo(index, completed, bytesWritten == instance.bytesToWrite, PipeState::Reading);
        return;
    }
    default:
        // Connecting always comes with a pending connect, which the step above has ended.
        throw invalidPipeState();
    }
}

// Reads the last error first: nothing may run between the failed call and here.
void PipeServer::followStartedIo(DWORD index, BOOL completed, bool movedAll, PipeState next) {
    PipeInstance& instance = instances[index];
    if (!completed && GetLastError() == ERROR_IO_PENDING) {
        instance.pendingIO = TRUE;
    } else if (completed && movedAll) {
        instance.pendingIO = FALSE;
        instance.state = next;
    } else {
        reconnectInstance(index);
    }
}

bool PipeServer::connectClient(HANDLE pipe, OVERLAPPED& overlapped) {
    overlapped.Offset = 0;
    overlapped.OffsetHigh = 0;
    if (ConnectNamedPipe(pipe, &overlapped)) {
        // An overlapped connect reports its progress through the last error, never through success.
        throw pipeCallFailed(L"ConnectNamedPipe", GetLastError());
    }
    const DWORD error = GetLastError();
    switch (error) {
    case ERROR_IO_PENDING:
        return true;
    case ERROR_PIPE_CONNECTED:
        // The client came between creating (or disconnecting) the instance and this call;
        // nothing will signal the event for it, so signal it here.
        if (!SetEvent(overlapped.hEvent)) {
            throw pipeCallFailed(L"ConnectNamedPipe", GetLastError());
        }
        return false;
    default:
        throw pipeCallFailed(L"ConnectNamedPipe", error);
    }
}

void PipeServer::startListening(PipeInstance& instance) {
    instance.pendingIO = connectClient(instance.pipe, instance.overlapped) ? TRUE : FALSE;
    instance.state = instance.pendingIO ? PipeState::Connecting : PipeState::Reading;
}

void PipeServer::reconnectInstance(DWORD index) {
    PipeInstance& instance = instances[index];
    // Ends the client's connection and any read or write still pending on it.
    if (!DisconnectNamedPipe(instance.pipe)) {
        throw pipeCallFailed(L"DisconnectNamedPipe", GetLastError());
    }
    startListening(instance);
}

void PipeServer::closeAllInstances() {
    for (DWORD index = 0; index < instanceCount; ++index) {
        PipeInstance& instance = instances[index];
        if (!DisconnectNamedPipe(instance.pipe)) {
            throw pipeCallFailed(L"DisconnectNamedPipe", GetLastError());
        }
        CloseHandle(instance.pipe);
        instance.pipe = nullptr;
        // The event belongs to the instance as well; it is not waited on any more.
        CloseHandle(instance.overlapped.hEvent);
        instance.overlapped.hEvent = nullptr;
    }
}

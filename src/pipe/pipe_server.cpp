#include "pipe/pipe_server.h"

#include "pipe/pipe_instance.h"
#include "pipe/pipe_security.h"

namespace hookhelper {

PipeServer::PipeServer(const wchar_t* name, DWORD bufferUnits, DWORD count, HANDLE stop)
    : pipeName_(name),
      bufferBytes_(bufferUnits * 2),
      instanceCount_(count),
      stopHandle_(stop),
      instances_(std::make_unique<PipeInstance[]>(count)) {}

// Each instance waits out its own pending operation before it lets go of what it holds.
PipeServer::~PipeServer() = default;

void PipeServer::run() {
    openInstances();
    const std::vector<HANDLE> handles = waitHandles();
    for (;;) {
        const DWORD signalled = waitForSignal(handles);
        if (signalled == instanceCount_) {
            closeAllInstances();
            return;
        }
        instances_[signalled].serve(*this);
        // A client that always has a request queued keeps its instance's event
        // signalled, and the wait would never get past it to the stop handle:
        // the stop is looked at after every step.
        if (isStopSignalled()) {
            closeAllInstances();
            return;
        }
    }
}

void PipeServer::openInstances() {
    const LocalSecurityDescriptor security = makeOwnerOnlyPipeSecurity();
    SECURITY_ATTRIBUTES attributes{sizeof attributes, security.get(), FALSE};
    for (DWORD index = 0; index < instanceCount_; ++index) {
        instances_[index].open(pipeName_, bufferBytes_, attributes);
    }
}

// The lowest signalled index comes back first, so the instances are served
// before the stop handle behind them is noticed.
std::vector<HANDLE> PipeServer::waitHandles() const {
    std::vector<HANDLE> handles;
    handles.reserve(instanceCount_ + 1);
    for (DWORD index = 0; index < instanceCount_; ++index) {
        handles.push_back(instances_[index].event());
    }
    if (stopHandle_ != nullptr) {
        handles.push_back(stopHandle_);
    }
    return handles;
}

DWORD PipeServer::waitForSignal(const std::vector<HANDLE>& handles) const {
    const auto count = static_cast<DWORD>(handles.size());
    // WAIT_OBJECT_0 is 0, so a signalled handle comes back as its index;
    // WAIT_FAILED and the abandoned codes lie past every index.
    const DWORD result = WaitForMultipleObjects(count, handles.data(), FALSE, INFINITE);
    if (result >= count) {
        throw pipeCallFailed(L"WaitForMultipleObjects", GetLastError());
    }
    return result;
}

bool PipeServer::isStopSignalled() const noexcept {
    return stopHandle_ != nullptr && WaitForSingleObject(stopHandle_, 0) == WAIT_OBJECT_0;
}

void PipeServer::closeAllInstances() {
    for (DWORD index = 0; index < instanceCount_; ++index) {
        instances_[index].close();
    }
}

}  // namespace hookhelper

#include "pipe/pipe_server.h"

#include "pipe/pipe_instance.h"
#include "pipe/pipe_security.h"

namespace hookhelper {

PipeServer::PipeServer(const wchar_t* name, DWORD bufferUnits, HANDLE stop, HANDLE otherStop)
    : pipeName_(name),
      bufferBytes_(bufferUnits * 2),
      stopHandles_{stop != nullptr ? stop : otherStop, stop != nullptr ? otherStop : nullptr},
      stopCount_(static_cast<DWORD>(stop != nullptr) + static_cast<DWORD>(otherStop != nullptr)),
      instance_(std::make_unique<PipeInstance>()) {}

// The instance waits out its own pending operation before it lets go of what it holds.
PipeServer::~PipeServer() = default;

void PipeServer::run() {
    {
        const LocalSecurityDescriptor security = makeOwnerOnlyPipeSecurity();
        SECURITY_ATTRIBUTES attributes{sizeof attributes, security.get(), FALSE};
        instance_->open(pipeName_, bufferBytes_, attributes);
    }
    for (;;) {
        if (waitForStop()) break;
        instance_->serve(*this);
        // A client that always has a request queued keeps the instance's event
        // signalled, and the wait would never get past it to the stop handle:
        // the stop is looked at after every step.
        if (isStopSignalled()) break;
    }
    instance_->close();
}

// The lowest signalled index comes back first, so the instance is served
// before the stop handles behind it are noticed.
bool PipeServer::waitForStop() const {
    const HANDLE handles[] = {instance_->event(), stopHandles_[0], stopHandles_[1]};
    const DWORD count = 1 + stopCount_;
    // WAIT_OBJECT_0 is 0, so a signalled handle comes back as its index;
    // WAIT_FAILED and the abandoned codes lie past every index.
    const DWORD result = WaitForMultipleObjects(count, handles, FALSE, INFINITE);
    if (result >= count) {
        throw win32CallFailed(L"WaitForMultipleObjects", GetLastError());
    }
    return result != 0;
}

bool PipeServer::isStopSignalled() const noexcept {
    for (DWORD index = 0; index < stopCount_; ++index) {
        if (WaitForSingleObject(stopHandles_[index], 0) == WAIT_OBJECT_0) return true;
    }
    return false;
}

}  // namespace hookhelper

#include "tests/fault/pipe_faults.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

#include "tests/fault/fault_injection.h"
#include "tests/fault/fault_plan.h"
#include "tests/fault/intercepted_functions.h"

namespace hookhelper {

namespace interception {

namespace {

// Waited on with every wait of the thread under test (endServingOnSignal).
HANDLE servingEndSignal = nullptr;

// The pipe name of the last CreateNamedPipeW on the thread under test, so that
// a realistic ERROR_NO_DATA can open a client on it.
wchar_t lastPipeName[256];

// Waits out a connect made for real, cancelling it when no client came in time.
void finishConnect(HANDLE pipe, OVERLAPPED* overlapped) {
    if (WaitForSingleObject(overlapped->hEvent, 10000) != WAIT_OBJECT_0) {
        CancelIoEx(pipe, overlapped);
    }
    DWORD ignored = 0;
    realOf<GetOverlappedResult_>(&::GetOverlappedResult)(pipe, overlapped, &ignored, TRUE);
}

// A client that opens the pipe and leaves before the server looks; false when
// it could not get in, because a client of the test was connected first.
bool clientLeavesAtOnce() noexcept {
    HANDLE client = CreateFileW(lastPipeName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (client == INVALID_HANDLE_VALUE) return false;
    CloseHandle(client);
    return true;
}

template <unsigned Id, typename Io>
BOOL transfer(Io io, HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD moved, LPOVERLAPPED overlapped) {
    const ArmedFault* fault = faultForCall(Id, bitsOf(file));
    if (fault != nullptr && fault->kind == FaultKind::Fail) {
        SetLastError(fault->error);
        return FALSE;
    }
    if (fault != nullptr && fault->kind == FaultKind::PendingUnsent) {
        // Nothing moves; the event is signalled so that the wait comes back to the operation.
        realOf<SetEvent_>(&::SetEvent)(overlapped->hEvent);
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }
    const BOOL done = io(file, buffer, bytes, moved, overlapped);
    if (fault != nullptr && done) {
        // Finished at once; the caller hears of it through the event and GetOverlappedResult.
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }
    return done;
}

}  // namespace

HANDLE WINAPI createNamedPipe(LPCWSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances, DWORD outBytes,
                              DWORD inBytes, DWORD timeoutMs, LPSECURITY_ATTRIBUTES attributes) {
    if (onThreadUnderTest() && name != nullptr) {
        wcsncpy_s(lastPipeName, std::size(lastPipeName), name, _TRUNCATE);
    }
    if (const ArmedFault* fault = faultForCall(CreateNamedPipeW_)) {
        SetLastError(fault->error);
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE pipe = realOf<CreateNamedPipeW_>(&::CreateNamedPipeW)(name, openMode, pipeMode, maxInstances,
                                                                       outBytes, inBytes, timeoutMs, attributes);
    const DWORD error = GetLastError();
    if (pipe != INVALID_HANDLE_VALUE) noteArgument(CreateNamedPipeW_, bitsOf(pipe));
    SetLastError(error);
    return pipe;
}

BOOL WINAPI connectNamedPipe(HANDLE pipe, LPOVERLAPPED overlapped) {
    const ArmedFault* fault = faultForCall(ConnectNamedPipe_, bitsOf(pipe));
    const auto real = realOf<ConnectNamedPipe_>(&::ConnectNamedPipe);
    if (fault == nullptr) return real(pipe, overlapped);
    if (fault->kind == FaultKind::Realistic) {
        const BOOL connected = real(pipe, overlapped);
        const DWORD error = GetLastError();
        const bool pending = !connected && error == ERROR_IO_PENDING;
        // A client that leaves first cannot be made when one of the test's
        // clients already holds the instance: that client is served, and the
        // fault falls on the next connect, after it.
        if (fault->error == ERROR_NO_DATA && !(pending && clientLeavesAtOnce())) {
            postponeFault(fault);
            SetLastError(error);
            return connected;
        }
        if (pending) finishConnect(pipe, overlapped);
    }
    SetLastError(fault->error);
    return FALSE;
}

BOOL WINAPI readFile(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD moved, LPOVERLAPPED overlapped) {
    return transfer<ReadFile_>(realOf<ReadFile_>(&::ReadFile), file, buffer, bytes, moved, overlapped);
}

BOOL WINAPI writeFile(HANDLE file, LPCVOID buffer, DWORD bytes, LPDWORD moved, LPOVERLAPPED overlapped) {
    const auto real = realOf<WriteFile_>(&::WriteFile);
    const auto io = [real](HANDLE f, LPVOID b, DWORD n, LPDWORD m, LPOVERLAPPED o) { return real(f, b, n, m, o); };
    return transfer<WriteFile_>(io, file, const_cast<LPVOID>(buffer), bytes, moved, overlapped);
}

BOOL WINAPI closeHandle(HANDLE handle) {
    if (onThreadUnderTest() && traced(CreateNamedPipeW_, bitsOf(handle))) traceCall(CloseHandle_, bitsOf(handle));
    return realOf<CloseHandle_>(&::CloseHandle)(handle);
}

DWORD waitOrEndServing(MessageWait wait, DWORD count, const HANDLE* handles, DWORD timeoutMs, DWORD wakeMask,
                       DWORD flags) {
    if (servingEndSignal == nullptr || count + 1 >= MAXIMUM_WAIT_OBJECTS) {
        return wait(count, handles, timeoutMs, wakeMask, flags);
    }
    HANDLE all[MAXIMUM_WAIT_OBJECTS];
    std::copy(handles, handles + count, all);
    all[count] = servingEndSignal;
    const DWORD result = wait(count + 1, all, timeoutMs, wakeMask, flags);
    if (result == WAIT_OBJECT_0 + count) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return result == WAIT_OBJECT_0 + count + 1 ? WAIT_OBJECT_0 + count : result;
}

}  // namespace interception

void endServingOnSignal(HANDLE signal) { interception::servingEndSignal = signal; }

}  // namespace hookhelper

#include "client/helper_client.h"

#include "platform/utf16.h"

namespace {

// Larger than any reply the helper sends (24 bytes at most), so that a reply
// never arrives cut.
constexpr DWORD replyBufferBytes = 16384;

DWORD millisecondsUntil(ULONGLONG deadline) noexcept {
    const ULONGLONG now = GetTickCount64();
    return now < deadline ? static_cast<DWORD>(deadline - now) : 0;
}

}  // namespace

const char* describe(PipeClientError error) noexcept {
    switch (error) {
        case PipeClientError::None: return "no error";
        case PipeClientError::NoServer: return "no helper is serving the pipe";
        case PipeClientError::Busy: return "the pipe stayed busy (another client holds it)";
        case PipeClientError::Broken: return "the connection broke or the request was dropped";
        case PipeClientError::TimedOut: return "no reply in time";
        case PipeClientError::BadReply: return "the reply is not a decimal number";
        case PipeClientError::WrongServer: return "another process than the helper started serves the pipe";
        case PipeClientError::ClientFailure: return "a system call of the client failed";
    }
    return "unknown error";
}

PipeClient::PipeClient(const std::wstring& pipeName, DWORD busyWaitMs) {
    if (!connect(pipeName, busyWaitMs)) return;
    DWORD mode = PIPE_READMODE_MESSAGE;
    if (!SetNamedPipeHandleState(pipe_.get(), &mode, nullptr, nullptr)) {
        fail(PipeClientError::Broken, GetLastError());
        return;
    }
    // Manual reset: ReadFile and WriteFile reset it as each operation begins.
    event_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event_) fail(PipeClientError::ClientFailure, GetLastError());
}

bool PipeClient::connect(const std::wstring& pipeName, DWORD busyWaitMs) noexcept {
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Identification only: the server may learn who asks, never act as the client.
        HANDLE pipe = CreateFileW(pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) {
            pipe_.reset(pipe);
            return true;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return fail(PipeClientError::NoServer, error);
        if (error != ERROR_PIPE_BUSY) return fail(PipeClientError::Broken, error);
        // Busy: wait once for the instance to become free, then try again; a
        // second client may take it first, and then the pipe counts as busy.
        if (attempt == 1) return fail(PipeClientError::Busy, error);
        if (!WaitNamedPipeW(pipeName.c_str(), busyWaitMs)) {
            const DWORD waitError = GetLastError();
            return fail(waitError == ERROR_FILE_NOT_FOUND ? PipeClientError::NoServer : PipeClientError::Busy,
                        waitError);
        }
    }
    return false;
}

DWORD PipeClient::serverProcessId() const noexcept {
    ULONG processId = 0;
    if (!pipe_ || !GetNamedPipeServerProcessId(pipe_.get(), &processId)) return 0;
    return processId;
}

bool PipeClient::expectServer(DWORD helperId) noexcept {
    if (!pipe_) return false;
    const DWORD server = serverProcessId();
    if (server == helperId) return true;
    return fail(PipeClientError::WrongServer, server == 0 ? GetLastError() : 0);
}

bool PipeClient::fail(PipeClientError error, DWORD systemError) noexcept {
    error_ = error;
    systemError_ = systemError;
    pipe_.reset();
    return false;
}

// Waits for an operation started with `overlapped` until `deadline`. On time-out
// the operation is cancelled and waited for: it writes into `overlapped` and
// the caller's buffer until it has ended. Neither result matters there: a
// cancel that finds nothing means the operation ended meanwhile.
bool PipeClient::finishIo(OVERLAPPED& overlapped, BOOL startedDone, DWORD& count, ULONGLONG deadline) noexcept {
    if (!startedDone) {
        const DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING) return fail(PipeClientError::Broken, error);
        const DWORD waited = WaitForSingleObject(overlapped.hEvent, millisecondsUntil(deadline));
        if (waited != WAIT_OBJECT_0) {
            const DWORD waitError = waited == WAIT_FAILED ? GetLastError() : WAIT_TIMEOUT;
            CancelIoEx(pipe_.get(), &overlapped);
            GetOverlappedResult(pipe_.get(), &overlapped, &count, TRUE);
            return fail(waited == WAIT_FAILED ? PipeClientError::ClientFailure : PipeClientError::TimedOut, waitError);
        }
    }
    if (!GetOverlappedResult(pipe_.get(), &overlapped, &count, FALSE)) {
        return fail(PipeClientError::Broken, GetLastError());
    }
    return true;
}

bool PipeClient::exchange(const void* bytes, size_t byteCount, std::vector<uint8_t>& reply, DWORD timeoutMs) {
    if (!pipe_) return false;
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    OVERLAPPED overlapped{};
    overlapped.hEvent = event_.get();
    DWORD moved = 0;
    const BOOL written = WriteFile(pipe_.get(), bytes, static_cast<DWORD>(byteCount), nullptr, &overlapped);
    if (!finishIo(overlapped, written, moved, deadline)) return false;
    if (moved != byteCount) return fail(PipeClientError::Broken, ERROR_WRITE_FAULT);

    reply.assign(replyBufferBytes, 0);
    overlapped = OVERLAPPED{};
    overlapped.hEvent = event_.get();
    const BOOL read = ReadFile(pipe_.get(), reply.data(), replyBufferBytes, nullptr, &overlapped);
    if (!finishIo(overlapped, read, moved, deadline)) return false;
    reply.resize(moved);
    return true;
}

bool PipeClient::request(std::u16string_view text, int32_t& value, DWORD timeoutMs) {
    std::u16string message(text);
    message.push_back(u'\0');
    std::vector<uint8_t> reply;
    if (!exchange(message.data(), message.size() * sizeof(char16_t), reply, timeoutMs)) return false;
    if (!parseReply(reply, value)) {
        error_ = PipeClientError::BadReply;
        return false;
    }
    return true;
}

ClosestWindowAnswer askClosestWindow(DWORD processId, std::wstring_view specification,
                                     const HelperQueryOptions& options) {
    PipeClient client(options.pipeName, options.busyWaitMs);
    int32_t value = 0;
    const bool answered =
        client.connected() && (options.helperProcessId == 0 || client.expectServer(options.helperProcessId)) &&
        client.request(closestWindowRequest(processId, asU16(specification)), value, options.replyTimeoutMs);
    if (!answered) return {nullptr, client.error(), client.systemError()};
    return {windowOfReply(value), PipeClientError::None, 0};
}

bool pipeExists(const wchar_t* pipeName) noexcept {
    // WaitNamedPipeW returns at once with ERROR_FILE_NOT_FOUND while no
    // instance of the name exists; an instance, free or busy, answers otherwise
    // within the 1 ms.
    if (WaitNamedPipeW(pipeName, 1)) return true;
    return GetLastError() != ERROR_FILE_NOT_FOUND;
}

bool waitUntilServed(const wchar_t* pipeName, HANDLE server, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        if (pipeExists(pipeName)) return true;
        if (server && WaitForSingleObject(server, 0) == WAIT_OBJECT_0) return false;
        if (GetTickCount64() >= deadline) return false;
        Sleep(20);
    }
}

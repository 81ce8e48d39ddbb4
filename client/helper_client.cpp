#include "tools/helper_query_client.h"

#include <cstring>

const char* describe(PipeClientError error) noexcept {
    switch (error) {
        case PipeClientError::None: return "no error";
        case PipeClientError::NoServer: return "no helper is serving the pipe";
        case PipeClientError::Busy: return "the pipe stayed busy (another client holds it)";
        case PipeClientError::Broken: return "the connection broke or the request was dropped";
        case PipeClientError::TimedOut: return "no reply in time";
        case PipeClientError::BadReply: return "the reply is not a decimal number";
        case PipeClientError::WrongServer: return "another process than the helper started serves the pipe";
    }
    return "unknown error";
}

PipeClient::PipeClient(const std::wstring& pipeName, DWORD busyWaitMs) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Identification only: the server may learn who asks, never act as the client.
        HANDLE pipe = CreateFileW(pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) {
            pipe_.reset(pipe);
            break;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            fail(PipeClientError::NoServer, error);
            return;
        }
        if (error != ERROR_PIPE_BUSY) {
            fail(PipeClientError::Broken, error);
            return;
        }
        // Busy: wait once for the instance to become free, then try again.
        if (attempt == 1 || !WaitNamedPipeW(pipeName.c_str(), busyWaitMs)) {
            const DWORD waitError = attempt == 1 ? error : GetLastError();
            fail(waitError == ERROR_FILE_NOT_FOUND ? PipeClientError::NoServer : PipeClientError::Busy, waitError);
            return;
        }
    }
    DWORD mode = PIPE_READMODE_MESSAGE;
    if (!SetNamedPipeHandleState(pipe_.get(), &mode, nullptr, nullptr)) {
        fail(PipeClientError::Broken, GetLastError());
        return;
    }
    event_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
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

bool PipeClient::exchange(const void* bytes, size_t byteCount, std::vector<uint8_t>& reply, DWORD timeoutMs) {
    if (!pipe_) return false;
    OVERLAPPED overlapped{};
    overlapped.hEvent = event_.get();
    DWORD moved = 0;
    if (!WriteFile(pipe_.get(), bytes, static_cast<DWORD>(byteCount), nullptr, &overlapped) &&
        GetLastError() != ERROR_IO_PENDING) {
        return fail(PipeClientError::Broken, GetLastError());
    }
    if (!GetOverlappedResult(pipe_.get(), &overlapped, &moved, TRUE)) {
        return fail(PipeClientError::Broken, GetLastError());
    }

    reply.assign(16384, 0);
    overlapped = OVERLAPPED{};
    overlapped.hEvent = event_.get();
    if (!ReadFile(pipe_.get(), reply.data(), static_cast<DWORD>(reply.size()), nullptr, &overlapped) &&
        GetLastError() != ERROR_IO_PENDING) {
        return fail(PipeClientError::Broken, GetLastError());
    }
    if (WaitForSingleObject(event_.get(), timeoutMs) != WAIT_OBJECT_0) {
        CancelIo(pipe_.get());
        GetOverlappedResult(pipe_.get(), &overlapped, &moved, TRUE);
        return fail(PipeClientError::TimedOut, WAIT_TIMEOUT);
    }
    if (!GetOverlappedResult(pipe_.get(), &overlapped, &moved, FALSE)) {
        return fail(PipeClientError::Broken, GetLastError());
    }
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

bool waitUntilServed(const wchar_t* pipeName, HANDLE server, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        // A 1 ms wait tells "not found" from "exists, free or busy".
        if (WaitNamedPipeW(pipeName, 1) || GetLastError() != ERROR_FILE_NOT_FOUND) return true;
        if (server && WaitForSingleObject(server, 0) == WAIT_OBJECT_0) return false;
        if (GetTickCount64() >= deadline) return false;
        Sleep(20);
    }
}

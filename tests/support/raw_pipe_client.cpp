/*
 * Connects to named pipes and exchanges single messages with a time limit on each read and write.
 * The handles are opened for overlapped use, so writeMessage and readMessage start an operation
 * and leave it to finishIo to wait, cancel and turn the outcome into one error code. openClient
 * repeats tryOpenClient until a deadline, and roundTrip joins a write, a read and the conversion
 * to text.
 */
#include "tests/support/raw_pipe_client.h"

#include <cstring>

namespace hookhelper {

namespace {

// Waits for an overlapped operation started on `client`. On time-out the
// operation is cancelled and waited for, since `overlapped` and the buffer
// live on the caller's stack.
DWORD finishIo(HANDLE client, OVERLAPPED& overlapped, BOOL startedDone, DWORD& count, DWORD timeoutMs) {
    if (!startedDone) {
        const DWORD error = GetLastError();
        // ERROR_IO_PENDING means the operation is under way; after any other error nothing is
        // pending that would need a cancel.
        if (error != ERROR_IO_PENDING) {
            return error;
        }
        if (WaitForSingleObject(overlapped.hEvent, timeoutMs) != WAIT_OBJECT_0) {
            CancelIoEx(client, &overlapped);
            // TRUE makes this call block until the operation is really over. Its result is not
            // looked at, so an operation that completes just before the cancel is still reported
            // as WAIT_TIMEOUT.
            GetOverlappedResult(client, &overlapped, &count, TRUE);
            return WAIT_TIMEOUT;
        }
    }
    if (!GetOverlappedResult(client, &overlapped, &count, FALSE)) {
        return GetLastError();
    }
    return ERROR_SUCCESS;
}

}  // namespace

std::wstring uniquePipeName() {
    static int counter = 0;
    return L"\\\\.\\pipe\\hookhelper-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(++counter);
}

UniqueHandle tryOpenClient(const std::wstring& pipeName) {
    UniqueHandle client = adoptHandle(CreateFileW(pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                  OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
    if (!client) {
        return client;
    }
    // A client handle starts in byte read mode, where one read could return part of a message or
    // several joined together.
    DWORD mode = PIPE_READMODE_MESSAGE;
    if (!SetNamedPipeHandleState(client.get(), &mode, nullptr, nullptr)) {
        return UniqueHandle();
    }
    return client;
}

UniqueHandle openClient(const std::wstring& pipeName, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        UniqueHandle client = tryOpenClient(pipeName);
        const DWORD error = GetLastError();
        // Only a missing name or a busy pipe is worth another attempt; other errors end the loop
        // at once. The deadline is checked after the attempt, so a `timeoutMs` of 0 still tries
        // once.
        if (client || GetTickCount64() >= deadline ||
            (error != ERROR_FILE_NOT_FOUND && error != ERROR_PIPE_BUSY)) {
            return client;
        }
        Sleep(5);
    }
}

bool waitUntilListening(const std::wstring& pipeName, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    // WaitNamedPipe fails at once while no instance of the name exists.
    while (!WaitNamedPipeW(pipeName.c_str(), 100)) {
        if (GetTickCount64() >= deadline) {
            return false;
        }
        // Without this pause the loop would spin while the name is missing.
        Sleep(5);
    }
    return true;
}

ClientIo writeMessage(HANDLE client, const void* data, DWORD sizeBytes) {
    // The event and `overlapped` must outlive the operation, which holds because finishIo returns
    // only once it is over.
    const UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    DWORD written = 0;
    const BOOL done = WriteFile(client, data, sizeBytes, nullptr, &overlapped);
    ClientIo io;
    io.error = finishIo(client, overlapped, done, written, 5000);
    if (io.error == ERROR_SUCCESS && written != sizeBytes) {
        io.error = ERROR_WRITE_FAULT;
    }
    return io;
}

ClientIo writeMessage(HANDLE client, std::wstring_view text) {
    return writeMessage(client, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)));
}

ClientIo readMessage(HANDLE client, DWORD timeoutMs) {
    const UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    // Larger than any reply the server may send, so a reply never arrives cut.
    std::vector<char> buffer(3 * 8192);
    DWORD count = 0;
    const BOOL done = ReadFile(client, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr, &overlapped);
    ClientIo io;
    io.error = finishIo(client, overlapped, done, count, timeoutMs);
    if (io.error == ERROR_SUCCESS) {
        // Cut to the bytes that arrived, so an empty message gives an empty vector with error 0.
        buffer.resize(count);
        io.bytes = std::move(buffer);
    }
    return io;
}

std::wstring asText(const std::vector<char>& bytes) {
    // The division rounds down: 5 bytes give two units, and the last byte is dropped.
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
    return text;
}

std::wstring roundTrip(HANDLE client, std::wstring_view text) {
    ClientIo io = writeMessage(client, text);
    if (io.error == ERROR_SUCCESS) {
        io = readMessage(client);
    }
    // One check covers both steps, since `io` still holds the write's error when the read was
    // skipped.
    if (io.error != ERROR_SUCCESS) {
        return L"<error " + std::to_wstring(io.error) + L">";
    }
    return asText(io.bytes);
}

bool isDisconnect(DWORD error) {
    return error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED;
}

}  // namespace hookhelper

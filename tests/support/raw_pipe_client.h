#pragma once
// A raw pipe client for the tests: what a well-behaved client never does
// (bytes of any kind, half messages, leaving early) on real pipes, overlapped,
// in message read mode, and every call bounded in time, so that a server fault
// fails a test instead of hanging it. Tests that need a well-behaved client
// use the application's client (hookhelper/client.h).

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_handle.h"

namespace hookhelper {

// A pipe name no other test and no other test process uses.
[[nodiscard]] std::wstring uniquePipeName();

// Outcome of one client read or write: `error` is 0 on success, the system
// error otherwise, WAIT_TIMEOUT when the operation did not end in time.
struct ClientIo {
    DWORD error = 0;
    std::vector<char> bytes;  // the message read
};

// Connects to `pipeName` in message read mode, retrying while the pipe does
// not exist yet or is busy, for up to `timeoutMs`. Null when it never succeeded.
[[nodiscard]] UniqueHandle openClient(const std::wstring& pipeName, DWORD timeoutMs = 5000);

// Waits, without connecting, until an instance of `pipeName` listens.
[[nodiscard]] bool waitUntilListening(const std::wstring& pipeName, DWORD timeoutMs = 5000);

// One attempt to connect; null with the last error set when it fails.
[[nodiscard]] UniqueHandle tryOpenClient(const std::wstring& pipeName);

[[nodiscard]] ClientIo writeMessage(HANDLE client, const void* data, DWORD sizeBytes);
[[nodiscard]] ClientIo writeMessage(HANDLE client, std::wstring_view text);
[[nodiscard]] ClientIo readMessage(HANDLE client, DWORD timeoutMs = 5000);

// Writes `text` as one message and reads one reply message; the reply as
// text, or "<error N>" when either step failed.
[[nodiscard]] std::wstring roundTrip(HANDLE client, std::wstring_view text);

[[nodiscard]] std::wstring asText(const std::vector<char>& bytes);

// True when the server ended the connection: a read fails with broken pipe
// or not connected.
[[nodiscard]] bool isDisconnect(DWORD error);

}  // namespace hookhelper

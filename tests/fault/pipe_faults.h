#pragma once
// The pipe functions' replacements, which make their failures as the system
// would: a client that really left or really came before the connect, an
// operation reported pending that was done or never sent, a wait ended by the
// test's signal. They trace the pipe handle as the call's argument, and
// CloseHandle is traced for the pipes made on the thread under test, so that
// a test can read in what order a pipe was torn down.

#include <windows.h>

namespace hookhelper::interception {

HANDLE WINAPI createNamedPipe(LPCWSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances, DWORD outBytes,
                              DWORD inBytes, DWORD timeoutMs, LPSECURITY_ATTRIBUTES attributes);
BOOL WINAPI connectNamedPipe(HANDLE pipe, LPOVERLAPPED overlapped);
BOOL WINAPI readFile(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD moved, LPOVERLAPPED overlapped);
BOOL WINAPI writeFile(HANDLE file, LPCVOID buffer, DWORD bytes, LPDWORD moved, LPOVERLAPPED overlapped);
BOOL WINAPI closeHandle(HANDLE handle);

// The wait with the serving-end signal (endServingOnSignal) behind its
// handles: the signal makes it fail as a pipe failure would; every other
// result is the wait's own.
using MessageWait = DWORD(WINAPI*)(DWORD, const HANDLE*, DWORD, DWORD, DWORD);
[[nodiscard]] DWORD waitOrEndServing(MessageWait wait, DWORD count, const HANDLE* handles, DWORD timeoutMs,
                                     DWORD wakeMask, DWORD flags);

}  // namespace hookhelper::interception

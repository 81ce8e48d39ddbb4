#pragma once
// Text output of the tools: UTF-16 to a console, UTF-8 to a file or a pipe, so
// that window titles in any script come out whole wherever output goes.

#include <string>
#include <string_view>

#include <windows.h>

namespace hookhelper {

// Writes `text` to standard output.
void writeOut(std::wstring_view text);
// Writes `text` to standard error.
void writeError(std::wstring_view text);

// UTF-8 text (as writeOut gives it to a pipe) back as UTF-16.
[[nodiscard]] std::wstring fromUtf8(std::string_view text);

// An ASCII text as a wide string (messages of the pipe client).
[[nodiscard]] std::wstring asWideString(std::string_view ascii);

// The executable's file name of process `processId` from a process snapshot
// (no handle to the process needed), or "?" when it is not there.
[[nodiscard]] std::wstring processName(DWORD processId);

}  // namespace hookhelper

#pragma once
// Starting child processes: the demo its application and the helper, the tests the query tool.

#include <windows.h>

#include <string>
#include <vector>

#include "platform/unique_handle.h"

// The folder of the running program, without a trailing backslash.
[[nodiscard]] std::wstring programFolder();

// Starts `program` with `arguments` and the standard handles of `startup`
// (inherited when STARTF_USESTDHANDLES is set) and CreateProcessW's
// `creationFlags`. Returns the process handle, null on failure; `processId`
// receives its id.
[[nodiscard]] UniqueHandle startProcess(const std::wstring& program, const std::vector<std::wstring>& arguments,
                                        STARTUPINFOW& startup, DWORD& processId, DWORD creationFlags = 0);

#pragma once
// A pipe name that another server holds already, as a test makes that scene,
// and the answer the system gives a server that wants the name for itself.

#include <windows.h>

#include <string>

#include "platform/unique_handle.h"

namespace hookhelper {

// One message-mode instance of `pipeName`, at most one allowed, as a second
// server of the name would hold it. Null with the last error set on failure.
[[nodiscard]] UniqueHandle occupyPipeName(const std::wstring& pipeName);

// What CreateNamedPipeW answers here for a first instance
// (FILE_FLAG_FIRST_PIPE_INSTANCE) of `pipeName` while occupyPipeName holds
// it: the code that a server asking the same must report. ERROR_SUCCESS when
// the create succeeded.
[[nodiscard]] DWORD refusalOfAServedName(const std::wstring& pipeName);

// Whether `error` is one of the two answers this scene may get:
// - ERROR_ACCESS_DENIED (5): CreateNamedPipe's documented answer to a
//   FILE_FLAG_FIRST_PIPE_INSTANCE create of a name that exists; Windows gives it.
// - ERROR_PIPE_BUSY (231): every instance the name allows is in use; Wine
//   gives it, as it accepts FILE_FLAG_FIRST_PIPE_INSTANCE but ignores it.
[[nodiscard]] bool isServedNameRefusal(DWORD error);

}  // namespace hookhelper

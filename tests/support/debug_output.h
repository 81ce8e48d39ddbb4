#pragma once
// Listens to debugger output (OutputDebugString) the way a debug viewer does:
// the shared DBWIN_BUFFER section with its two events.

#include <windows.h>

#include <string>

#include "platform/unique_handle.h"

namespace hookhelper {

class DebugOutputListener {
public:
    DebugOutputListener();
    [[nodiscard]] bool listening() const noexcept { return static_cast<bool>(buffer_); }

    // The next text that `processId` writes within `timeoutMs`; empty when none.
    [[nodiscard]] std::string next(DWORD processId, DWORD timeoutMs);

private:
    UniqueHandle bufferReady_;
    UniqueHandle dataReady_;
    UniqueHandle buffer_;
    const char* view_ = nullptr;
};

}  // namespace hookhelper

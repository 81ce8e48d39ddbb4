/*
 * Receives debug output through the shared section and its two events, which the constructor
 * creates or opens by name. next() hands the buffer to writers, waits for data and skips texts
 * from other processes until one matches or the time is up.
 */
#include "tests/support/debug_output.h"

#include <chrono>
#include <cstring>

namespace hookhelper {

DebugOutputListener::DebugOutputListener() {
    bufferReady_.reset(CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY"));
    dataReady_.reset(CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY"));
    HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, L"DBWIN_BUFFER");
    if (!bufferReady_ || !dataReady_ || !section) return;
    buffer_.reset(section);
    view_ = static_cast<const char*>(MapViewOfFile(section, FILE_MAP_READ, 0, 0, 4096));
    // listening() tests buffer_, so a failed mapping has to clear it.
    if (!view_) buffer_.reset();
}

std::string DebugOutputListener::next(DWORD processId, DWORD timeoutMs) {
    if (!view_) return {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        SetEvent(bufferReady_.get());
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        if (WaitForSingleObject(dataReady_.get(), static_cast<DWORD>(left.count())) != WAIT_OBJECT_0) return {};
        DWORD writer = 0;
        std::memcpy(&writer, view_, sizeof writer);
        // The section holds the writer's process id in four bytes, then the text; strnlen stops at
        // 4096 - 4 = 4092 bytes if no NUL comes first.
        std::string text(view_ + sizeof writer, strnlen(view_ + sizeof writer, 4096 - sizeof writer));
        if (writer == processId) return text;
    }
}

}  // namespace hookhelper

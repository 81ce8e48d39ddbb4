#include "app/serving_thread.h"

#include <windows.h>

#include <exception>
#include <optional>

#include "platform/message_pump.h"
#include "platform/thread_dpi_awareness.h"
#include "platform/unique_handle.h"
#include "platform/win32_error.h"

namespace hookhelper {
namespace {

// What the two threads share. The hook thread makes it before the serving
// thread starts and reads `failure` only after that thread has ended; the
// serving thread writes `failure` last. Thread start and end order the two
// (CreateThread, and the wait on the thread's handle), so nothing is locked.
struct Serving {
    PipeServer& server;
    std::exception_ptr failure{};  // what run raised, if anything
};

DWORD WINAPI serve(void* parameter) noexcept {
    auto& serving = *static_cast<Serving*>(parameter);
    // Sizes as a DPI-unaware process sees them, whatever the hook library
    // makes of the hook thread: this thread is the only one that searches.
    const ThreadDpiAwarenessScope unaware(DPI_AWARENESS_CONTEXT_UNAWARE);
    try {
        serving.server.run();
    } catch (...) {
        // Handed to the hook thread as it is, to be raised there again: no
        // copy, no allocation, whatever it is.
        serving.failure = std::current_exception();
    }
    return 0;
}

// Dispatches the calling thread's messages until `thread` has ended. A WM_QUIT
// is taken like any other message: nothing here ends on it. Returns the
// error of a failed wait, after waiting for `thread` without the messages.
std::optional<DWORD> takeMessagesUntilEnded(HANDLE thread) noexcept {
    for (;;) {
        const DWORD result = MsgWaitForMultipleObjectsEx(1, &thread, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (result == WAIT_OBJECT_0) return std::nullopt;
        if (result != WAIT_OBJECT_0 + 1) {
            const DWORD error = GetLastError();
            // The server and the hooks must outlive serving, whatever the hook thread can do.
            WaitForSingleObject(thread, INFINITE);
            return error;
        }
        dispatchQueuedMessages();
    }
}

}  // namespace

void serveOnThreadOfItsOwn(PipeServer& server) {
    Serving serving{server};
    const UniqueHandle thread(CreateThread(nullptr, 0, serve, &serving, 0, nullptr));
    if (!thread) throw win32CallFailed(L"CreateThread", GetLastError());
    const std::optional<DWORD> waitError = takeMessagesUntilEnded(thread.get());
    if (serving.failure) std::rethrow_exception(serving.failure);
    if (waitError) throw win32CallFailed(L"MsgWaitForMultipleObjectsEx", *waitError);
}

}  // namespace hookhelper

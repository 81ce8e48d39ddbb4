#include "request/hook_helper_pipe_server.h"

#include <tlhelp32.h>

#include <cstdint>
#include <new>
#include <utility>

#include "platform/thread_dpi_awareness.h"
#include "platform/unique_handle.h"
#include "request/hook_thread_pump.h"
#include "request/request_text.h"
#include "search/closest_window.h"

namespace {

HWND findWindowOfRequest(const ClosestWinRequest& request) {
    // A process-id token without a digit names no process: no search at all.
    if (!request.processId) return nullptr;
    // Threads only: the search reads nothing else. The heap and module lists
    // would need read access to the process (refused for a protected one), can
    // fail for a while as it loads or unloads libraries, just when new windows
    // appear, and cost several times as much.
    UniqueHandle snapshot = adoptHandle(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, *request.processId));
    if (!snapshot) return nullptr;
    // Sizes as a DPI-unaware process sees them, whatever the hook library made
    // of this thread's awareness; the earlier one for anything else it runs.
    const hookhelper::ThreadDpiAwarenessScope unaware(DPI_AWARENESS_CONTEXT_UNAWARE);
    // This thread installed the hooks: it keeps answering them while it searches.
    hookhelper::HookThreadPump pump(unaware.earlier());
    return findClosestWindow(*request.processId, request.searchSpecification, std::move(snapshot),
                             [&pump] { pump.betweenWindows(); });
}

}  // namespace

void HookHelperPipeServer::answerRequest(PipeInstance& instance) {
    const auto* request = reinterpret_cast<const char16_t*>(instance.request);
    const ClosestWinRequest parsed = readClosestWinRequest(requestText(request, instance.bytesRead, bufferSize));
    // bytesToWrite is 0 only before an instance's first reply: every reply
    // holds at least one character and its NUL.
    if (!parsed.recognised && instance.bytesToWrite != 0) return;

    HWND window = nullptr;
    if (parsed.recognised) {
        try {
            window = findWindowOfRequest(parsed);
        } catch (const std::bad_alloc&) {
            // A search without memory finds nothing; the reply below needs
            // none, and the server goes on with the next request.
            window = nullptr;
        }
    }
    const int32_t value = replyValueOfHandle(reinterpret_cast<uintptr_t>(window));
    auto* reply = reinterpret_cast<char16_t*>(instance.reply);
    instance.bytesToWrite = static_cast<DWORD>(writeReply(value, reply, bufferSize));
}

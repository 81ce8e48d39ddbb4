#include "request/hook_helper_pipe_server.h"

#include <cstdint>
#include <new>
#include <utility>

#include "platform/unique_handle.h"
#include "request/request_text.h"
#include "search/closest_window.h"

namespace hookhelper {
namespace {

HWND findWindowOfRequest(const ClosestWinRequest& request) {
    // A process-id token without a digit names no process: no search at all.
    if (!request.processId) return nullptr;
    return findClosestWindow(*request.processId, request.searchSpecification);
}

// The window the request names, or null. A search without memory finds
// nothing; the reply needs none, and the server goes on with the next request.
HWND answerWindow(const ClosestWinRequest& request) {
    try {
        return findWindowOfRequest(request);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

std::size_t HookHelperPipeServer::answerRequest(std::span<const std::byte> request, std::span<std::byte> reply,
                                                std::size_t previousReplyBytes) {
    // The pipe's buffers are byte arrays from operator new, aligned for any
    // type: the request and the reply are UTF-16 text in them.
    const auto* text = reinterpret_cast<const char16_t*>(request.data());
    const size_t capacityUnits = request.size() / sizeof(char16_t);
    const ClosestWinRequest parsed = readClosestWinRequest(requestText(text, request.size(), capacityUnits));
    // Every reply holds at least one character and its NUL, so a size of 0
    // means no reply yet: the first unrecognised request is answered "0".
    if (!parsed.recognised && previousReplyBytes != 0) return previousReplyBytes;

    const HWND window = parsed.recognised ? answerWindow(parsed) : nullptr;
    const int32_t value = replyValueOfHandle(reinterpret_cast<uintptr_t>(window));
    return writeReply(value, reinterpret_cast<char16_t*>(reply.data()), reply.size() / sizeof(char16_t));
}

}  // namespace hookhelper

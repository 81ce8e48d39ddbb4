#pragma once
// The helper's pipe server: answers "GetClosestWin" requests with the handle of
// the window that fits the request's search specification best.

#include <windows.h>

#include "pipe/pipe_server.h"

namespace hookhelper {

class HookHelperPipeServer : public PipeServer {
public:
    using PipeServer::PipeServer;

    // Reads the request text (UTF-16 code units up to the first NUL) and
    // writes the reply, the decimal window handle and its NUL, into `reply`.
    // A request that is not "GetClosestWin" gets the previous reply again
    // (`reply` still holds it); on an instance that has never replied, that
    // is "0". A search that runs out of memory (std::bad_alloc) is answered
    // "0" too: nothing is raised to the server loop. The sizes compared are
    // those the calling thread sees: the helper serves on a DPI-unaware thread.
    [[nodiscard]] std::size_t answerRequest(std::span<const std::byte> request, std::span<std::byte> reply,
                                            std::size_t previousReplyBytes) override;
};

}  // namespace hookhelper

#pragma once
// The helper's pipe server: answers "GetClosestWin" requests with the handle of
// the window that fits the request's search specification best.

#include <windows.h>

#include "pipe/pipe_server.h"

class HookHelperPipeServer : public PipeServer {
public:
    using PipeServer::PipeServer;

    // Reads the request in `instance.request` and writes the reply text and its
    // size in bytes to `instance.reply` and `instance.bytesToWrite`. A request
    // that is not "GetClosestWin" leaves both as they are, so the previous reply
    // is sent again; on an instance that has never replied, that is "0". A
    // search that runs out of memory (std::bad_alloc) is answered "0" too:
    // nothing is raised to the server loop. During a long search the calling
    // thread's messages are dispatched every few milliseconds (HookThreadPump);
    // nothing else is served meanwhile.
    void answerRequest(PipeInstance& instance) override;
};

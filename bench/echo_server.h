#pragma once
// The pipe server with a trivial answer: the reply is the request. What a
// round trip through the server costs when answering costs nothing.
#include <cstring>

#include "pipe/pipe_server.h"

namespace hookhelper::bench {

class EchoServer final : public PipeServer {
public:
    using PipeServer::PipeServer;
    void answerRequest(PipeInstance& instance) override {
        std::memcpy(instance.reply, instance.request, instance.bytesRead);
        instance.bytesToWrite = instance.bytesRead;
    }
};

}  // namespace hookhelper::bench

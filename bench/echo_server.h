#pragma once
// The pipe server with a trivial answer: the reply is the request. What a
// round trip through the server costs when answering costs nothing.
#include <cstddef>
#include <cstring>
#include <span>

#include "pipe/pipe_server.h"

namespace hookhelper::bench {

class EchoServer final : public PipeServer {
public:
    using PipeServer::PipeServer;
    std::size_t answerRequest(std::span<const std::byte> request, std::span<std::byte> reply,
                              std::size_t) override {
        std::memcpy(reply.data(), request.data(), request.size());
        return request.size();
    }
};

}  // namespace hookhelper::bench

#pragma once
// The pipe server with a trivial answer: the reply is the request. What a
// round trip through the server costs when answering costs nothing.
#include <cstddef>
#include <cstring>
#include <span>

#include "pipe/pipe_server.h"

class EchoServer final : public hookhelper::PipeServer {
public:
    using PipeServer::PipeServer;
    std::size_t answerRequest(std::span<const std::byte> request, std::span<std::byte> reply,
                              std::size_t) override {
        std::memcpy(reply.data(), request.data(), request.size());
        return request.size();
    }
};

#include "served_pipe.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/support/raw_pipe_client.h"

namespace hookhelper {

std::wstring Exchange::requestText() const {
    std::wstring units(request.size() / sizeof(wchar_t), L'\0');
    std::memcpy(units.data(), request.data(), units.size() * sizeof(wchar_t));
    return units;
}

std::size_t Exchange::setReply(std::wstring_view text) const {
    const std::size_t bytes = text.size() * sizeof(wchar_t);
    std::memcpy(reply.data(), text.data(), std::min(bytes, reply.size()));
    return bytes;
}

TestServer::TestServer(const wchar_t* name, DWORD bufferUnits, HANDLE stop) : PipeServer(name, bufferUnits, stop) {}

std::size_t TestServer::answerRequest(std::span<const std::byte> request, std::span<std::byte> reply,
                                      std::size_t previousReplyBytes) {
    ++answered;
    return answer(Exchange{request, reply, previousReplyBytes});
}

std::size_t TestServer::answerSizeAndStart(const Exchange& exchange) {
    const std::wstring request = exchange.requestText().substr(0, 4);
    return exchange.setReply(std::to_wstring(exchange.request.size()) + L":" + std::wstring(request));
}

namespace {

HANDLE chooseStopHandle(StopBy stopBy, HANDLE stopEvent) {
    switch (stopBy) {
    case StopBy::Event:
        return stopEvent;
    case StopBy::BadHandle:
        // Far above the handles a test process opens, and no pseudo-handle.
        return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x3FFFFFFC));
    default:
        return nullptr;
    }
}

}  // namespace

ServedPipe::ServedPipe(DWORD bufferSize, StopBy stopBy)
    : name(uniquePipeName()),
      stopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      server(name.c_str(), bufferSize, chooseStopHandle(stopBy, stopEvent.get())),
      finished(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

ServedPipe::~ServedPipe() {
    if (thread.joinable()) {
        stop();
    }
}

void ServedPipe::start() {
    thread = std::thread([this] {
        try {
            server.run();
        } catch (const PipeException& failure) {
            outcome = failure.message;
            failure_ = failure;
        } catch (const AnswerFailure&) {
            outcome = L"<answer failure>";
        } catch (...) {
            outcome = L"<unknown exception>";
        }
        SetEvent(finished.get());
    });
}

RunOutcome ServedPipe::stop() {
    SetEvent(stopEvent.get());
    return waitForEnd();
}

RunOutcome ServedPipe::waitForEnd() {
    if (WaitForSingleObject(finished.get(), 10000) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "FATAL: PipeServer::run did not end within 10 s\n");
        std::fflush(stderr);
        std::_Exit(3);
    }
    thread.join();
    return outcome;
}

}  // namespace hookhelper

#include "served_pipe.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/support/raw_pipe_client.h"

TestServer::TestServer(const wchar_t* name, DWORD bufferUnits, DWORD count, HANDLE stop)
    : PipeServer(name, bufferUnits, count, stop) {}

void TestServer::answerRequest(PipeInstance& instance) {
    ++answered;
    answer(*this, instance);
}

void TestServer::setReply(PipeInstance& instance, std::wstring_view text) {
    std::copy(text.begin(), text.end(), instance.reply);
    instance.bytesToWrite = static_cast<DWORD>(text.size() * sizeof(wchar_t));
}

void TestServer::answerSizeAndStart(TestServer&, PipeInstance& instance) {
    const std::wstring_view request(instance.request, std::min<DWORD>(instance.bytesRead / 2, 4));
    setReply(instance, std::to_wstring(instance.bytesRead) + L":" + std::wstring(request));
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

ServedPipe::ServedPipe(DWORD bufferSize, DWORD instanceCount, StopBy stopBy)
    : name(uniquePipeName()),
      stopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      server(name.c_str(), bufferSize, instanceCount, chooseStopHandle(stopBy, stopEvent.get())),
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

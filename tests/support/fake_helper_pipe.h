#pragma once
// A pipe server on the tests' pipe name that the test drives by hand:
// one instance, created like the helper's, that takes one client and then
// answers, refuses to answer, or just holds on.

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/unique_handle.h"

namespace hookhelper {

class FakeHelperPipe {
public:
    // Creates the one instance of the tests' pipe name and listens.
    FakeHelperPipe();
    FakeHelperPipe(const FakeHelperPipe&) = delete;
    FakeHelperPipe& operator=(const FakeHelperPipe&) = delete;
    ~FakeHelperPipe();

    // Whether a client has connected by now.
    [[nodiscard]] bool clientConnected();

    // Waits for a client and its request message: the message's code units,
    // NUL included; empty when none came within `timeoutMs`.
    [[nodiscard]] std::u16string receive(DWORD timeoutMs = 20000);

    // Sends `message` as the one reply message (the test adds any NUL itself).
    void reply(std::u16string_view message);

    // Drops the client without a reply.
    void disconnect();

    // Drops the client and listens for the next one, as the helper does.
    void listenAgain();

private:
    void listen();
    [[nodiscard]] bool complete(DWORD timeoutMs, DWORD& bytes);

    UniqueHandle pipe_;
    UniqueHandle event_;
    OVERLAPPED overlapped_{};
    bool pending_ = false;
};

}  // namespace hookhelper

// A pipe instance torn down with an operation pending must cancel it and wait
// until the system has finished with it before the pipe handle is closed:
// closed first, the system may still complete the operation into the
// instance's OVERLAPPED block after the instance has freed it. Every other
// test passes either way (the block is rarely reused in time), so the order
// is read from the life's trace of the calls on each pipe handle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fault/fault_expectations.h"
#include "tests/fault/faulted_life.h"

namespace hookhelper {

namespace {

struct Teardown {
    std::string name;
    std::vector<Fault> faults;
    bool clientStays = false;  // a client asks and stays: its instance waits in a read
};

// Every other instance waits in a connect when it is torn down; the stop
// closes such an instance without a disconnect. A failed disconnect needs a
// client to disconnect: the staying one's.
const Teardown teardowns[] = {
    {"the stop, a client staying", {}, true},
    {"the stop, no client", {}},
    {"a failed wait unwinds the server", {{waitFunction, 1, ERROR_INVALID_HANDLE, FaultKind::Fail}}},
    {"a failed disconnect at the stop unwinds the server",
     {{"DisconnectNamedPipe", 1, ERROR_INVALID_HANDLE, FaultKind::Fail}}, true},
};

bool startsIo(const std::string& function) {
    return function == "ConnectNamedPipe" || function == "ReadFile" || function == "WriteFile";
}

// The calls made on `pipe` after the last operation started on it (the one
// still pending), DisconnectNamedPipe left out: it ends the operation only on
// the way, the wait must still come after it.
std::vector<std::string> callsAfterLastStart(const std::vector<TracedCall>& trace, std::uintptr_t pipe) {
    std::vector<std::string> calls;
    for (const TracedCall& call : trace) {
        if (call.argument != pipe || call.function == "CreateNamedPipeW") continue;
        if (startsIo(call.function)) {
            calls.clear();
        } else if (call.function != "DisconnectNamedPipe") {
            calls.push_back(call.function);
        }
    }
    return calls;
}

TEST(PipeTeardown, CancelsAndWaitsOutPendingIoBeforeClosingThePipe) {
    const std::vector<std::string> cancelWaitClose{"CancelIoEx", "GetOverlappedResult", "CloseHandle"};
    for (const Teardown& teardown : teardowns) {
        SCOPED_TRACE(teardown.name);
        UniqueHandle client;
        std::wstring reply;
        const LifeReport life = liveFaultedLife(teardown.faults, [&] {
            if (teardown.clientStays) reply = askAndStay(windowRequest(GetCurrentProcessId()), client);
        });
        client.reset();
        ASSERT_TRUE(life.reported) << "ended from outside";
        EXPECT_EQ(life.injected, teardown.faults.size()) << "a fault's call never came";
        if (teardown.clientStays) EXPECT_EQ(reply, L"0") << "the staying client was not answered";
        unsigned pipes = 0;
        for (const TracedCall& created : life.trace) {
            if (created.function != "CreateNamedPipeW") continue;
            ++pipes;
            SCOPED_TRACE("pipe " + std::to_string(pipes));
            EXPECT_EQ(callsAfterLastStart(life.trace, created.argument), cancelWaitClose);
        }
        EXPECT_NE(pipes, 0u) << "no pipe was made";
    }
}

}  // namespace

}  // namespace hookhelper

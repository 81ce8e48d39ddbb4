// A helper life with five clients (one that asks, one whose message is too
// long, one that leaves at once, two more that ask), each of its intercepted
// calls and each of its allocations failed in turn, each fault in a life of
// its own. The faults are placed by their position in the life: every call
// the unfaulted life makes is failed, the stop's included. Where a fault fell
// is read from the life's own trace of calls: whose connection it served,
// whether that client had its reply yet, or the stop. The one outcome each
// must have is the one docs/protocol.md and docs/design.md give:
// - a client's failure (its read or write fails, or it left before the
//   connect) drops that client, unanswered unless its reply was written
//   already, and serving goes on: every later client is answered;
// - a failure of the server's own (the event, the pipe, a connect, a
//   disconnect, the wait) ends serving with the message naming the call; the
//   client connected at that moment is dropped, no later client gets a
//   reply, UnsetHook still runs and the exit code is 0;
// - a failure in the stop's clean-up after its disconnect changes nothing;
// - a request that runs out of memory is answered "0" and serving goes on.
#include <windows.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fault/fault_expectations.h"
#include "tests/fault/fault_injection.h"
#include "tests/fault/faulted_life.h"
#include "tests/fault/life_expectation.h"
#include "tests/fault/sweep_tally.h"

namespace hookhelper {

namespace {

constexpr ClientKind lifeClients[] = {ClientKind::Ask, ClientKind::Oversized, ClientKind::Leave, ClientKind::Ask,
                                      ClientKind::Ask};

// The error each function fails with: the one a client or the system is most
// likely to cause there.
const std::vector<SweptFunction>& lifeFunctions() {
    static const std::vector<SweptFunction> functions{
        {"LoadLibraryExW", ERROR_MOD_NOT_FOUND},
        {"GetProcAddress", ERROR_PROC_NOT_FOUND},
        {"OpenProcess", ERROR_ACCESS_DENIED},
        {"OpenProcessToken", ERROR_ACCESS_DENIED, FaultKind::Fail, L"OpenProcessToken"},
        {"GetTokenInformation", ERROR_INSUFFICIENT_BUFFER, FaultKind::Fail, L"GetTokenInformation"},
        {"ConvertSidToStringSidW", ERROR_NOT_ENOUGH_MEMORY, FaultKind::Fail, L"ConvertSidToStringSid"},
        {"ConvertStringSecurityDescriptorToSecurityDescriptorW", ERROR_INVALID_ACL, FaultKind::Fail,
         L"ConvertStringSecurityDescriptorToSecurityDescriptor"},
        {"CreateEventW", ERROR_NOT_ENOUGH_MEMORY, FaultKind::Fail, L"CreateEvent"},
        {"CreateNamedPipeW", ERROR_PIPE_BUSY, FaultKind::Fail, L"CreateNamedPipe"},
        // A client that opened and closed the pipe before the connect.
        {"ConnectNamedPipe", ERROR_NO_DATA, FaultKind::Realistic},
        {"ReadFile", ERROR_BROKEN_PIPE},
        {"WriteFile", ERROR_NO_DATA},
        {"GetOverlappedResult", ERROR_BROKEN_PIPE},
        {"DisconnectNamedPipe", ERROR_INVALID_HANDLE, FaultKind::Fail, L"DisconnectNamedPipe"},
        // Its one failure with an operation outstanding: the operation ended meanwhile.
        {"CancelIoEx", ERROR_NOT_FOUND, FaultKind::Realistic},
        {waitFunction, ERROR_INVALID_HANDLE, FaultKind::Fail, L"WaitForMultipleObjects"},
    };
    return functions;
}

LifeReport liveWithClients(const std::vector<Fault>& faults, const std::wstring& request, Replies& replies) {
    replies.assign(std::size(lifeClients), notRun);
    return liveFaultedLife(faults, [&] {
        for (size_t index = 0; index < std::size(lifeClients); ++index) {
            replies[index] = runClient(lifeClients[index], request);
        }
    });
}

void showLife(const LifeReport& life, const Replies& replies) {
    std::fprintf(stderr, "%sexit code %lu%s\n", formatReport(life).c_str(), life.exitCode,
                 life.servedPastStop ? ", served past the stop" : "");
    for (const std::string& line : life.lines) std::fprintf(stderr, "output: %s\n", line.c_str());
    for (const std::string& line : life.hookRecord) std::fprintf(stderr, "hook record: %s\n", line.c_str());
    for (const std::wstring& reply : replies) std::fprintf(stderr, "client: '%s'\n", narrow(reply).c_str());
}

void checkLife(const std::string& name, const LifeExpectation& expected, const LifeReport& life,
               const Replies& replies, const std::wstring& best, SweepTally& tally) {
    const unsigned unexpectedBefore = tally.unexpected;
    tally.injected += life.injected;
    checkLifeAgainst(name, expected, life, replies, lifeClients, best, tally);
    if (tally.unexpected != unexpectedBefore) showLife(life, replies);
}

// Fails each of the `callsInBaseline` calls of `swept` in a life of its own.
void sweepFunction(const SweptFunction& swept, unsigned callsInBaseline, const std::wstring& request,
                   const std::wstring& best, SweepTally& tally) {
    // The entry point's OpenProcess is the first; the later ones belong to the search, swept per request.
    const unsigned calls = std::string(swept.function) == "OpenProcess" ? 1 : callsInBaseline;
    Replies replies;
    for (unsigned call = 1; call <= calls; ++call) {
        const LifeReport life = liveWithClients({{swept.function, call, swept.error, swept.kind}}, request, replies);
        const FaultPosition position = positionOfFault(life.trace);
        // A life may make a call fewer than the unfaulted one (an operation
        // done at once instead of pending): then nothing failed in it.
        const LifeExpectation expected = life.reported && !position.found
                                             ? LifeExpectation(std::size(lifeClients))
                                             : expectationOf(swept, call, callsInBaseline, position, std::size(lifeClients));
        checkLife(std::string(swept.function) + " call " + std::to_string(call) + ": ", expected, life, replies, best,
                  tally);
    }
}

}  // namespace

void sweepHelperLives(SweepTally& tally) {
    const WindowFarm farm(singleWindowScene());
    const std::wstring request = windowRequest(farm.processId());
    const std::wstring best = replyOf(farm.window("only"));

    Replies replies;
    const LifeReport baseline = liveWithClients({}, request, replies);
    ASSERT_TRUE(baseline.reported);
    checkLife("no fault: ", LifeExpectation(std::size(lifeClients)), baseline, replies, best, tally);

    for (const SweptFunction& swept : lifeFunctions()) {
        const auto counted = baseline.calls.find(swept.function);
        if (counted != baseline.calls.end()) sweepFunction(swept, counted->second, request, best, tally);
    }
    const unsigned allocations = baseline.calls.at(allocationFunction);
    for (unsigned allocation = 1; allocation <= allocations; ++allocation) {
        const LifeReport life = liveWithClients({{allocationFunction, allocation}}, request, replies);
        const FaultPosition position = positionOfFault(life.trace);
        const LifeExpectation expected = life.reported && !position.found
                                             ? LifeExpectation(std::size(lifeClients))
                                             : allocationExpectation(position, std::size(lifeClients));
        checkLife("allocation " + std::to_string(allocation) + ": ", expected, life, replies, best, tally);
    }
}

}  // namespace hookhelper

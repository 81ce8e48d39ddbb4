#include "tests/fault/life_expectation.h"

#include <algorithm>

#include "tests/fault/fault_expectations.h"

namespace hookhelper {

namespace {

bool isPipeOperation(const std::string& function) {
    return function == "ConnectNamedPipe" || function == "ReadFile" || function == "WriteFile" ||
           function == "DisconnectNamedPipe" || function == "CancelIoEx";
}

std::wstring failureMessage(const std::wstring& name, DWORD error) {
    return name + L" failed with " + std::to_wstring(error) + L".";
}

// The helper ends before it serves: no client runs.
LifeExpectation neverServes(size_t clients) {
    LifeExpectation expected(clients);
    std::fill(expected.fates.begin(), expected.fates.end(), Fate::NotRun);
    expected.debugOutput.clear();
    return expected;
}

// A client's failure: that client is dropped unless its reply was out already.
void dropClientAt(LifeExpectation& expected, const FaultPosition& position) {
    if (position.cycle >= 1 && position.cycle <= expected.fates.size() && !position.replied) {
        expected.fates[position.cycle - 1] = Fate::Dropped;
    }
}

// A failure of the server's own: serving ends, `debugOutput` on the debugger output.
LifeExpectation endServingAt(const FaultPosition& position, const std::vector<std::wstring>& debugOutput,
                             size_t clients) {
    if (position.cycle == 0) {
        LifeExpectation expected = neverServes(clients);
        expected.debugOutput = debugOutput;
        return expected;
    }
    LifeExpectation expected(clients);
    expected.debugOutput = debugOutput;
    for (size_t index = position.cycle - 1; index < clients; ++index) expected.fates[index] = Fate::NoReply;
    if (position.cycle <= clients && position.connected) {
        expected.fates[position.cycle - 1] = position.replied ? Fate::Normal : Fate::Dropped;
    }
    return expected;
}

LifeExpectation overlappedResultExpectation(const SweptFunction& swept, const FaultPosition& position,
                                            size_t clients) {
    // The outcome of a pending connect: "Error %d." ends serving.
    if (position.lastPipeCall == "ConnectNamedPipe") {
        return endServingAt(position, {L"Error " + std::to_wstring(swept.error) + L"."}, clients);
    }
    LifeExpectation expected(clients);
    // A read's or a write's: the client's failure. After the stop's disconnect
    // the wait for a cancelled operation, whose result nobody needs.
    if (position.lastPipeCall == "ReadFile" || position.lastPipeCall == "WriteFile") dropClientAt(expected, position);
    return expected;
}

bool fits(const std::wstring& reply, Fate fate, ClientKind kind, const std::wstring& best) {
    const std::wstring normal = kind == ClientKind::Ask ? best : kind == ClientKind::Oversized ? L"<dropped>" : L"";
    const std::wstring dropped = kind == ClientKind::Leave ? L"" : L"<dropped>";
    switch (fate) {
    case Fate::Normal:
        return reply == normal;
    case Fate::Zero:
        return reply == L"0";
    case Fate::Dropped:
        return reply == dropped;
    case Fate::NoReply:
        return reply == L"<not served>" || reply == dropped || reply == notRun;
    case Fate::NotRun:
        return reply == notRun;
    }
    return false;
}

const char* fateName(Fate fate) {
    constexpr const char* names[] = {"as without a fault", "\"0\"", "dropped", "no reply", "never run"};
    return names[static_cast<int>(fate)];
}

}  // namespace

LifeExpectation::LifeExpectation(size_t clients)
    : fates(clients, Fate::Normal), debugOutput(listeningStopMessages()) {}

std::wstring runClient(ClientKind kind, const std::wstring& request) {
    switch (kind) {
    case ClientKind::Ask:
        return ask(request);
    case ClientKind::Oversized:
        return sendOversized();
    case ClientKind::Leave:
        openAndLeave();
        break;
    }
    return L"";
}

FaultPosition positionOfFault(const std::vector<TracedCall>& trace) {
    FaultPosition position;
    for (const TracedCall& call : trace) {
        if (call.function == "ConnectNamedPipe") {
            ++position.cycle;
            position.connected = false;
            position.replied = false;
        }
        if (call.injected) {
            position.found = true;
            return position;
        }
        if (call.function == "GetProcAddress") position.hookLookedUp = true;
        if (call.function == "GetOverlappedResult" && position.lastPipeCall == "ConnectNamedPipe") {
            position.connected = true;
        } else if (call.function == "ReadFile") {
            position.connected = true;
        } else if (call.function == "WriteFile") {
            position.replied = true;
        }
        if (isPipeOperation(call.function)) position.lastPipeCall = call.function;
    }
    return position;
}

LifeExpectation expectationOf(const SweptFunction& swept, unsigned call, unsigned callsInBaseline,
                              const FaultPosition& position, size_t clients) {
    const std::string function = swept.function;
    if (function == "LoadLibraryExW") {
        // The one fatal error: the message box, exit code 1, nothing else.
        LifeExpectation expected = neverServes(clients);
        expected.exitCode = 1;
        expected.setsHook = expected.unsetsHook = false;
        expected.messageBoxes = 1;
        return expected;
    }
    LifeExpectation expected(clients);
    if (function == "GetProcAddress" && call == 1) {
        // No SetHook: exit code 0, silently, before any pipe.
        expected = neverServes(clients);
        expected.setsHook = expected.unsetsHook = false;
    } else if (function == "GetProcAddress" && call == callsInBaseline) {
        expected.unsetsHook = false;  // no UnsetHook: skipped
    } else if (function == "OpenProcess") {
        expected.servesPastStop = true;  // no stop handle: serving ends only by a pipe failure
    } else if (function == "GetOverlappedResult") {
        expected = overlappedResultExpectation(swept, position, clients);
    } else if (swept.messageName != nullptr) {
        expected = endServingAt(position, {failureMessage(swept.messageName, swept.error)}, clients);
    } else if (function == "ReadFile" || function == "WriteFile") {
        dropClientAt(expected, position);
    }
    return expected;
}

LifeExpectation allocationExpectation(const FaultPosition& position, size_t clients) {
    // Before the library is looked up: the helper ends as without SetHook.
    if (!position.hookLookedUp) {
        LifeExpectation expected = neverServes(clients);
        expected.setsHook = expected.unsetsHook = false;
        return expected;
    }
    // Between a request's read and its reply: the search ran out of memory,
    // the reply is "0" and serving goes on.
    const bool answering = position.connected && position.lastPipeCall == "ReadFile";
    if (answering && position.cycle <= clients) {
        LifeExpectation expected(clients);
        expected.fates[position.cycle - 1] = Fate::Zero;
        return expected;
    }
    // Anywhere else serving ends as after a pipe failure, without a message
    // (the message of a pipe failure that needed the memory is lost too).
    return endServingAt(position, {}, clients);
}

void checkLifeAgainst(const std::string& name, const LifeExpectation& expected, const LifeReport& life,
                      const Replies& replies, std::span<const ClientKind> kinds, const std::wstring& best,
                      SweepTally& tally) {
    // A life ended from outside or by ExitProcess prints no report.
    if (life.reported) {
        tally.check(life.injected == (positionOfFault(life.trace).found ? 1u : 0u),
                    name + std::to_string(life.injected) + " faults injected");
        tally.check(life.damagedGuards == 0, name + "a guard byte was overwritten");
        tally.check(keptNoHandle(life), name + "handles " + std::to_string(life.handlesBefore) + " -> " +
                                            std::to_string(life.handlesAfter));
    }
    tally.check(life.servedPastStop == expected.servesPastStop, name + "served past the stop: " +
                                                                    std::to_string(life.servedPastStop));
    tally.check(hasRecord(life, "SetHook") == expected.setsHook, name + "SetHook called: " +
                                                                     std::to_string(hasRecord(life, "SetHook")));
    tally.check(life.messageBoxes.size() == expected.messageBoxes, name + "message boxes: " +
                                                                      std::to_string(life.messageBoxes.size()));
    if (!expected.servesPastStop) {
        tally.check(life.exitCode == expected.exitCode, name + "exit code " + std::to_string(life.exitCode));
        tally.check(life.debugOutput == expected.debugOutput,
                    name + "debugger got '" + (life.debugOutput.empty() ? "" : narrow(life.debugOutput.front())) +
                        "', expected '" + (expected.debugOutput.empty() ? "" : narrow(expected.debugOutput.front())) +
                        "'");
        tally.check(hasRecord(life, "UnsetHook") == expected.unsetsHook,
                    name + "UnsetHook called: " + std::to_string(hasRecord(life, "UnsetHook")));
    }
    for (size_t index = 0; index < kinds.size() && index < replies.size(); ++index) {
        tally.check(fits(replies[index], expected.fates[index], kinds[index], best),
                    name + "client " + std::to_string(index + 1) + " got '" + narrow(replies[index]) +
                        "', expected " + fateName(expected.fates[index]));
    }
}

}  // namespace hookhelper

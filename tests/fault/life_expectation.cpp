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
    for (size_t index = position.cycle - 1; index < clients; ++index) expected.fates[index] = Fate::NotServed;
    if (position.cycle > clients) return expected;
    if (position.connected) {
        expected.fates[position.cycle - 1] = position.replied ? Fate::Normal : Fate::Dropped;
    } else if (position.clientInConnect) {
        expected.fates[position.cycle - 1] = Fate::Dropped;
    } else {
        // Serving ended while the instance listened for this client.
        expected.fates[position.cycle - 1] = Fate::LateForTheEnd;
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

// The one thing a client of `kind` gets in `fate`. A leaver never asks, so
// whether the server went on after it shows in the later clients.
std::wstring replyOfFate(Fate fate, ClientKind kind, const std::wstring& best) {
    const std::wstring dropped = kind == ClientKind::Leave ? L"<left>" : L"<dropped>";
    switch (fate) {
    case Fate::Normal:
        return kind == ClientKind::Ask ? best : dropped;
    case Fate::Zero:
        return L"0";
    case Fate::Dropped:
        return dropped;
    case Fate::NotServed:
    case Fate::LateForTheEnd:
        return L"<not served>";
    case Fate::NotRun:
        return notRun;
    }
    return L"<no such fate>";
}

// The pipe of a life that ended serving before any client got in may have
// lived too briefly for the test to see it; then no client ran at all.
std::vector<Fate> fatesSeen(const LifeExpectation& expected, const LifeReport& life) {
    std::vector<Fate> fates = expected.fates;
    const bool noneGotIn = std::all_of(fates.begin(), fates.end(),
                                       [](Fate fate) {
        return fate == Fate::NotServed || fate == Fate::LateForTheEnd || fate == Fate::NotRun;
    });
    if (!life.clientsRan && noneGotIn) std::fill(fates.begin(), fates.end(), Fate::NotRun);
    return fates;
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
        return openAndLeave();
    }
    return L"<no such client>";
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
            position.clientInConnect = !position.connected && position.lastPipeCall == "ConnectNamedPipe" &&
                                       call.function == "GetOverlappedResult";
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
        // No stop handle: serving ends only by a pipe failure, here the test's failed wait.
        expected.servesPastStop = true;
        expected.debugOutput = {L"WaitForMultipleObjects failed with 6."};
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
    tally.check(!life.stuck, name + "the life was stuck: not back within a minute, its processes were ended");
    tally.check(life.reported, name + "the life printed no report (ended from outside)");
    tally.check(life.injected == (positionOfFault(life.trace).found ? 1u : 0u),
                name + std::to_string(life.injected) + " faults injected");
    tally.check(life.damagedGuards == 0, name + "a guard byte was overwritten");
    tally.check(keptNoHandle(life), name + "handles " + std::to_string(life.handlesBefore) + " -> " +
                                        std::to_string(life.handlesAfter));
    tally.check(life.servedPastStop == expected.servesPastStop, name + "served past the stop: " +
                                                                    std::to_string(life.servedPastStop));
    tally.check(expected.setsHook ? hookedItself(life) : !hasRecord(life, "SetHook"),
                name + "SetHook with the helper's own id " +
                                                       std::to_string(life.processId) + " expected: " +
                                                       std::to_string(expected.setsHook));
    tally.check(life.messageBoxes.size() == expected.messageBoxes, name + "message boxes: " +
                                                                      std::to_string(life.messageBoxes.size()));
    tally.check(life.exitCode == expected.exitCode, name + "exit code " + std::to_string(life.exitCode));
    tally.check(life.debugOutput == expected.debugOutput,
                name + "debugger got '" + (life.debugOutput.empty() ? "" : narrow(life.debugOutput.front())) +
                    "', expected '" + (expected.debugOutput.empty() ? "" : narrow(expected.debugOutput.front())) + "'");
    tally.check(hasRecord(life, "UnsetHook") == expected.unsetsHook,
                name + "UnsetHook called: " + std::to_string(hasRecord(life, "UnsetHook")));
    const std::vector<Fate> fates = fatesSeen(expected, life);
    for (size_t index = 0; index < kinds.size() && index < replies.size(); ++index) {
        const std::wstring wanted = replyOfFate(fates[index], kinds[index], best);
        // The one race the platform leaves (see Fate::LateForTheEnd).
        const bool gotInLate = fates[index] == Fate::LateForTheEnd &&
                               replies[index] == replyOfFate(Fate::Dropped, kinds[index], best);
        tally.check(replies[index] == wanted || gotInLate, name + "client " + std::to_string(index + 1) + " got '" +
                                                  narrow(replies[index]) + "', expected '" + narrow(wanted) + "'");
    }
}

}  // namespace hookhelper

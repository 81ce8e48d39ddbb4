#pragma once
// The one outcome a helper life must have when one call or allocation fails
// at a given position in it, as docs/protocol.md and docs/design.md give it,
// and the check of a life against it.

#include <windows.h>

#include <span>
#include <string>
#include <vector>

#include "tests/fault/fault_injection.h"
#include "tests/fault/faulted_life.h"
#include "tests/fault/sweep_tally.h"

namespace hookhelper {

// What a client of a swept life does.
enum class ClientKind {
    Ask,        // asks for the window and reads the reply
    Oversized,  // sends a message longer than the request buffer
    Leave,      // opens the pipe and closes it again
};

// What each client got, as ask(), sendOversized() and openAndLeave() put it,
// or notRun when the life never served.
using Replies = std::vector<std::wstring>;
inline constexpr wchar_t notRun[] = L"<not run>";
[[nodiscard]] std::wstring runClient(ClientKind kind, const std::wstring& request);

// A function of a swept life and the error it fails with.
struct SweptFunction {
    const char* function;
    DWORD error;
    FaultKind kind = FaultKind::Fail;
    // The call's name in the message that ends serving when it fails, for the
    // server's own calls; null for the calls that fail on a client's behalf.
    const wchar_t* messageName = nullptr;
};

// Where in a life the faulted call came, read from the life's trace.
struct FaultPosition {
    bool found = false;        // the fault's call came at all
    bool hookLookedUp = false; // the hook library's SetHook was looked up before it
    unsigned cycle = 0;        // connects made up to it: the connection of client `cycle` (from 1)
    bool connected = false;    // that client's connect had completed
    bool replied = false;      // its reply had been written
    std::string lastPipeCall;  // the last connect, read, write, disconnect or cancel before it
    // A client had opened the instance, though the server had not taken it
    // yet: the fault was the outcome of its connect.
    bool clientInConnect = false;
};
[[nodiscard]] FaultPosition positionOfFault(const std::vector<TracedCall>& trace);

// What a client must get.
enum class Fate {
    Normal,   // as without a fault: the best window; an oversized message dropped; nothing for a leaver
    Zero,     // "0"
    Dropped,    // the connection ends without a reply (a leaver: it got in and left)
    NotServed,  // serving had ended when it came: no instance to open
    // Serving ended while the instance listened for this client: not served,
    // or, when it opened the instance before the instance was closed, dropped
    // (a listening instance takes a client until it is closed; under Wine even
    // after its connect was cancelled). Neither the helper nor the trace can
    // tell which: the one outcome left open by the platform.
    LateForTheEnd,
    NotRun,     // the helper never served, so the client never ran
};

struct LifeExpectation {
    explicit LifeExpectation(size_t clients);
    std::vector<Fate> fates;
    // The debugger output: the stop's (listeningStopMessages) unless serving ended otherwise.
    std::vector<std::wstring> debugOutput;
    DWORD exitCode = 0;
    bool setsHook = true;  // with the helper's own process id
    bool unsetsHook = true;
    // The watched process could not be opened: serving goes on past the stop
    // until the test ends it with a failed wait (endServingOnSignal).
    bool servesPastStop = false;
    size_t messageBoxes = 0;
};

// `callsInBaseline`: the function's calls in the unfaulted life.
[[nodiscard]] LifeExpectation expectationOf(const SweptFunction& swept, unsigned call, unsigned callsInBaseline,
                                            const FaultPosition& position, size_t clients);
[[nodiscard]] LifeExpectation allocationExpectation(const FaultPosition& position, size_t clients);

// Checks every fact of `life` and `replies` against `expected`, one tally check each.
void checkLifeAgainst(const std::string& name, const LifeExpectation& expected, const LifeReport& life,
                      const Replies& replies, std::span<const ClientKind> kinds, const std::wstring& best,
                      SweepTally& tally);

}  // namespace hookhelper

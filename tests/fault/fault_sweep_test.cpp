// Every intercepted call of a short run failed in turn, the 1st, then the
// 2nd, ... call of each function, and after each run the invariants checked:
// no crash, no handle left open, no guard byte touched, and either serving goes
// on and answers the next client right, or it ends with a PipeException that
// names the failed call and the hooks are still removed.
//
// Two runs are swept: a helper life with a few clients (a good one, one whose
// message is too long, one that leaves at once, and a last good one), each
// fault in a life of its own; and one request over a process with several
// windows, answered in this process, which also fails each of its allocations.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "request/hook_helper_pipe_server.h"
#include "tests/fault/fault_expectations.h"
#include "tests/fault/fault_injection.h"
#include "tests/fault/faulted_life.h"
#include "fixtures/standard_output_redirect.h"
#include "tests/support/handle_count.h"

namespace {

struct Tally {
    unsigned injected = 0;
    unsigned checked = 0;
    unsigned unexpected = 0;

    // Counts one outcome check; prints what went wrong.
    void check(bool holds, const std::string& what) {
        ++checked;
        if (holds) return;
        ++unexpected;
        // Standard error: standard output is silenced while a request is swept.
        std::fprintf(stderr, "unexpected: %s\n", what.c_str());
        ADD_FAILURE() << what;
    }
};

// The error each function fails with in the sweep: the one a client or the
// system is most likely to cause there.
struct SweptFunction {
    const char* function;
    DWORD error;
    FaultKind kind = FaultKind::Fail;
    const char* messageName = nullptr;  // the call's name in a PipeException, when it raises one
};

const std::vector<SweptFunction>& lifeFunctions() {
    static const std::vector<SweptFunction> functions{
        {"LoadLibraryExW", ERROR_MOD_NOT_FOUND},
        {"GetProcAddress", ERROR_PROC_NOT_FOUND},
        {"OpenProcess", ERROR_ACCESS_DENIED},
        {"OpenProcessToken", ERROR_ACCESS_DENIED, FaultKind::Fail, "OpenProcessToken"},
        {"GetTokenInformation", ERROR_INSUFFICIENT_BUFFER, FaultKind::Fail, "GetTokenInformation"},
        {"ConvertSidToStringSidW", ERROR_NOT_ENOUGH_MEMORY, FaultKind::Fail, "ConvertSidToStringSid"},
        {"ConvertStringSecurityDescriptorToSecurityDescriptorW", ERROR_INVALID_ACL, FaultKind::Fail,
         "ConvertStringSecurityDescriptorToSecurityDescriptor"},
        {"CreateEventW", ERROR_NOT_ENOUGH_MEMORY, FaultKind::Fail, "CreateEvent"},
        {"CreateNamedPipeW", ERROR_PIPE_BUSY, FaultKind::Fail, "CreateNamedPipe"},
        {"ConnectNamedPipe", ERROR_NO_DATA, FaultKind::Realistic, "ConnectNamedPipe"},
        {"SetEvent", ERROR_INVALID_HANDLE, FaultKind::Fail, "ConnectNamedPipe"},
        {"ReadFile", ERROR_BROKEN_PIPE, FaultKind::Fail, "ReadFile"},
        {"WriteFile", ERROR_NO_DATA, FaultKind::Fail, "WriteFile"},
        {"GetOverlappedResult", ERROR_BROKEN_PIPE, FaultKind::Fail, "Error"},
        {"DisconnectNamedPipe", ERROR_INVALID_HANDLE, FaultKind::Fail, "DisconnectNamedPipe"},
        // Its one failure with an operation outstanding: the operation ended meanwhile.
        {"CancelIoEx", ERROR_NOT_FOUND, FaultKind::Realistic},
        {waitFunction, ERROR_INVALID_HANDLE, FaultKind::Fail, waitFunction},
        {"PeekMessageW", ERROR_INVALID_HANDLE},
    };
    return functions;
}

// What one life's clients got.
struct Clients {
    std::wstring first;
    std::wstring oversized;
    std::wstring last;
    std::wstring next;   // two more clients: is the server still answering?
    std::wstring after;
};

// The swept calls are those of the four clients of a life without `next` and
// `after`. The number of calls varies a little from life to life (an
// operation done at once in one is pending in the next), so a fault may
// still fall on one of them, never on both.
LifeReport liveWithClients(const std::vector<Fault>& faults, const std::wstring& request, bool askNext,
                           Clients& clients) {
    clients = {};
    return liveFaultedLife(faults, [&] {
        clients.first = ask(request);
        clients.oversized = sendOversized();
        openAndLeave();
        clients.last = ask(request);
        if (askNext) {
            clients.next = ask(request, 3000);
            clients.after = ask(request, 3000);
        }
    });
}

bool startsWith(const std::wstring& text, const std::string& prefix) {
    return text.rfind(std::wstring(prefix.begin(), prefix.end()), 0) == 0;
}

void checkLifeOutcome(const SweptFunction& swept, unsigned call, unsigned callsInBaseline, const LifeReport& life,
                      const Clients& clients, const std::wstring& best, Tally& tally) {
    const std::string name = std::string(swept.function) + " call " + std::to_string(call) + ": ";
    const std::string function = swept.function;
    tally.injected += life.injected;

    // No crash: the process ended with a code of its own, or was still serving when ended from outside.
    tally.check(life.servedPastStop || life.exitCode == 0 || life.exitCode == 1,
                name + "exit code " + std::to_string(life.exitCode));
    if (life.reported) {
        tally.check(life.damagedGuards == 0, name + "a guard byte was overwritten");
        {
            tally.check(life.handlesAfter <= life.handlesBefore,
                        name + "handles " + std::to_string(life.handlesBefore) + " -> " +
                            std::to_string(life.handlesAfter));
        }
    }

    // The entry point's own documented ends.
    if (function == "LoadLibraryExW") {
        tally.check(life.exitCode == 1 && life.messageBoxes.size() == 1, name + "no message box and exit code 1");
        return;
    }
    if (function == "GetProcAddress" && call == 1) {
        tally.check(life.exitCode == 0 && !hasRecord(life, "SetHook") && clients.next.empty(),
                    name + "served without SetHook");
        return;
    }
    if (function == "OpenProcess" && call == 1) {
        tally.check(life.servedPastStop && clients.next == best, name + "did not serve on without a watched process");
        return;
    }
    const bool unhookLookupFailed = function == "GetProcAddress" && call == callsInBaseline;
    tally.check(hasRecord(life, "UnsetHook") != unhookLookupFailed, name + "hooks not removed as they should be");

    // Both answered, or one of them dropped by the fault itself and the other answered.
    const bool bothAnswered = clients.next == best && clients.after == best;
    const bool oneDropped = (clients.next == best && clients.after == L"<dropped>") ||
                            (clients.next == L"<dropped>" && clients.after == best);
    const bool servedOn = (bothAnswered || oneDropped) && endedByTheStop(life);
    const bool endedNamingTheCall = swept.messageName != nullptr && life.debugOutput.size() == 1 &&
                                    startsWith(life.debugOutput.front(), swept.messageName) && life.exitCode == 0;
    tally.check(servedOn || endedNamingTheCall,
                name + "next clients got '" + narrow(clients.next) + "', '" + narrow(clients.after) + "', debugger got '" +
                    (life.debugOutput.empty() ? std::string() : narrow(life.debugOutput.front())) + "'");
}

// Checks one life; when something was unexpected, shows all the life left behind.
void checkLife(const SweptFunction& swept, unsigned call, unsigned callsInBaseline, const LifeReport& life,
               const Clients& clients, const std::wstring& best, Tally& tally) {
    const unsigned unexpectedBefore = tally.unexpected;
    checkLifeOutcome(swept, call, callsInBaseline, life, clients, best, tally);
    if (tally.unexpected == unexpectedBefore) return;
    std::fprintf(stderr, "%sexit code %lu%s\n", formatReport(life).c_str(), life.exitCode,
                 life.servedPastStop ? ", served past the stop" : "");
    for (const std::string& line : life.lines) std::fprintf(stderr, "output: %s\n", line.c_str());
    for (const std::string& line : life.hookRecord) std::fprintf(stderr, "hook record: %s\n", line.c_str());
    std::fprintf(stderr, "clients: '%s' '%s' '%s' '%s' '%s'\n", narrow(clients.first).c_str(),
                 narrow(clients.oversized).c_str(), narrow(clients.last).c_str(), narrow(clients.next).c_str(),
                 narrow(clients.after).c_str());
}

// A HookHelperPipeServer whose first instance the test fills and answers
// directly; only answer() runs under fault injection, so that the test's own
// allocations are never failed.
class AnsweringServer final : public HookHelperPipeServer {
public:
    AnsweringServer() : HookHelperPipeServer(L"\\\\.\\pipe\\unused", 4096, 1, nullptr) {}

    void receive(const std::wstring& request) {
        PipeInstance& instance = instances[0];
        std::copy(request.c_str(), request.c_str() + request.size() + 1, instance.request);
        instance.bytesRead = static_cast<DWORD>((request.size() + 1) * sizeof(wchar_t));
    }
    void answer() { answerRequest(instances[0]); }
    [[nodiscard]] std::wstring reply() const {
        const PipeInstance& instance = instances[0];
        std::wstring text(instance.reply, instance.bytesToWrite / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0') text.pop_back();
        return text;
    }
    [[nodiscard]] std::wstring answerUnfaulted(const std::wstring& request) {
        receive(request);
        answer();
        return reply();
    }
};

int openNul() noexcept {
    int descriptor = -1;
    _sopen_s(&descriptor, "NUL", _O_WRONLY, _SH_DENYNO, 0);
    return descriptor;
}

// Keeps the diagnostic lines of the swept lookups off the test's output.
class QuietStandardOutput {
public:
    QuietStandardOutput() : nul_(openNul()), redirect_(nul_) {}
    ~QuietStandardOutput() {
        redirect_.reset();
        _close(nul_);
    }
    QuietStandardOutput(const QuietStandardOutput&) = delete;
    QuietStandardOutput& operator=(const QuietStandardOutput&) = delete;

private:
    int nul_;
    std::optional<StandardOutputRedirect> redirect_;
};

const std::vector<SweptFunction>& searchFunctions() {
    static const std::vector<SweptFunction> functions{
        {"CreateToolhelp32Snapshot", ERROR_BAD_LENGTH},
        {"Thread32First", ERROR_NO_MORE_FILES},
        {"Thread32Next", ERROR_BAD_LENGTH},
        {"EnumThreadWindows", ERROR_INVALID_THREAD_ID},
        {"EnumChildWindows", ERROR_INVALID_WINDOW_HANDLE},
        {"IsWindowVisible", ERROR_INVALID_WINDOW_HANDLE},
        {"GetClientRect", ERROR_INVALID_WINDOW_HANDLE},
        {"GetWindowRect", ERROR_INVALID_WINDOW_HANDLE},
        {"GetParent", ERROR_INVALID_WINDOW_HANDLE},
        {"GetClassNameW", ERROR_INVALID_WINDOW_HANDLE},
        {"GetWindowTextW", ERROR_INVALID_WINDOW_HANDLE},
        {"GetWindowThreadProcessId", ERROR_INVALID_WINDOW_HANDLE},
        {"GetSystemMetrics", ERROR_INVALID_PARAMETER},
        {"EnumProcesses", ERROR_PARTIAL_COPY},
        {"OpenProcess", ERROR_ACCESS_DENIED},
        {"GetModuleFileNameExW", ERROR_PARTIAL_COPY},
        {"LoadLibraryW", ERROR_MOD_NOT_FOUND},
        {"GetProcAddress", ERROR_PROC_NOT_FOUND},
        {"QueryFullProcessImageNameW", ERROR_PARTIAL_COPY},
        {"GetLongPathNameW", ERROR_ACCESS_DENIED},
    };
    return functions;
}

void sweepHelperLives(Tally& tally) {
    const WindowFarm farm({{.name = "only", .title = farmTitle, .clientWidth = 400, .clientHeight = 300}});
    const std::wstring request = windowRequest(farm.processId());
    const std::wstring best = bestReply(farm);

    Clients clients;
    const LifeReport baseline = liveWithClients({}, request, false, clients);
    ASSERT_EQ(clients.first, best);
    ASSERT_EQ(clients.oversized, L"<dropped>");
    ASSERT_EQ(clients.last, best);
    ASSERT_TRUE(baseline.reported);

    for (const SweptFunction& swept : lifeFunctions()) {
        const auto counted = baseline.calls.find(swept.function);
        if (counted == baseline.calls.end()) continue;
        // The entry point's OpenProcess is the first; the later ones belong to the search, swept below.
        const unsigned calls = std::string(swept.function) == "OpenProcess" ? 1 : counted->second;
        for (unsigned call = 1; call <= calls; ++call) {
            const LifeReport life =
                liveWithClients({{swept.function, call, swept.error, swept.kind}}, request, true, clients);
            checkLife(swept, call, counted->second, life, clients, best, tally);
        }
    }
}

void sweepOneRequest(Tally& tally) {
    const WindowFarm farm({
        {.name = "first", .title = farmTitle, .clientWidth = 400, .clientHeight = 300, .x = 20, .y = 20},
        {.name = "panel", .parent = "first", .title = L"Panel", .clientWidth = 200, .clientHeight = 100},
        {.name = "second", .title = farmTitle, .clientWidth = 400, .clientHeight = 300, .x = 500, .y = 20},
        {.name = "popup", .owner = "second", .title = L"Tool", .clientWidth = 120, .clientHeight = 90},
        {.name = "hidden", .title = farmTitle, .clientWidth = 400, .clientHeight = 300, .visible = false},
    });
    const std::wstring request = windowRequest(farm.processId());
    const std::wstring best = bestReply(farm);
    std::vector<std::wstring> possible{L"0"};
    // Never the hidden window, whatever fails.
    for (const char* name : {"first", "panel", "second", "popup"}) possible.push_back(replyOf(farm.window(name)));

    AnsweringServer server;
    const QuietStandardOutput quiet;
    server.receive(request);
    armFaults({});
    server.answer();
    disarmFaults();
    ASSERT_EQ(server.reply(), best);
    std::vector<std::pair<SweptFunction, unsigned>> calls;
    for (const SweptFunction& swept : searchFunctions()) calls.emplace_back(swept, callCount(swept.function));
    armFaults({});
    server.answer();
    disarmFaults();
    const unsigned allocations = allocationCount();

    const auto answerOnce = [&](const std::string& name, const std::vector<Fault>& faults, unsigned allocation) {
        const long handlesBefore = countOwnHandles();
        const unsigned guardsBefore = guardViolations();
        bool badAlloc = false;
        server.receive(request);
        armFaults(faults, allocation);
        try {
            server.answer();
        } catch (const std::bad_alloc&) {
            badAlloc = true;
        }
        disarmFaults();
        const std::wstring reply = server.reply();
        tally.injected += injectedCount();
        tally.check(!badAlloc, name + "std::bad_alloc left answerRequest (std::terminate in the helper)");
        tally.check(std::find(possible.begin(), possible.end(), reply) != possible.end(),
                    name + "reply '" + narrow(reply) + "' names no window of the process");
        tally.check(countOwnHandles() == handlesBefore, name + "a handle was left open");
        tally.check(guardViolations() == guardsBefore, name + "a guard byte was overwritten");
        tally.check(server.answerUnfaulted(request) == best, name + "the next request was not answered right");
    };

    for (const auto& [swept, count] : calls) {
        for (unsigned call = 1; call <= count; ++call) {
            answerOnce(std::string(swept.function) + " call " + std::to_string(call) + ": ",
                       {{swept.function, call, swept.error, swept.kind}}, 0);
        }
    }
    for (unsigned allocation = 1; allocation <= allocations; ++allocation) {
        answerOnce("allocation " + std::to_string(allocation) + ": ", {}, allocation);
    }
}

TEST(FaultSweep, EveryInterceptedCallFailedInTurn) {
    Tally tally;
    sweepHelperLives(tally);
    sweepOneRequest(tally);
    std::printf("fault sweep: %u injected failures, %u outcomes checked, %u unexpected\n", tally.injected,
                tally.checked, tally.unexpected);
    EXPECT_EQ(tally.unexpected, 0u);
}

}  // namespace

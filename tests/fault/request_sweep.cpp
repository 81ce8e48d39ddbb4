// One request over a process with several windows, answered in this process,
// with each intercepted call and each allocation of the answer failed in
// turn. The one reply each failure must give follows from the scene and the
// documented rules, applied to what the failed call was about (its window,
// thread or metric, read from the trace of the answer's calls):
// - no thread list, or the walk ending before the windows' thread: "0";
// - no window list of the windows' thread: "0";
// - a virtual screen without width or height: nothing lies on it, "0";
// - the best window ("first") unseen, unmeasured or without its title: the
//   next best ("second"), which matches as well but lies further from the size;
// - anything that befalls another window, a nesting climb or the lookup of
//   the process's path (the farm's path never turns on the title-prefix
//   rule): the best window;
// - no memory: "0".
// After each failure no handle is left open, no guard byte touched, nothing
// raised out of the answer, and the next request is answered right.
#include <fcntl.h>
#include <io.h>
#include <share.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fixtures/standard_output_redirect.h"
#include "request/hook_helper_pipe_server.h"
#include "tests/fault/fault_expectations.h"
#include "tests/fault/fault_injection.h"
#include "tests/fault/faulted_life.h"
#include "tests/fault/sweep_tally.h"
#include "tests/support/handle_count.h"

namespace hookhelper {

namespace {

// A HookHelperPipeServer that never runs, given each request as the server
// loop would give it; only answer() runs under fault injection, so that the
// test's own allocations are never failed.
class AnsweringServer {
public:
    void receive(const std::wstring& request) {
        requestBytes_ = (request.size() + 1) * sizeof(wchar_t);
        std::memcpy(request_.data(), request.c_str(), requestBytes_);
    }
    void answer() {
        replyBytes_ = server_.answerRequest(std::span(request_).first(requestBytes_), reply_, replyBytes_);
    }
    // The reply byte for byte, its NUL included.
    [[nodiscard]] std::wstring reply() const {
        std::wstring text(replyBytes_ / sizeof(wchar_t), L'\0');
        std::memcpy(text.data(), reply_.data(), text.size() * sizeof(wchar_t));
        return text;
    }
    [[nodiscard]] std::wstring answerUnfaulted(const std::wstring& request) {
        receive(request);
        answer();
        return reply();
    }

private:
    static constexpr size_t bufferUnits = 4096;
    HookHelperPipeServer server_{L"\\\\.\\pipe\\unused", bufferUnits, nullptr};
    std::vector<std::byte> request_ = std::vector<std::byte>(bufferUnits * sizeof(wchar_t));
    std::vector<std::byte> reply_ = std::vector<std::byte>(bufferUnits * sizeof(wchar_t));
    size_t requestBytes_ = 0;
    size_t replyBytes_ = 0;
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

struct SweptCall {
    const char* function;
    DWORD error;
};

const std::vector<SweptCall>& searchFunctions() {
    static const std::vector<SweptCall> functions{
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

// The best window "first" and the next best "second" with a child panel and
// an owned pop-up, and a hidden window that would tie with "first".
FarmScene requestScene() {
    FarmScene scene = twoWindowScene();
    scene.push_back({.name = "panel", .parent = "second", .title = L"Panel", .clientWidth = 200, .clientHeight = 100});
    scene.push_back({.name = "popup", .owner = "second", .title = L"Tool", .clientWidth = 120, .clientHeight = 90});
    scene.push_back({.name = "hidden", .title = farmTitle, .clientWidth = 400, .clientHeight = 300, .visible = false});
    return scene;
}

struct SceneFacts {
    std::uintptr_t best;           // "first"
    std::uintptr_t windowsThread;  // the thread all the scene's windows belong to
    std::wstring bestReply;      // as sent, NUL included
    std::wstring nextBestReply;
};

bool listedBefore(const std::vector<TracedCall>& trace, size_t end, std::uintptr_t thread) {
    return std::any_of(trace.begin(), trace.begin() + static_cast<std::ptrdiff_t>(end), [&](const TracedCall& call) {
        return (call.function == "Thread32First" || call.function == "Thread32Next") && call.argument == thread;
    });
}

// The reply the answer must give when the traced call at `at` failed.
std::wstring expectedReply(const std::vector<TracedCall>& trace, size_t at, const SceneFacts& facts) {
    const TracedCall& failed = trace[at];
    const std::string& function = failed.function;
    const bool onBest = failed.argument == facts.best;
    if (function == allocationFunction || function == "CreateToolhelp32Snapshot" || function == "Thread32First") {
        return sentZero();
    }
    if (function == "Thread32Next") return listedBefore(trace, at, facts.windowsThread) ? facts.bestReply : sentZero();
    if (function == "EnumThreadWindows") return failed.argument == facts.windowsThread ? sentZero() : facts.bestReply;
    if (function == "GetSystemMetrics") {
        const bool size = failed.argument == SM_CXVIRTUALSCREEN || failed.argument == SM_CYVIRTUALSCREEN;
        return size ? sentZero() : facts.bestReply;
    }
    // The search reads each of a window's facts once: its client rectangle
    // measures it and starts its climb alike.
    if (function == "IsWindowVisible" || function == "GetWindowRect" || function == "GetWindowTextW" ||
        function == "GetClientRect") {
        return onBest ? facts.nextBestReply : facts.bestReply;
    }
    return facts.bestReply;
}

SceneFacts factsOf(const WindowFarm& farm) {
    SceneFacts facts{reinterpret_cast<std::uintptr_t>(farm.window("first")),
                     GetWindowThreadProcessId(farm.window("first"), nullptr), sentReplyOf(farm.window("first")),
                     sentReplyOf(farm.window("second"))};
    for (const char* name : {"second", "panel", "popup", "hidden"}) {
        EXPECT_EQ(GetWindowThreadProcessId(farm.window(name), nullptr), facts.windowsThread) << name;
    }
    return facts;
}

// Answers the request once with `faults` (or the `allocation`-th allocation
// failing) and checks the reply the failure must give and what it left behind.
void answerOnce(AnsweringServer& server, const std::wstring& request, const SceneFacts& facts,
                const std::string& name, const std::vector<Fault>& faults, unsigned allocation, SweepTally& tally) {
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
    const std::vector<TracedCall> trace = callTrace();
    const auto failed = std::find_if(trace.begin(), trace.end(), [](const TracedCall& call) { return call.injected; });
    tally.injected += injectedCount();
    tally.check(!badAlloc, name + "std::bad_alloc left answerRequest (std::terminate in the helper)");
    if (failed != trace.end()) {
        const std::wstring expected = expectedReply(trace, static_cast<size_t>(failed - trace.begin()), facts);
        tally.check(reply == expected, name + "reply '" + narrow(reply) + "', expected '" + narrow(expected) +
                                           "' (argument " + std::to_string(failed->argument) + ")");
    }
    tally.check(countOwnHandles() == handlesBefore, name + "a handle was left open");
    tally.check(guardViolations() == guardsBefore, name + "a guard byte was overwritten");
    tally.check(server.answerUnfaulted(request) == facts.bestReply, name + "the next request was not answered right");
}

}  // namespace

void sweepOneRequest(SweepTally& tally) {
    const WindowFarm farm(requestScene());
    const std::wstring request = windowRequest(farm.processId());
    const SceneFacts facts = factsOf(farm);

    AnsweringServer server;
    const QuietStandardOutput quiet;
    // Once unfaulted first: what the first answer alone sets up is not swept
    // here. Told through the tally, on standard error: standard output is
    // silenced from here on.
    const std::wstring first = server.answerUnfaulted(request);
    if (!tally.check(first == facts.bestReply, "unfaulted request: reply '" + narrow(first) + "', expected '" +
                                                   narrow(facts.bestReply) + "'")) {
        return;
    }
    server.receive(request);
    armFaults({});
    server.answer();
    disarmFaults();
    const std::wstring counted = server.reply();
    if (!tally.check(counted == facts.bestReply, "unfaulted request, calls counted: reply '" + narrow(counted) +
                                                     "', expected '" + narrow(facts.bestReply) + "'")) {
        return;
    }
    std::vector<std::pair<SweptCall, unsigned>> calls;
    for (const SweptCall& swept : searchFunctions()) calls.emplace_back(swept, callCount(swept.function));
    const unsigned allocations = allocationCount();

    for (const auto& [swept, count] : calls) {
        for (unsigned call = 1; call <= count; ++call) {
            answerOnce(server, request, facts, std::string(swept.function) + " call " + std::to_string(call) + ": ",
                       {{swept.function, call, swept.error}}, 0, tally);
        }
    }
    for (unsigned allocation = 1; allocation <= allocations; ++allocation) {
        answerOnce(server, request, facts, "allocation " + std::to_string(allocation) + ": ", {}, allocation, tally);
    }
}

}  // namespace hookhelper

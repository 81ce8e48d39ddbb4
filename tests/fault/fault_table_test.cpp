// Named faults and the outcome each must have: which client is dropped,
// whether serving goes on or ends and with which message to the debugger,
// which diagnostic lines are printed, what the replies are, and that the hooks
// are still removed where serving ends. Each row is one whole helper life in a
// process of its own (see faulted_life.h), the faults injected at their calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/stand_in_hook.h"
#include "tests/fault/fault_expectations.h"
#include "tests/fault/faulted_life.h"
#include "fixtures/window_farm_client.h"

namespace hookhelper {

namespace {

// What a client does, in the order of the row.
enum class Step {
    Ask,           // connects, asks, reads the reply, leaves
    AskAfterPause, // the same, with a pause between connecting and asking
    AskAndStay,    // asks and stays connected until the helper has ended
    Probe,         // sends the stand-in hook library's window its probe message (with its window variant)
};

// What a client must get.
enum class Reply {
    Best,       // the scene's best window: "only", or "first" of the two-window farm
    Other,      // "second" of the two-window farm: "first" was out of the running
    Zero,       // "0"
    Dropped,    // the connection ends without a reply
    NotServed,  // no instance to connect to
    Probed,     // Probe: the window answered within the time-out
};

enum class Ending {
    ServesOn,        // serves to the end of the watched process, then unhooks and exits 0
    EndsWith,        // ends with `message` to the debugger, unhooks, exits 0
    ServesPastStop,  // the watched process could not be opened: serving ends only by a failure (the test's)
    ServesOnThenReports,  // serves to the end; then `message` to the debugger, unless the stop reported its own
    NeverServes,     // no pipe at all; exit code, hook record and message box as given
};

struct Row {
    std::string name;
    std::vector<Fault> faults;
    std::vector<std::pair<Step, Reply>> clients;
    Ending ending = Ending::ServesOn;
    std::wstring message{};               // EndsWith
    std::vector<std::string> lines{};     // diagnostic lines on standard output, in order
    bool twoWindows = false;              // asks about the farm with two equal windows
    DWORD exitCode = 0;
    bool setsHook = true;
    bool unsetsHook = true;
    std::wstring messageBox{};              // NeverServes: the text of the box shown
    std::wstring hookLibrary = L"vandrelhook_x64.dll";
};

constexpr DWORD noError = 0;  // a fault that reports no error of its own
constexpr wchar_t missingLibraryText[] = L"Could not find required DLL (vandrelhook_x64.dll). Please reinstall.";

Fault fail(const char* function, unsigned call, DWORD error) { return {function, call, error, FaultKind::Fail}; }
Fault pending(const char* function, unsigned call) { return {function, call, noError, FaultKind::ReportPending}; }
Fault unsent(const char* function, unsigned call) { return {function, call, noError, FaultKind::PendingUnsent}; }
Fault realistic(const char* function, unsigned call, DWORD error) {
    return {function, call, error, FaultKind::Realistic};
}
// The `call`-th call of `function` on `window`.
Fault failOn(const char* function, HWND window, unsigned call, DWORD error) {
    return {function, call, error, FaultKind::Fail, reinterpret_cast<std::uintptr_t>(window)};
}

// The window the stand-in hook library made in the serving life.
HWND hookWindowOfLife() {
    struct Search {
        DWORD processId;
        HWND found;
    } search{servingLifeId(), nullptr};
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto& wanted = *reinterpret_cast<Search*>(context);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t className[64] = {};
            GetClassNameW(window, className, 64);
            if (owner != wanted.processId || std::wstring(className) != L"StandInHookWindow") return TRUE;
            wanted.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// "<probed>" when the hook library's window answered its probe within 2 s.
std::wstring probeHookWindow() {
    const HWND window = hookWindowOfLife();
    if (window == nullptr) return L"<no window>";
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(window, standInProbeMessage, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer)) {
        return L"<no answer>";
    }
    return answer == standInProbeAnswer ? L"<probed>" : L"<wrong answer>";
}

std::wstring waitFailedMessage() {
    return std::wstring(waitFunction, waitFunction + std::char_traits<char>::length(waitFunction)) +
           L" failed with 6.";
}

std::vector<Row> pipeRows() {
    const auto ask = [](Reply reply) { return std::pair{Step::Ask, reply}; };
    return {
        {"connect: client left before the first connect (232)", {realistic("ConnectNamedPipe", 1, ERROR_NO_DATA)},
         {ask(Reply::Best)}},
        {"connect: client left before a later connect (232)", {realistic("ConnectNamedPipe", 2, ERROR_NO_DATA)},
         {ask(Reply::Best), ask(Reply::Best)}},
        {"connect: client came before the first connect (535)",
         {realistic("ConnectNamedPipe", 1, ERROR_PIPE_CONNECTED)}, {ask(Reply::Best)}},
        {"connect: client came before a later connect (535)",
         {realistic("ConnectNamedPipe", 2, ERROR_PIPE_CONNECTED)}, {ask(Reply::Best), ask(Reply::Best)}},
        // The connect step raises in its own name when it cannot signal the event itself.
        {"connect: client came first and the event cannot be set (6)",
         {realistic("ConnectNamedPipe", 1, ERROR_PIPE_CONNECTED), fail("SetEvent", 1, ERROR_INVALID_HANDLE)},
         {ask(Reply::Dropped)}, Ending::EndsWith, L"ConnectNamedPipe failed with 6."},
        // Any other answer of a connect is the server's own failure.
        {"connect: the pipe handle is refused (6)", {fail("ConnectNamedPipe", 1, ERROR_INVALID_HANDLE)}, {},
         Ending::EndsWith, L"ConnectNamedPipe failed with 6."},
        // The client that left is the only one the instance ever had.
        {"connect: client left first and the event cannot be set (6)",
         {realistic("ConnectNamedPipe", 1, ERROR_NO_DATA), fail("SetEvent", 1, ERROR_INVALID_HANDLE)}, {},
         Ending::EndsWith, L"ConnectNamedPipe failed with 6."},
        {"read: message longer than the buffer, at once (234)", {fail("ReadFile", 1, ERROR_MORE_DATA)},
         {ask(Reply::Dropped), ask(Reply::Best)}},
        {"read: client gone, at once (109)", {fail("ReadFile", 1, ERROR_BROKEN_PIPE)},
         {ask(Reply::Dropped), ask(Reply::Best)}},
        {"write: pipe being closed (232)", {fail("WriteFile", 1, ERROR_NO_DATA)},
         {ask(Reply::Dropped), ask(Reply::Best)}},
        {"overlapped result: the connect failed (995)", {fail("GetOverlappedResult", 1, ERROR_OPERATION_ABORTED)},
         {ask(Reply::Dropped)}, Ending::EndsWith, L"Error 995."},
        {"overlapped result: the read failed (109)",
         {pending("ReadFile", 1), fail("GetOverlappedResult", 2, ERROR_BROKEN_PIPE)},
         {{Step::AskAfterPause, Reply::Dropped}, ask(Reply::Best)}},
        // The reply never reaches the pipe, as when the client's end is gone.
        {"overlapped result: the write failed (109)",
         {pending("ReadFile", 1), unsent("WriteFile", 1), fail("GetOverlappedResult", 3, ERROR_BROKEN_PIPE)},
         {{Step::AskAfterPause, Reply::Dropped}, ask(Reply::Best)}},
        {"disconnect: in a reconnect (6)", {fail("DisconnectNamedPipe", 1, ERROR_INVALID_HANDLE)},
         {ask(Reply::Best), ask(Reply::NotServed)}, Ending::EndsWith, L"DisconnectNamedPipe failed with 6."},
        {"disconnect: at the stop (6)", {fail("DisconnectNamedPipe", 1, ERROR_INVALID_HANDLE)},
         {{Step::AskAndStay, Reply::Best}}, Ending::EndsWith, L"DisconnectNamedPipe failed with 6."},
        {"event: CreateEventW fails (8)", {fail("CreateEventW", 1, ERROR_NOT_ENOUGH_MEMORY)}, {}, Ending::EndsWith,
         L"CreateEvent failed with 8."},
        {"pipe: CreateNamedPipeW fails (231)", {fail("CreateNamedPipeW", 1, ERROR_PIPE_BUSY)}, {}, Ending::EndsWith,
         L"CreateNamedPipe failed with 231."},
        {"wait fails (6)", {fail(waitFunction, 1, ERROR_INVALID_HANDLE)}, {}, Ending::EndsWith, waitFailedMessage()},
        {"serving thread cannot be made (8)", {fail("CreateThread", 1, ERROR_NOT_ENOUGH_MEMORY)}, {}, Ending::EndsWith,
         L"CreateThread failed with 8."},
        // The hook thread then waits for serving to end without its messages.
        {"hook thread's wait fails (6)", {fail("MsgWaitForMultipleObjectsEx", 1, ERROR_INVALID_HANDLE)},
         {ask(Reply::Best)}, Ending::ServesOnThenReports, L"MsgWaitForMultipleObjectsEx failed with 6."},
        {"security: OpenProcessToken fails (5)", {fail("OpenProcessToken", 1, ERROR_ACCESS_DENIED)}, {},
         Ending::EndsWith, L"OpenProcessToken failed with 5."},
        {"security: GetTokenInformation fails (122)", {fail("GetTokenInformation", 1, ERROR_INSUFFICIENT_BUFFER)}, {},
         Ending::EndsWith, L"GetTokenInformation failed with 122."},
        {"security: ConvertSidToStringSidW fails (8)", {fail("ConvertSidToStringSidW", 1, ERROR_NOT_ENOUGH_MEMORY)},
         {}, Ending::EndsWith, L"ConvertSidToStringSid failed with 8."},
        {"security: descriptor from text fails (1336)",
         {fail("ConvertStringSecurityDescriptorToSecurityDescriptorW", 1, ERROR_INVALID_ACL)}, {}, Ending::EndsWith,
         L"ConvertStringSecurityDescriptorToSecurityDescriptor failed with 1336."},
        {"watched process cannot be opened (5)", {fail("OpenProcess", 1, ERROR_ACCESS_DENIED)}, {ask(Reply::Best)},
         Ending::ServesPastStop},
        {"hook library cannot be loaded (126)", {fail("LoadLibraryExW", 1, ERROR_MOD_NOT_FOUND)}, {},
         Ending::NeverServes, {}, {}, false, 1, false, false, missingLibraryText},
        {"SetHook export missing (127)", {fail("GetProcAddress", 1, ERROR_PROC_NOT_FOUND)}, {}, Ending::NeverServes,
         {}, {}, false, 0, false, false},
        {"UnsetHook export missing (127)", {fail("GetProcAddress", 2, ERROR_PROC_NOT_FOUND)}, {ask(Reply::Best)},
         Ending::ServesOn, {}, {}, false, 0, true, false},
        // PeekMessageW's failure value says "no message": the wait comes back
        // at once for the messages still queued, and they are dispatched then.
        {"messages: PeekMessageW fails (6)", {fail("PeekMessageW", 1, ERROR_INVALID_HANDLE)},
         {{Step::Probe, Reply::Probed}, ask(Reply::Best)}, Ending::ServesOn, {}, {}, false, 0, true, true, {},
         L"vandrelhook_with_window.dll"},
    };
}

std::vector<Row> searchRows(const WindowFarm& pair) {
    const HWND best = pair.window("first");
    const auto twoAsks = [](Reply first) {
        return std::vector<std::pair<Step, Reply>>{{Step::Ask, first}, {Step::Ask, Reply::Best}};
    };
    std::vector<Row> rows{
        {"snapshot: ERROR_BAD_LENGTH", {fail("CreateToolhelp32Snapshot", 1, ERROR_BAD_LENGTH)}, twoAsks(Reply::Zero)},
        {"snapshot: access denied", {fail("CreateToolhelp32Snapshot", 1, ERROR_ACCESS_DENIED)}, twoAsks(Reply::Zero)},
        {"Thread32First fails (18)", {fail("Thread32First", 1, ERROR_NO_MORE_FILES)}, twoAsks(Reply::Zero)},
        // The best window's first reads are the ones that score it; a window
        // whose rectangles cannot be read is skipped.
        {"client rectangle of the best window (1400)",
         {failOn("GetClientRect", best, 1, ERROR_INVALID_WINDOW_HANDLE)}, twoAsks(Reply::Other)},
        {"window rectangle of the best window (1400)",
         {failOn("GetWindowRect", best, 1, ERROR_INVALID_WINDOW_HANDLE)}, twoAsks(Reply::Other)},
        {"visibility of the best window (1400)", {failOn("IsWindowVisible", best, 1, ERROR_INVALID_WINDOW_HANDLE)},
         twoAsks(Reply::Other)},
        // Without its title the best window keeps only its level match, and
        // the other window, matching in both, wins.
        {"title of the best window (1400)", {failOn("GetWindowTextW", best, 1, ERROR_INVALID_WINDOW_HANDLE)},
         twoAsks(Reply::Other)},
    };
    for (Row& row : rows) row.twoWindows = true;

    // The process path calls, each failing with the errors a lookup meets:
    // access denied, a handle gone, a buffer too small, a partial copy. The
    // entry point's own OpenProcess (the watched process) is call 1.
    for (const DWORD error : {DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_INVALID_HANDLE},
                              DWORD{ERROR_INSUFFICIENT_BUFFER}, DWORD{ERROR_PARTIAL_COPY}}) {
        const std::string code = "(" + std::to_string(error) + ")";
        const std::string moduleFailed = "GetModuleFileNameEx failed (5)";
        const std::vector<std::pair<Step, Reply>> one{{Step::Ask, Reply::Best}};
        const std::vector<Row> lookups{
            {"EnumProcesses " + code, {fail("EnumProcesses", 1, error)}, one},
            {"OpenProcess for the module name " + code, {fail("OpenProcess", 2, error)}, one, Ending::ServesOn, {},
             {"getModuleFileName: OpenProcess failed " + code}},
            {"GetModuleFileNameExW " + code, {fail("GetModuleFileNameExW", 1, error)}, one, Ending::ServesOn, {},
             {"GetModuleFileNameEx failed " + code}},
            {"OpenProcess for the image name " + code,
             {fail("GetModuleFileNameExW", 1, ERROR_ACCESS_DENIED), fail("OpenProcess", 3, error)}, one,
             Ending::ServesOn, {}, {moduleFailed, "getProcessImageName: OpenProcess failed " + code}},
            {"QueryFullProcessImageNameW " + code,
             {fail("GetModuleFileNameExW", 1, ERROR_ACCESS_DENIED), fail("QueryFullProcessImageNameW", 1, error)}, one,
             Ending::ServesOn, {}, {moduleFailed, "QueryFullProcessImageNameW failed " + code}},
            {"GetLongPathNameW " + code, {fail("GetLongPathNameW", 1, error)}, one, Ending::ServesOn, {},
             {"GetLongPathName failed " + code}},
        };
        rows.insert(rows.end(), lookups.begin(), lookups.end());
    }
    return rows;
}

class FaultTable : public testing::Test {
protected:
    static void SetUpTestSuite() {
        pair = std::make_unique<WindowFarm>(twoWindowScene());
        single = std::make_unique<WindowFarm>(singleWindowScene());
    }
    static void TearDownTestSuite() {
        pair.reset();
        single.reset();
    }

    static void check(const Row& row);

    static std::unique_ptr<WindowFarm> pair;
    static std::unique_ptr<WindowFarm> single;
};

std::unique_ptr<WindowFarm> FaultTable::pair;
std::unique_ptr<WindowFarm> FaultTable::single;

// Each client's reply against the row's.
void checkReplies(const Row& row, const std::vector<std::wstring>& replies, const std::wstring& best,
                  const std::wstring& other) {
    ASSERT_EQ(replies.size(), row.clients.size()) << "the helper never served";
    for (size_t index = 0; index < replies.size(); ++index) {
        SCOPED_TRACE("client " + std::to_string(index + 1));
        const Reply expected = row.clients[index].second;
        const std::wstring wanted = expected == Reply::Best        ? best
                                    : expected == Reply::Other     ? other
                                    : expected == Reply::Zero      ? L"0"
                                    : expected == Reply::Dropped   ? L"<dropped>"
                                    : expected == Reply::NotServed ? L"<not served>"
                                                                   : L"<probed>";
        EXPECT_EQ(replies[index], wanted);
    }
}

// How the life ended: debugger output, message box, exit code, hooks,
// handles. A life that serves past its stop is ended by the test with a failed
// wait, the one way such a life ends.
void checkEnding(const Row& row, const LifeReport& life) {
    EXPECT_FALSE(life.stuck) << "stuck: not back within a minute, its processes were ended";
    EXPECT_TRUE(life.reported) << "ended from outside";
    EXPECT_EQ(life.injected, row.faults.size()) << "a fault's call never came";
    EXPECT_EQ(life.lines, row.lines);
    EXPECT_EQ(life.damagedGuards, 0u);
    if (row.setsHook) {
        EXPECT_TRUE(hookedItself(life)) << "SetHook with the helper's own process id " << life.processId;
    } else {
        EXPECT_FALSE(hasRecord(life, "SetHook"));
    }
    EXPECT_EQ(life.servedPastStop, row.ending == Ending::ServesPastStop);
    const std::vector<std::wstring> stopMessages = listeningStopMessages();
    const std::vector<std::wstring> debugOutput =
        row.ending == Ending::ServesOn         ? stopMessages
        : row.ending == Ending::EndsWith       ? std::vector{row.message}
        : row.ending == Ending::ServesPastStop ? std::vector{waitFailedMessage()}
        : row.ending == Ending::ServesOnThenReports ? (stopMessages.empty() ? std::vector{row.message} : stopMessages)
                                                    : std::vector<std::wstring>{};
    EXPECT_EQ(life.debugOutput, debugOutput);
    EXPECT_EQ(life.messageBoxes, row.messageBox.empty() ? std::vector<std::wstring>{}
                                                        : std::vector<std::wstring>{row.messageBox});
    EXPECT_EQ(life.exitCode, row.exitCode);
    EXPECT_EQ(hasRecord(life, "UnsetHook"), row.unsetsHook);
    if (!debugOutput.empty() && row.unsetsHook) {
        // UnsetHook is looked up, by the life's last GetProcAddress, only to be called.
        const auto& trace = life.trace;
        const auto isReport = [](const TracedCall& call) { return call.function == "OutputDebugStringW"; };
        const auto isLookup = [](const TracedCall& call) { return call.function == "GetProcAddress"; };
        const auto report = std::find_if(trace.begin(), trace.end(), isReport);
        const auto unhook = std::find_if(trace.rbegin(), trace.rend(), isLookup).base();
        EXPECT_TRUE(report != trace.end() && unhook != trace.begin() && report < unhook - 1)
            << "the failure goes to the debugger before the hooks are removed";
    }
    EXPECT_TRUE(keptNoHandle(life)) << life.handlesBefore << " handles before, " << life.handlesAfter << " after";
}

void FaultTable::check(const Row& row) {
    SCOPED_TRACE(row.name);
    const WindowFarm& farm = row.twoWindows ? *pair : *single;
    const std::wstring request = windowRequest(farm.processId());

    std::vector<std::wstring> replies;
    std::vector<UniqueHandle> staying;
    const LifeReport life = liveFaultedLife(row.faults, [&] {
        for (const auto& [step, expected] : row.clients) {
            const DWORD openTimeoutMs = expected == Reply::NotServed ? 1500 : 4000;
            if (step == Step::Probe) {
                replies.push_back(probeHookWindow());
            } else if (step == Step::AskAndStay) {
                UniqueHandle client;
                replies.push_back(askAndStay(request, client));
                staying.push_back(std::move(client));
            } else {
                replies.push_back(ask(request, openTimeoutMs, step == Step::AskAfterPause ? 150 : 0));
            }
        }
    }, row.hookLibrary);
    staying.clear();

    checkReplies(row, replies, replyOf(farm.window(row.twoWindows ? "first" : "only")),
                 row.twoWindows ? replyOf(farm.window("second")) : L"");
    checkEnding(row, life);
}

TEST_F(FaultTable, PipeServerAndEntryPointFaultsHaveTheirDocumentedOutcome) {
    for (const Row& row : pipeRows()) check(row);
}

TEST_F(FaultTable, SearchFaultsAnswerAndServingGoesOn) {
    for (const Row& row : searchRows(*pair)) check(row);
}

}  // namespace

}  // namespace hookhelper

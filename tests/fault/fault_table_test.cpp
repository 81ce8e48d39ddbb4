// Named faults and the outcome each must have: which client is dropped,
// whether serving goes on or ends and with which message to the debugger,
// which diagnostic lines are printed, what the replies are, and that the hooks
// are still removed where serving ends. Each row is one whole helper life in a
// process of its own (see faulted_life.h), the faults injected at their calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/fault/fault_expectations.h"
#include "tests/fault/faulted_life.h"
#include "fixtures/window_farm_client.h"

namespace {

// What a client does, in the order of the row.
enum class Step {
    Ask,           // connects, asks, reads the reply, leaves
    AskAfterPause, // the same, with a pause between connecting and asking
    AskAndStay,    // asks and stays connected until the helper has ended
};

// What a client must get.
enum class Reply {
    Best,       // the window the search picks without any fault
    Other,      // the other of the two equal windows (the two-window farm)
    Zero,       // "0"
    Dropped,    // the connection ends without a reply
    NotServed,  // no instance to connect to
    Either,     // the reply, or dropped: both are right for the fault
};

enum class Ending {
    ServesOn,        // serves to the end of the watched process, then unhooks and exits 0
    EndsWith,        // ends with `message` to the debugger, unhooks, exits 0
    ServesPastStop,  // the watched process could not be opened: serving never stops by itself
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
    std::wstring messageBox{};            // NeverServes: the text of the box shown
};

constexpr DWORD noError = 0;  // a fault that reports no error of its own
constexpr wchar_t missingLibraryText[] = L"Could not find required DLL (vandrelhook_x64.dll). Please reinstall.";

Fault fail(const char* function, unsigned call, DWORD error) { return {function, call, error, FaultKind::Fail}; }
Fault pending(const char* function, unsigned call) { return {function, call, noError, FaultKind::ReportPending}; }
Fault realistic(const char* function, unsigned call, DWORD error) {
    return {function, call, error, FaultKind::Realistic};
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
        // connectClient raises in its own name when it cannot signal the event itself.
        {"connect: client came first and the event cannot be set (6)",
         {realistic("ConnectNamedPipe", 1, ERROR_PIPE_CONNECTED), fail("SetEvent", 1, ERROR_INVALID_HANDLE)},
         {ask(Reply::Dropped)}, Ending::EndsWith, L"ConnectNamedPipe failed with 6."},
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
        {"overlapped result: the write failed (109)",
         {pending("ReadFile", 1), pending("WriteFile", 1), fail("GetOverlappedResult", 3, ERROR_BROKEN_PIPE)},
         {{Step::AskAfterPause, Reply::Either}, ask(Reply::Best)}},
        {"disconnect: in a reconnect (6)", {fail("DisconnectNamedPipe", 1, ERROR_INVALID_HANDLE)},
         {ask(Reply::Best), ask(Reply::NotServed)}, Ending::EndsWith, L"DisconnectNamedPipe failed with 6."},
        {"disconnect: at the stop (6)", {fail("DisconnectNamedPipe", 1, ERROR_INVALID_HANDLE)},
         {{Step::AskAndStay, Reply::Best}}, Ending::EndsWith, L"DisconnectNamedPipe failed with 6."},
        {"event: CreateEventW fails (8)", {fail("CreateEventW", 1, ERROR_NOT_ENOUGH_MEMORY)}, {}, Ending::EndsWith,
         L"CreateEvent failed with 8."},
        {"pipe: CreateNamedPipeW fails (231)", {fail("CreateNamedPipeW", 1, ERROR_PIPE_BUSY)}, {}, Ending::EndsWith,
         L"CreateNamedPipe failed with 231."},
        {"wait fails (6)", {fail(waitFunction, 1, ERROR_INVALID_HANDLE)}, {}, Ending::EndsWith,
         std::wstring(waitFunction, waitFunction + std::char_traits<char>::length(waitFunction)) +
             L" failed with 6."},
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
    };
}

std::vector<Row> searchRows() {
    const auto twoAsks = [](Reply first) {
        return std::vector<std::pair<Step, Reply>>{{Step::Ask, first}, {Step::Ask, Reply::Best}};
    };
    std::vector<Row> rows{
        {"snapshot: ERROR_BAD_LENGTH", {fail("CreateToolhelp32Snapshot", 1, ERROR_BAD_LENGTH)}, twoAsks(Reply::Zero)},
        {"snapshot: access denied", {fail("CreateToolhelp32Snapshot", 1, ERROR_ACCESS_DENIED)}, twoAsks(Reply::Zero)},
        {"Thread32First fails (18)", {fail("Thread32First", 1, ERROR_NO_MORE_FILES)}, twoAsks(Reply::Zero)},
        {"client rectangle of the first window (1400)", {fail("GetClientRect", 1, ERROR_INVALID_WINDOW_HANDLE)},
         twoAsks(Reply::Other)},
        {"window rectangle of the first window (1400)", {fail("GetWindowRect", 1, ERROR_INVALID_WINDOW_HANDLE)},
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
        // Two equal windows: the first one the search meets wins, so a fault
        // that skips it makes the other one win.
        pair = std::make_unique<WindowFarm>(FarmScene{
            {.name = "first", .title = farmTitle, .clientWidth = 400, .clientHeight = 300, .x = 20, .y = 20},
            {.name = "second", .title = farmTitle, .clientWidth = 400, .clientHeight = 300, .x = 500, .y = 20}});
        single = std::make_unique<WindowFarm>(
            FarmScene{{.name = "only", .title = farmTitle, .clientWidth = 400, .clientHeight = 300}});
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

void FaultTable::check(const Row& row) {
    SCOPED_TRACE(row.name);
    const WindowFarm& farm = row.twoWindows ? *pair : *single;
    const std::wstring request = windowRequest(farm.processId());
    const std::wstring best = bestReply(farm);
    const std::wstring other = row.twoWindows ? otherReply(farm, {"first", "second"}) : L"";

    std::vector<std::wstring> replies;
    std::vector<UniqueHandle> staying;
    const LifeReport life = liveFaultedLife(row.faults, [&] {
        for (const auto& [step, expected] : row.clients) {
            const DWORD openTimeoutMs = expected == Reply::NotServed ? 1500 : 4000;
            if (step == Step::AskAndStay) {
                UniqueHandle client;
                replies.push_back(askAndStay(request, client));
                staying.push_back(std::move(client));
            } else {
                replies.push_back(ask(request, openTimeoutMs, step == Step::AskAfterPause ? 150 : 0));
            }
        }
    });
    staying.clear();

    ASSERT_EQ(replies.size(), row.clients.size()) << "the helper never served";
    for (size_t index = 0; index < replies.size(); ++index) {
        SCOPED_TRACE("client " + std::to_string(index + 1));
        const std::wstring& reply = replies[index];
        switch (row.clients[index].second) {
        case Reply::Best:
            EXPECT_EQ(reply, best);
            break;
        case Reply::Other:
            EXPECT_EQ(reply, other);
            break;
        case Reply::Zero:
            EXPECT_EQ(reply, L"0");
            break;
        case Reply::Dropped:
            EXPECT_EQ(reply, L"<dropped>");
            break;
        case Reply::NotServed:
            EXPECT_EQ(reply, L"<not served>");
            break;
        case Reply::Either:
            EXPECT_TRUE(reply == best || reply == L"<dropped>") << narrow(reply);
            break;
        }
    }

    // A life ended from outside or by ExitProcess prints no report.
    if (life.reported) {
        EXPECT_EQ(life.injected, row.faults.size()) << "a fault's call never came";
    }
    EXPECT_EQ(life.lines, row.lines);
    EXPECT_EQ(life.damagedGuards, 0u);
    EXPECT_EQ(hasRecord(life, "SetHook"), row.setsHook);
    switch (row.ending) {
    case Ending::ServesOn:
        EXPECT_FALSE(life.servedPastStop);
        EXPECT_TRUE(endedByTheStop(life)) << narrow(life.debugOutput.empty() ? L"" : life.debugOutput.front());
        break;
    case Ending::EndsWith:
        EXPECT_EQ(life.debugOutput, std::vector<std::wstring>{row.message});
        break;
    case Ending::ServesPastStop:
        EXPECT_TRUE(life.servedPastStop);
        return;  // ended from outside: no exit code, report or unhooking to look at
    case Ending::NeverServes:
        EXPECT_EQ(life.messageBoxes, row.messageBox.empty() ? std::vector<std::wstring>{}
                                                            : std::vector<std::wstring>{row.messageBox});
        break;
    }
    EXPECT_EQ(life.exitCode, row.exitCode);
    EXPECT_EQ(hasRecord(life, "UnsetHook"), row.unsetsHook);
    if (life.reported) {
        EXPECT_TRUE(keptNoHandle(life)) << life.handlesBefore << " handles before, " << life.handlesAfter << " after";
    }
}

TEST_F(FaultTable, PipeServerAndEntryPointFaultsHaveTheirDocumentedOutcome) {
    for (const Row& row : pipeRows()) check(row);
}

TEST_F(FaultTable, SearchFaultsAnswerAndServingGoesOn) {
    for (const Row& row : searchRows()) check(row);
}

}  // namespace

#include "tests/fault/faulted_life.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/test_pipe_name.h"
#include "tests/support/test_pipe_client.h"
#include "tests/support/helper_run.h"
#include "tests/support/message_box.h"
#include "tests/support/raw_pipe_client.h"
#include "toolkit/child_process.h"

namespace hookhelper {

namespace {

constexpr char reportPrefix[] = "fault-report: ";

// The helper whose clients are running, so that they give up at once when it has ended.
HANDLE servingHelper = nullptr;

bool helperEnded() { return servingHelper != nullptr && WaitForSingleObject(servingHelper, 0) == WAIT_OBJECT_0; }
constexpr DWORD lifeTimeoutMs = 15000;
// A client that stays connected keeps the instance from listening; the stop then comes after this.
constexpr DWORD listenTimeoutMs = 1000;
constexpr DWORD settleMs = 50;
// A life of the table or the sweep takes a second or two, and well under
// this on a loaded machine; one that takes longer is stuck in a wait that
// will not return. Its processes are then ended; should the life still not
// return, the program ends with the life named, after this much more.
constexpr DWORD stuckLifeMs = 60000;
constexpr DWORD stuckAfterEndMs = 30000;

// Where a life is, for the message of a stuck one.
std::atomic<const char*> lifeStage{""};

// Watches one life from its start: after stuckLifeMs, ends its processes
// (the helper's and the watched one, by their handles), so that every wait
// on them returns and the life comes back as stuck; should it still not
// return, names it and ends this program, whose processes end with it
// (endChildrenWithThisProgram).
class StuckLifeWatch {
public:
    StuckLifeWatch(HANDLE helper, HANDLE watched, const std::vector<Fault>& faults)
        : returned_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        for (const Fault& fault : faults) faults_ += (faults_.empty() ? "" : " ") + narrow(formatFault(fault));
        if (faults_.empty()) faults_ = "none";
        if (!returned_) throw std::runtime_error("cannot create the stuck life's event");
        thread_ = std::thread([this, helper, watched] { watch(helper, watched); });
    }
    ~StuckLifeWatch() {
        SetEvent(returned_.get());
        thread_.join();
    }
    StuckLifeWatch(const StuckLifeWatch&) = delete;
    StuckLifeWatch& operator=(const StuckLifeWatch&) = delete;

    [[nodiscard]] bool stuck() const { return stuck_; }

private:
    void watch(HANDLE helper, HANDLE watched) {
        if (WaitForSingleObject(returned_.get(), stuckLifeMs) != WAIT_TIMEOUT) return;
        stuck_ = true;
        std::fprintf(stderr, "stuck life (faults: %s): %lu s at '%s'; its processes are ended\n", faults_.c_str(),
                     stuckLifeMs / 1000, lifeStage.load());
        TerminateProcess(helper, 98);
        TerminateProcess(watched, 0);
        if (WaitForSingleObject(returned_.get(), stuckAfterEndMs) != WAIT_TIMEOUT) return;
        std::fprintf(stderr, "FAILED: the life with faults %s is stuck at '%s' even after its processes ended\n",
                     faults_.c_str(), lifeStage.load());
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 1);
    }

    UniqueHandle returned_;
    std::string faults_;
    std::atomic<bool> stuck_{false};
    std::thread thread_;
};

// One letter per kind, the same ones parseFault compares; it also relies on the field being
// exactly one character wide.
char kindLetter(FaultKind kind) {
    switch (kind) {
    case FaultKind::ReportPending:
        return 'P';
    case FaultKind::Realistic:
        return 'R';
    case FaultKind::PendingUnsent:
        return 'U';
    default:
        return 'F';
    }
}

// Converts char by char, which suits the ASCII text that narrow produces.
std::wstring widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// A process that never runs: the helper only waits for its end.
ChildProcess startWatchedProcess(const std::wstring& program) {
    // Suspended, it cannot exit by itself, so the moment of the stop is left to liveFaultedLife,
    // which terminates it.
    ChildProcess started = startProcess(program, {L"--watched"}, {.creationFlags = CREATE_SUSPENDED});
    if (!started.process) throw std::runtime_error("cannot start the watched process");
    return started;
}

// Sorts the output of a life: lines with the prefix fill the report, all others are kept in order
// as diagnostic lines. One prefixed line is enough to set `reported`; a life that was killed
// before printing leaves it as it was.
void readReport(const std::wstring& path, LifeReport& report) {
    std::ifstream output{std::filesystem::path(path)};
    for (std::string line; std::getline(output, line);) {
        if (line.rfind(reportPrefix, 0) != 0) {
            report.lines.push_back(line);
            continue;
        }
        report.reported = true;
        // sizeof counts the terminating NUL of the prefix, hence the 1 taken off.
        std::istringstream fields(line.substr(sizeof reportPrefix - 1));
        std::string key;
        fields >> key;
        if (key == "exit") {
            fields >> report.exitCode;
        } else if (key == "handles") {
            fields >> report.handlesBefore >> report.handlesAfter;
        } else if (key == "guards") {
            fields >> report.damagedGuards;
        } else if (key == "injected") {
            fields >> report.injected;
        } else if (key == "debug") {
            std::string text;
            // A message contains spaces, so the rest of the line is taken whole; >> would stop at
            // the first word of "CreateEvent failed with 8."
            std::getline(fields >> std::ws, text);
            report.debugOutput.push_back(widen(text));
        } else if (key == "trace") {
            TracedCall call;
            // Same field order as formatReport writes; the two bools travel as 0 and 1.
            fields >> call.function >> call.argument >> call.injected >> call.succeeded;
            report.trace.push_back(call);
        } else if (key == "calls") {
            std::string function;
            unsigned count = 0;
            fields >> function >> count;
            report.calls[function] = count;
        }
    }
}


// Ends a life that serves on after its stop the one way such a life ends: a
// failed wait. One that still does not end is killed (and prints no report).
void endServingOfPastStop(HelperRun& run) {
    // The event is found by the life's process id. If it cannot be opened, nothing is signalled
    // and the life has only the 5 s wait before it is killed.
    const UniqueHandle servingEnd(OpenEventW(EVENT_MODIFY_STATE, FALSE, servingEndEventName(run.processId()).c_str()));
    if (servingEnd) SetEvent(servingEnd.get());
    if (run.waitForExit(5000) == STILL_ACTIVE) run.kill();
}

}  // namespace

// Makes text plain ASCII for the report: a NUL becomes the two characters \0 and remains visible,
// and a unit from 0x80 up becomes a question mark.
std::string narrow(const std::wstring& text) {
    std::string result;
    for (const wchar_t unit : text) {
        if (unit == L'\0') {
            result += "\\0";
        } else {
            result.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
        }
    }
    return result;
}

// Strips the one NUL that must end a message, and marks text that breaks the rule instead of
// hiding it. Six bytes holding "12" and a NUL give "12"; five bytes, or six without the NUL, give
// the marked form. A second NUL before the last stays in the text.
std::wstring sentText(const std::vector<char>& bytes) {
    std::wstring text = asText(bytes);
    if (bytes.size() % sizeof(wchar_t) != 0 || text.empty() || text.back() != L'\0') {
        return L"<not NUL-ended>" + text;
    }
    text.pop_back();
    return text;
}

std::string formatReport(const LifeReport& report) {
    std::ostringstream text;
    text << reportPrefix << "exit " << report.exitCode << '\n';
    text << reportPrefix << "handles " << report.handlesBefore << ' ' << report.handlesAfter << '\n';
    text << reportPrefix << "guards " << report.damagedGuards << '\n';
    text << reportPrefix << "injected " << report.injected << '\n';
    for (const std::wstring& message : report.debugOutput) text << reportPrefix << "debug " << narrow(message) << '\n';
    for (const auto& [function, count] : report.calls) text << reportPrefix << "calls " << function << ' ' << count << '\n';
    for (const TracedCall& call : report.trace) {
        text << reportPrefix << "trace " << call.function << ' ' << call.argument << ' ' << call.injected << ' '
             << call.succeeded << '\n';
    }
    return text.str();
}

// Writes function:call:error:kind:argument. A plain failure of the first ReadFile with error 234
// becomes "ReadFile:1:234:F:0".
std::wstring formatFault(const Fault& fault) {
    return widen(fault.function) + L":" + std::to_wstring(fault.call) + L":" + std::to_wstring(fault.error) + L":" +
           static_cast<wchar_t>(kindLetter(fault.kind)) + L":" + std::to_wstring(fault.argument);
}

// Reverses formatFault. In "ReadFile:1:234:F:0" the colons are at 8, 10, 14 and 16, and 16 = 14 +
// 2 shows a kind of one letter. A missing colon, a longer or empty kind, or an empty argument
// gives nullopt; a number field without digits makes std::stoul or std::stoull throw.
std::optional<Fault> parseFault(const std::wstring& text) {
    const size_t first = text.find(L':');
    const size_t second = text.find(L':', first + 1);
    const size_t third = text.find(L':', second + 1);
    const size_t fourth = text.find(L':', third + 1);
    // After a failed find, npos + 1 wraps to 0 and the next search starts over from the front, so
    // a later position can look valid; each earlier one has to be tested as well.
    if (first == std::wstring::npos || second == std::wstring::npos || third == std::wstring::npos ||
        fourth != third + 2 || fourth + 1 == text.size()) {
        return std::nullopt;
    }
    Fault fault;
    fault.function = narrow(text.substr(0, first));
    fault.call = static_cast<unsigned>(std::stoul(text.substr(first + 1, second - first - 1)));
    fault.error = static_cast<DWORD>(std::stoul(text.substr(second + 1, third - second - 1)));
    fault.argument = std::stoull(text.substr(fourth + 1));
    const wchar_t kind = text[third + 1];
    // A letter other than P, U or R is read as Fail, matching the default of kindLetter.
    fault.kind = kind == L'P'   ? FaultKind::ReportPending
                 : kind == L'U' ? FaultKind::PendingUnsent
                 : kind == L'R' ? FaultKind::Realistic
                                : FaultKind::Fail;
    return fault;
}

// Nonzero only while the clients of liveFaultedLife run, since servingHelper is set just around
// that call.
DWORD servingLifeId() { return servingHelper != nullptr ? GetProcessId(servingHelper) : 0; }

LifeReport liveFaultedLife(const std::vector<Fault>& faults, const std::function<void()>& clients,
                           const std::wstring& hookLibrary) {
    // One folder per hook library for every life of the program: lives run
    // one after another, and each starts from an empty record and output.
    static std::map<std::wstring, std::unique_ptr<HelperRun>> runs;
    std::unique_ptr<HelperRun>& slot = runs[hookLibrary];
    if (!slot) slot = std::make_unique<HelperRun>(hookLibrary, L"fault_test.exe");
    HelperRun& run = *slot;
    const std::wstring outputPath = run.folder() + L"\\life.txt";
    DeleteFileW(outputPath.c_str());
    DeleteFileW((run.folder() + L"\\vandrelhook_x64.log").c_str());
    const ChildProcess watched = startWatchedProcess(run.folder() + L"\\fault_test.exe");

    std::vector<std::wstring> arguments{L"--helper-life", outputPath, std::to_wstring(watched.id)};
    for (const Fault& fault : faults) arguments.push_back(formatFault(fault));
    lifeStage = "its start";
    run.start(arguments);

    LifeReport report;
    const StuckLifeWatch watch(run.process(), watched.process.get(), faults);
    lifeStage = "waiting for it to serve";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lifeTimeoutMs);
    bool serving = false;
    std::vector<HWND> boxesSeen;
    while (std::chrono::steady_clock::now() < deadline) {
        if (pipeExists(testHelperPipeName)) {
            serving = true;
            break;
        }
        if (WaitForSingleObject(run.process(), 0) == WAIT_OBJECT_0) break;
        for (const MessageBoxSeen& box : messageBoxesOf(run.processId())) {
            // Dismissing is posted: the same box may still be there at the next look.
            if (std::find(boxesSeen.begin(), boxesSeen.end(), box.window) != boxesSeen.end()) continue;
            boxesSeen.push_back(box.window);
            report.messageBoxes.push_back(box.text);
            dismiss(box);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    report.clientsRan = serving;
    report.processId = run.processId();
    if (serving) {
        servingHelper = run.process();
        lifeStage = "its clients";
        clients();
        servingHelper = nullptr;
        lifeStage = "waiting for it to listen again";
        // Twice, a moment apart: a fault that makes a client of its own (one
        // that opens and leaves before the connect) lets the instance listen
        // for a moment before the helper drops that client and listens again.
        for (int look = 0; look < 2 && WaitForSingleObject(run.process(), 0) != WAIT_OBJECT_0; ++look) {
            if (look != 0) Sleep(settleMs);
            static_cast<void>(waitUntilListening(testHelperPipeName, listenTimeoutMs));
        }
    }

    lifeStage = "its stop";
    TerminateProcess(watched.process.get(), 0);
    WaitForSingleObject(watched.process.get(), 5000);
    if (run.waitForExit(5000) == STILL_ACTIVE) {
        report.servedPastStop = true;
        endServingOfPastStop(run);
    }
    report.exitCode = run.waitForExit(0);
    const DWORD exitSeen = report.exitCode;
    readReport(outputPath, report);
    report.exitCode = exitSeen;  // what the process ended with, whatever it printed
    report.hookRecord = run.hookRecord();
    report.stuck = watch.stuck();
    return report;
}

// Tries at least once, even with a time-out of 0, then every 5 ms until the deadline or the
// helper's end. A missing pipe and a busy instance are treated alike; the caller gets an empty
// handle.
UniqueHandle connectToHelper(DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        UniqueHandle client = adoptHandle(CreateFileW(testHelperPipeName, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                      OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
        if (client) {
            // Under Wine this can fail for a moment right after the connect. The
            // client keeps its connection either way: closing it here would make
            // it a client that left at once, which is a different test.
            DWORD mode = PIPE_READMODE_MESSAGE;
            // A client end opens in byte mode; message mode lets a read stop at the end of one
            // message. Up to 20 tries 5 ms apart allow about 100 ms.
            for (int attempt = 0; attempt < 20 && !SetNamedPipeHandleState(client.get(), &mode, nullptr, nullptr);
                 ++attempt) {
                Sleep(5);
            }
            return client;
        }
        if (GetTickCount64() >= deadline || helperEnded()) return client;
        Sleep(5);
    }
}

std::wstring ask(const std::wstring& request, DWORD openTimeoutMs, DWORD pauseMs) {
    const UniqueHandle client = connectToHelper(openTimeoutMs);
    if (!client) return L"<not served>";
    if (pauseMs != 0) Sleep(pauseMs);
    // One more than size() sends the terminating NUL along, which c_str() guarantees to be there.
    ClientIo io = writeMessage(client.get(), std::wstring_view(request.c_str(), request.size() + 1));
    // The read is tried only after a successful write, so one error check below covers both steps.
    if (io.error == ERROR_SUCCESS) io = readMessage(client.get());
    if (io.error == ERROR_SUCCESS) return sentText(io.bytes);
    // ERROR_NO_DATA is what a write gets when the pipe is being closed, so it means a dropped
    // client just as a disconnect does.
    if (isDisconnect(io.error) || io.error == ERROR_NO_DATA) return L"<dropped>";
    return L"<error " + std::to_wstring(io.error) + L">";
}

// Sends 9000 bytes in a single message and tells only whether it was answered. The text of a reply
// is not kept, so <answered> stands for whatever came back.
std::wstring sendOversized() {
    const UniqueHandle client = connectToHelper(2000);
    if (!client) return L"<not served>";
    const std::vector<char> message(9000, 'x');
    ClientIo io = writeMessage(client.get(), message.data(), static_cast<DWORD>(message.size()));
    if (io.error == ERROR_SUCCESS) io = readMessage(client.get());
    if (io.error == ERROR_SUCCESS) return L"<answered>";
    return isDisconnect(io.error) || io.error == ERROR_NO_DATA ? L"<dropped>" : L"<error " + std::to_wstring(io.error) + L">";
}

// Nothing is written: the handle is a temporary that ends with the return expression, so the
// client is gone right after connecting.
std::wstring openAndLeave() { return connectToHelper(2000) ? L"<left>" : L"<not served>"; }

// The process id keeps the events of different lives apart. Whoever creates the event must build
// its name here too, or endServingOfPastStop will not find it.
std::wstring servingEndEventName(DWORD lifeProcessId) {
    return L"hookhelper-fault-serving-end-" + std::to_wstring(lifeProcessId);
}

}  // namespace hookhelper

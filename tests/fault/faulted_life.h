#pragma once
// The helper's whole life under fault injection, in a process of its own: the
// fault test program copied beside the stand-in hook library and started in
// its --helper-life mode, watching a process the test ends. The test acts as
// the application's clients meanwhile, then reads what the life left behind.

#include <windows.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/unique_handle.h"
#include "tests/fault/fault_injection.h"

namespace hookhelper {

struct LifeReport {
    // Printed by the helper's process after its life (present when `reported`).
    bool reported = false;
    DWORD exitCode = STILL_ACTIVE;   // the process's exit code when it ended
    long handlesBefore = -1;         // handles of the process before and after the life
    long handlesAfter = -1;
    unsigned damagedGuards = 0;
    unsigned injected = 0;
    std::vector<std::wstring> debugOutput;  // what went to the debugger
    std::map<std::string, unsigned> calls;  // intercepted calls of the life
    std::vector<TracedCall> trace;          // the life's calls in order (see callTrace)
    // Seen from outside.
    std::vector<std::string> lines;         // standard output, the report left out
    std::vector<std::string> hookRecord;    // the stand-in hook library's record
    std::vector<std::wstring> messageBoxes; // texts of the message boxes shown (and dismissed)
    bool servedPastStop = false;            // still running after the watched process ended
    bool clientsRan = false;                // the helper's pipe was seen, so its clients ran
    bool stuck = false;                     // not back within a minute: its processes were ended
    DWORD processId = 0;                    // the helper's own
};

// The event a life that serves past its stop waits for (fault_injection.h,
// endServingOnSignal): set by the test, it ends serving with a failed wait.
[[nodiscard]] std::wstring servingEndEventName(DWORD lifeProcessId);

// One line per fact, after the helper's own output.
[[nodiscard]] std::string formatReport(const LifeReport& report);
// "Function:call:error:kind:argument", kind F (fail), P (report pending), U
// (pending, unsent) or R (realistic); argument 0 for any.
[[nodiscard]] std::wstring formatFault(const Fault& fault);
[[nodiscard]] std::optional<Fault> parseFault(const std::wstring& text);

// Lives one helper life with `faults`; `clients` runs once the helper serves
// (not at all when it never does); once the helper listens again (or has
// ended), the watched process is ended, so that the stop always meets an
// instance that waits for a client.
// `hookLibrary`: the stand-in variant the life loads (helper_run.h).
[[nodiscard]] LifeReport liveFaultedLife(const std::vector<Fault>& faults, const std::function<void()>& clients,
                                         const std::wstring& hookLibrary = L"vandrelhook_x64.dll");
// The process id of the life whose clients are running (0 outside them).
[[nodiscard]] DWORD servingLifeId();

// A client of the helper's pipe, connected within `timeoutMs` whatever the
// failures meanwhile (a pipe that exists may still refuse a client for a
// moment); null after that.
[[nodiscard]] UniqueHandle connectToHelper(DWORD timeoutMs);

// The text of a reply as sent: its one terminating NUL taken off, or
// "<not NUL-ended>" and the whole text when it does not end with exactly that.
[[nodiscard]] std::wstring sentText(const std::vector<char>& bytes);

// Client steps against the helper's pipe. The reply as sentText gives it, or "<not served>" (no instance could be opened within `openTimeoutMs`),
// "<dropped>" (the server ended the connection), "<error N>".
[[nodiscard]] std::wstring ask(const std::wstring& request, DWORD openTimeoutMs = 2000, DWORD pauseMs = 0);
// A message larger than the request buffer; the server drops the client.
[[nodiscard]] std::wstring sendOversized();
// Opens the pipe and closes it again without a word: "<left>", or "<not
// served>" when no instance could be opened.
[[nodiscard]] std::wstring openAndLeave();

[[nodiscard]] std::string narrow(const std::wstring& text);

}  // namespace hookhelper

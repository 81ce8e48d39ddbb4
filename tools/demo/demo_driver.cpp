#include "demo/demo_driver.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/stand_in_hook.h"
#include "hookhelper/client.h"
#include "platform/unique_handle.h"
#include "toolkit/child_process.h"
#include "console/console_text.h"

namespace hookhelper {

namespace {

// Every wait is bounded, and all of them together stay under a minute.
constexpr ULONGLONG queriesLimitMs = 30000;
constexpr DWORD applicationEndMs = 5000;
constexpr DWORD helperEndMs = 10000;
constexpr ULONGLONG drainLimitMs = 3000;

struct Application {
    UniqueHandle process;
    DWORD id = 0;
    UniqueHandle input;   // closing it tells the application to end
    std::optional<LineReader> output;
};

bool startApplication(Application& application, bool stay) {
    ChildPipes pipes;
    if (!makeChildPipes(pipes)) return false;
    application.input = std::move(pipes.input);
    application.output.emplace(std::move(pipes.output));
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    ChildProcess started = startProcess(self, stay ? std::vector<std::wstring>{L"--app", L"--stay"}
                                                   : std::vector<std::wstring>{L"--app"},
                                        {.standardInput = pipes.childInput.get(),
                                         .standardOutput = pipes.childOutput.get(),
                                         .standardError = GetStdHandle(STD_ERROR_HANDLE)});
    application.process = std::move(started.process);
    application.id = started.id;
    return static_cast<bool>(application.process);
}

bool fileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Waits for a process; its exit code, or none when it still runs after `timeoutMs`.
std::optional<DWORD> exitCodeAfter(HANDLE process, DWORD timeoutMs) {
    if (WaitForSingleObject(process, timeoutMs) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return code;
}

// Relays the application's lines until it reports "@done"; keeps the helper's handle.
bool relayQueries(LineReader& output, UniqueHandle& helper) {
    const ULONGLONG deadline = GetTickCount64() + queriesLimitMs;
    while (std::optional<std::string> line = output.next(deadline)) {
        if (*line == "@done") return true;
        if (line->rfind("@helper ", 0) == 0) {
            // Opened while the application lives, so the helper cannot be gone yet.
            const DWORD helperId = std::stoul(line->substr(8));
            helper.reset(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, helperId));
            continue;
        }
        writeOut(fromUtf8(*line) + L"\n");
    }
    writeOut(L"\nThe application did not get through its queries within " +
             std::to_wstring(queriesLimitMs / 1000) + L" s.\n");
    return false;
}

// Keeps the application and its helper running, and says how to ask the
// helper, until a line or the end of input comes on standard input.
void waitWhileTheUserAsks(DWORD applicationId, std::wstring queryCommand) {
    if (queryCommand.empty()) queryCommand = L"\"" + programFolder() + L"\\hookhelper-query.exe\"";
    const std::wstring id = std::to_wstring(applicationId);
    writeOut(L"\nThe application (process " + id + L") and its helper keep running. Ask the helper yourself,\n"
             L"from another terminal (any size and title; the reply names the best-fitting window):\n\n  " +
             queryCommand + L" --explain " + id + L" 800,600,DemoMain\n\n"
             L"Press Enter here to end the application; the helper then unhooks and exits.\n");
    char unit = 0;
    DWORD read = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &unit, 1, &read, nullptr) && read == 1 && unit != '\n') {
    }
}

// Lets the application end and waits for it and then its helper; the helper's exit code.
std::optional<DWORD> endApplicationAndHelper(Application& application, const UniqueHandle& helper) {
    application.input.reset();  // "quit": the application closes its windows and ends
    const std::optional<DWORD> applicationCode = exitCodeAfter(application.process.get(), applicationEndMs);
    if (!applicationCode) TerminateProcess(application.process.get(), 1);
    writeOut(L"\nThe application has ended" +
             (applicationCode ? L" (exit code " + std::to_wstring(*applicationCode) + L")." : L": it had to be ended.") +
             L"\n");
    if (!helper) return std::nullopt;
    const std::optional<DWORD> helperCode = exitCodeAfter(helper.get(), helperEndMs);
    if (!helperCode) TerminateProcess(helper.get(), 1);
    writeOut(helperCode ? L"hookhelper_x64.exe saw it end, unhooked and exited with code " +
                              std::to_wstring(*helperCode) + L".\n"
                        : L"hookhelper_x64.exe still ran " + std::to_wstring(helperEndMs / 1000) +
                              L" s later and was ended.\n");
    return helperCode;
}

// Reads `output` until its writers are gone (the application's end closes the
// last one) or until `stopAt` (GetTickCount64), which may be moved meanwhile.
void readToTheEnd(LineReader& output, const std::atomic<ULONGLONG>& stopAt, std::vector<std::string>& lines) {
    for (;;) {
        const ULONGLONG until = std::min(stopAt.load(), GetTickCount64() + 200);
        if (std::optional<std::string> line = output.next(until)) {
            lines.push_back(*line);
            continue;
        }
        if (GetTickCount64() < until || until >= stopAt.load()) return;  // writers gone, or time is up
    }
}

// Ends the application and its helper (after the user's own queries with
// --stay) while a thread of its own reads what the application still writes:
// a pipe nobody reads would stall it once its buffer is full. (The helper,
// started by hookhelper::startHelper, has no standard handles of the
// application's.) Returns the helper's exit code.
std::optional<DWORD> endReadingOn(Application& application, const UniqueHandle& helper, bool stay,
                                  const std::wstring& queryCommand) {
    std::vector<std::string> lateLines;
    std::atomic<ULONGLONG> stopAt = std::numeric_limits<ULONGLONG>::max();
    std::thread reader([&] { readToTheEnd(*application.output, stopAt, lateLines); });
    if (stay) waitWhileTheUserAsks(application.id, queryCommand);
    const std::optional<DWORD> helperCode = endApplicationAndHelper(application, helper);
    stopAt = GetTickCount64() + drainLimitMs;
    reader.join();
    for (const std::string& line : lateLines) writeOut(L"application: " + fromUtf8(line) + L"\n");
    return helperCode;
}

bool recordShowsHookLifetime(const std::vector<std::string>& record) {
    bool setHook = false;
    bool unsetHook = false;
    for (const std::string& line : record) {
        setHook = setHook || (line.rfind("SetHook ", 0) == 0 && line.find("-> 1") != std::string::npos);
        unsetHook = unsetHook || (setHook && line == "UnsetHook");
    }
    return setHook && unsetHook;
}

// Whether another process serves the helper's pipe already, and which: a demo
// that goes on would only see its own helper refused, and would clear the
// stand-in record that the other run is still writing. Said with what to do.
bool helperPipeTaken() {
    HANDLE opened = detail::openPipe(helperPipeName);
    DWORD error = opened == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (error == ERROR_PIPE_BUSY && WaitNamedPipeW(helperPipeName, 2000)) {
        opened = detail::openPipe(helperPipeName);
        error = opened == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    }
    UniqueHandle pipe = adoptHandle(opened);
    if (!pipe && error != ERROR_PIPE_BUSY) return false;  // nobody serves it
    const DWORD server = detail::serverOf(pipe.get());
    pipe.reset();
    const std::wstring id = server != 0 ? std::to_wstring(server) : L"<id>";
    const std::wstring program = server != 0 ? processName(server) : L"?";
    writeError(L"hookhelper-demo: another process serves the helper's pipe " + std::wstring(helperPipeName) +
               (server != 0 ? L": process " + id + (program == L"?" ? L"" : L" (" + program + L")") : L"") +
               L".\n"
               L"It is most likely the helper of a demo still running with --stay: press Enter in that demo's\n"
               L"terminal to end it. Otherwise end the process (taskkill /PID " + id +
               L" /F; from Linux: ./dev wine taskkill /PID " + id + L" /F)\n"
               L"and run the demo again. Nothing was started, and that run's record is left as it is.\n");
    return true;
}

}  // namespace

int runDemoDriver(const DemoOptions& options) {
    const std::wstring folder = programFolder();
    const std::wstring logPath = folder + L"\\" + standInRecordName;
    for (const wchar_t* needed : {L"hookhelper_x64.exe", L"vandrelhook_x64.dll"}) {
        if (!fileExists(folder + L"\\" + needed)) {
            writeError(L"hookhelper-demo: " + folder + L"\\" + needed + L" is missing; build the win preset first\n");
            return 1;
        }
    }
    if (helperPipeTaken()) return 1;
    DeleteFileW(logPath.c_str());
    writeOut(L"hookhelper demo: a sample application, its helper hookhelper_x64.exe and the stand-in\n"
             L"hook library vandrelhook_x64.dll (which only records its calls), all in\n  " + folder + L"\n");

    Application application;
    if (!startApplication(application, options.stay)) {
        writeError(L"hookhelper-demo: cannot start the sample application\n");
        return 1;
    }
    // The application's output, which its helper shares, is read without a
    // pause from here to the end: relayed during the queries, then by endReadingOn.
    UniqueHandle helper;
    const bool answered = relayQueries(*application.output, helper);
    const std::optional<DWORD> helperCode =
        endReadingOn(application, helper, answered && options.stay, options.queryCommand);

    const std::vector<std::string> record = standInRecord(folder);
    writeOut(L"\nThe stand-in hook library's record (vandrelhook_x64.log):\n");
    for (const std::string& line : record) writeOut(L"  " + fromUtf8(line) + L"\n");
    const bool success = answered && helperCode == 0u && recordShowsHookLifetime(record);
    writeOut(success ? L"\nDemo complete.\n" : L"\nDemo FAILED.\n");
    return success ? 0 : 1;
}

}  // namespace hookhelper

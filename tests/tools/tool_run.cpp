/*
 * Runs a program as a child whose output goes to temporary files, so it can print any amount
 * without blocking while nobody reads. The constructor opens both files and starts the child;
 * finishing waits for it or ends it, and only then reads the files back. A run dropped without
 * finishing ends its child on destruction.
 */
#include "tests/tools/tool_run.h"

#include <stdexcept>

#include "toolkit/child_process.h"
#include "toolkit/message_text.h"

namespace hookhelper {
namespace {

// A temporary file that the child inherits as an output handle; it goes away
// when the last handle to it is closed.
UniqueHandle temporaryOutput() {
    wchar_t folder[MAX_PATH] = {};
    wchar_t path[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    // With 0 as its number the call picks an unused name and creates the file, which is why it is
    // opened below with CREATE_ALWAYS.
    if (!GetTempFileNameW(folder, L"hhq", 0, path)) throw std::runtime_error("GetTempFileNameW failed");
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    UniqueHandle file = adoptHandle(CreateFileW(path, GENERIC_READ | GENERIC_WRITE,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inheritable,
                                                CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!file) throw std::runtime_error("cannot create a temporary output file");
    return file;
}

std::string readAll(HANDLE file) {
    // The child wrote through an inherited handle that shares this one's file position, so reading
    // must first go back to the start.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    std::string text;
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) {
        for (DWORD index = 0; index < read; ++index) {
            if (chunk[index] != '\r') text.push_back(chunk[index]);
        }
    }
    return text;
}

}  // namespace

ToolRun::ToolRun(const std::wstring& program, const std::vector<std::wstring>& arguments)
    : out_(temporaryOutput()), err_(temporaryOutput()) {
    // Taken before the start, so the measured time includes starting the process.
    started_ = std::chrono::steady_clock::now();
    // A bare file name is a program of the build folder; a path is taken as given.
    const bool isPath = program.find_first_of(L"\\/:") != std::wstring::npos;
    process_ = startProcess(isPath ? program : programFolder() + L"\\" + program, arguments,
                            {.standardOutput = out_.get(), .standardError = err_.get()})
                   .process;
    if (!process_) throw std::runtime_error("cannot start " + asciiOrEscaped(program));
}

ToolRun::~ToolRun() {
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.get(), 99);
        // Termination is only requested by the call above; the wait lets it complete.
        WaitForSingleObject(process_.get(), 10000);
    }
}

ToolOutcome ToolRun::finish(DWORD timeoutMs) {
    ToolOutcome outcome;
    if (WaitForSingleObject(process_.get(), timeoutMs) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process_.get(), &outcome.exitCode);
    } else {
        TerminateProcess(process_.get(), 99);
        WaitForSingleObject(process_.get(), 10000);
        // Replaces the 99 given above, so callers can tell a time-out from an exit code of the
        // program's own.
        outcome.exitCode = STILL_ACTIVE;
    }
    outcome.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
    outcome.out = readAll(out_.get());
    outcome.err = readAll(err_.get());
    return outcome;
}

ToolOutcome runQueryTool(const std::vector<std::wstring>& arguments) { return ToolRun(queryTool, arguments).finish(); }

}  // namespace hookhelper

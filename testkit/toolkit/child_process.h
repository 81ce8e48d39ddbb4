#pragma once
// Starting child processes: the demo its application and the helper, the
// fixtures the window farm, the tests the helper and the tools.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/unique_handle.h"

namespace hookhelper {

// The folder of the running program, without a trailing backslash: the build
// puts the tools, the fixture programs and the tests side by side there.
[[nodiscard]] std::wstring programFolder();

// How a child process is started; the defaults start it like a shell would.
struct ChildProcessOptions {
    DWORD creationFlags = 0;  // CREATE_SUSPENDED, CREATE_NO_WINDOW, ...
    // The child's standard handles, inherited by it (they must be inheritable).
    // When all three are null the child gets the usual ones.
    HANDLE standardInput = nullptr;
    HANDLE standardOutput = nullptr;
    HANDLE standardError = nullptr;
    // The security descriptor of the new process object; null: the default one.
    PSECURITY_DESCRIPTOR processSecurity = nullptr;
    std::wstring currentDirectory{};  // empty: ours
};

struct ChildProcess {
    UniqueHandle process;  // null when the start failed (the last error says why)
    DWORD id = 0;
    // Its first thread, kept only when it was started with CREATE_SUSPENDED,
    // for ResumeThread.
    UniqueHandle suspendedThread;
};

// Starts `program` (a full path) with `arguments`, each quoted so that the
// child reads it back unchanged.
[[nodiscard]] ChildProcess startProcess(const std::wstring& program, const std::vector<std::wstring>& arguments,
                                        const ChildProcessOptions& options = {});

// A child's standard input and output as two pipes. The child's ends are
// inheritable and go to startProcess; ours are not, so that no other child
// holds them and the child sees the end of its input when we close ours.
struct ChildPipes {
    UniqueHandle childInput;   // the child reads here
    UniqueHandle childOutput;  // the child writes here
    UniqueHandle input;        // we write the child's input here
    UniqueHandle output;       // we read the child's output here
};
// False with the last error set when a pipe cannot be made.
[[nodiscard]] bool makeChildPipes(ChildPipes& pipes);

// Lines from a child's standard output, each wait bounded.
class LineReader {
public:
    explicit LineReader(UniqueHandle pipe) : pipe_(std::move(pipe)) {}

    // The next line without its line end, or none when the writers are gone or
    // `deadline` (GetTickCount64) has passed.
    [[nodiscard]] std::optional<std::string> next(ULONGLONG deadline);

private:
    UniqueHandle pipe_;
    std::string pending_;
};

}  // namespace hookhelper

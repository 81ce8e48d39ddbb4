// Two demos at once: the first keeps its application and helper (--stay), the
// second finds the product's pipe name served. The second must say which
// process serves it and how to end it, start nothing, and leave the first
// run's stand-in record alone, so that the first still ends complete.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "hookhelper/client.h"
#include "tests/support/test_pipe_client.h"
#include "tests/tools/tool_run.h"
#include "toolkit/child_process.h"

namespace hookhelper {
namespace {

constexpr ULONGLONG demoLimitMs = 90000;

// The number after `marker` in `text`; empty when there is none.
std::string numberAfter(const std::string& text, const std::string& marker) {
    const size_t start = text.find(marker);
    if (start == std::string::npos) return {};
    const size_t digits = start + marker.size();
    return text.substr(digits, text.find_first_not_of("0123456789", digits) - digits);
}

TEST(DemoTwice, TheSecondNamesTheServingHelperAndTheFirstEndsComplete) {
    if (pipeExists(helperPipeName)) GTEST_SKIP() << "\\\\.\\pipe\\vandelhookhelper is served already";
    ChildPipes pipes;
    ASSERT_TRUE(makeChildPipes(pipes));
    const ChildProcess first = startProcess(programFolder() + L"\\hookhelper-demo.exe", {L"--stay", L"QUERY"},
                                            {.standardInput = pipes.childInput.get(),
                                             .standardOutput = pipes.childOutput.get(),
                                             .standardError = pipes.childOutput.get()});
    ASSERT_TRUE(first.process) << "cannot start hookhelper-demo.exe: " << GetLastError();
    pipes.childInput.reset();
    pipes.childOutput.reset();
    LineReader output(std::move(pipes.output));
    const ULONGLONG deadline = GetTickCount64() + demoLimitMs;
    std::string firstOut;
    while (firstOut.find("Press Enter here") == std::string::npos) {
        const std::optional<std::string> line = output.next(deadline);
        ASSERT_TRUE(line) << "the first demo never got to its queries by hand:\n" << firstOut;
        firstOut += *line + "\n";
    }
    const std::string helperId = numberAfter(firstOut, "(helper process ");
    ASSERT_FALSE(helperId.empty()) << firstOut;

    const ToolOutcome second = ToolRun(L"hookhelper-demo.exe", {}).finish(60000);
    EXPECT_EQ(second.exitCode, 1u) << second.out << second.err;
    for (const std::string& part : {"another process serves the helper's pipe \\\\.\\pipe\\vandelhookhelper: process " +
                                        helperId + " (",
                                    std::string("hookhelper_x64.exe)"), std::string("press Enter in that demo's"),
                                    "taskkill /PID " + helperId + " /F"}) {
        EXPECT_NE(second.err.find(part), std::string::npos) << part << "\n" << second.err;
    }
    EXPECT_EQ(second.out.find("The application started"), std::string::npos) << "the second started anyway:\n"
                                                                              << second.out;

    DWORD written = 0;
    ASSERT_TRUE(WriteFile(pipes.input.get(), "\n", 1, &written, nullptr));
    while (const std::optional<std::string> line = output.next(deadline)) firstOut += *line + "\n";
    ASSERT_EQ(WaitForSingleObject(first.process.get(), 10000), WAIT_OBJECT_0) << firstOut;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(first.process.get(), &code);
    EXPECT_EQ(code, 0u) << firstOut;
    EXPECT_NE(firstOut.find(" -> 1\n  UnsetHook\n  detach\n"), std::string::npos)
        << "the first run's record lost its lines:\n" << firstOut;
    EXPECT_NE(firstOut.find("\nDemo complete.\n"), std::string::npos) << firstOut;
}

}  // namespace
}  // namespace hookhelper

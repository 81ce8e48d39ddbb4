#pragma once
// Runs a tool built beside the test (hookhelper-query.exe, hookhelper-demo.exe)
// as a child process and collects what it printed.

#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/unique_handle.h"

namespace hookhelper {

struct ToolOutcome {
    DWORD exitCode = STILL_ACTIVE;  // STILL_ACTIVE: it had to be ended after the time-out
    std::string out;                // standard output, UTF-8, carriage returns removed
    std::string err;                // standard error, likewise
    std::chrono::milliseconds took{};
};

class ToolRun {
public:
    // Starts `program` (a file name in the test's folder, or a full path) with these arguments;
    // its output goes to temporary files.
    ToolRun(const std::wstring& program, const std::vector<std::wstring>& arguments);
    ToolRun(const ToolRun&) = delete;
    ToolRun& operator=(const ToolRun&) = delete;
    ~ToolRun();

    // Waits for the tool to end (ends it after `timeoutMs`) and reads its output.
    ToolOutcome finish(DWORD timeoutMs = 30000);

private:
    UniqueHandle process_;
    UniqueHandle out_;
    UniqueHandle err_;
    std::chrono::steady_clock::time_point started_;
};

// Runs hookhelper-query.exe and waits for it: for runs that need nothing in between.
[[nodiscard]] ToolOutcome runQueryTool(const std::vector<std::wstring>& arguments);

inline constexpr wchar_t queryTool[] = L"hookhelper-query.exe";

}  // namespace hookhelper

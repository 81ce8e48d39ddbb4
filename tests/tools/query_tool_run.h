#pragma once
// Runs hookhelper-query.exe (built beside the test) as a child process and
// collects what it printed.

#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/unique_handle.h"

struct ToolOutcome {
    DWORD exitCode = STILL_ACTIVE;  // STILL_ACTIVE: it had to be ended after the time-out
    std::string out;                // standard output, UTF-8, carriage returns removed
    std::string err;                // standard error, likewise
    std::chrono::milliseconds took{};
};

class QueryToolRun {
public:
    // Starts the tool with these arguments; its output goes to temporary files.
    explicit QueryToolRun(const std::vector<std::wstring>& arguments);
    QueryToolRun(const QueryToolRun&) = delete;
    QueryToolRun& operator=(const QueryToolRun&) = delete;
    ~QueryToolRun();

    // Waits for the tool to end (ends it after `timeoutMs`) and reads its output.
    ToolOutcome finish(DWORD timeoutMs = 30000);

private:
    UniqueHandle process_;
    UniqueHandle out_;
    UniqueHandle err_;
    std::chrono::steady_clock::time_point started_;
};

// Starts the tool and waits for it: for runs that need nothing in between.
[[nodiscard]] ToolOutcome runQueryTool(const std::vector<std::wstring>& arguments);

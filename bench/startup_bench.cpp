// The helper's start-up against its floor: the time from CreateProcess until
// its pipe accepts a client, and its working set then, for the shipped
// helper and for minimal_helper.exe (user32, advapi32, the hook library and
// its SetHook, one overlapped pipe instance), both started from one folder
// beside the stand-in hook library, on the helper's own pipe name, in
// interleaved rounds (the order alternating). Medians of each; the goal is
// both ratios at most 1.05.
//   usage: startup_bench.exe [ROUNDS]   (default 15)
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "hookhelper/client.h"
#include "toolkit/child_process.h"

namespace {

struct Sample {
    double milliseconds = 0;
    double megabytes = 0;
};

double secondsPerTick() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1.0 / static_cast<double>(frequency.QuadPart);
}

// Starts PROGRAM with ARGUMENTS and waits until the pipe accepts a client;
// measures, then ends the program (by its handle). False when it never serves.
bool measure(const std::wstring& program, const std::vector<std::wstring>& arguments, Sample& sample) {
    hookhelper::ChildProcessOptions options;
    options.creationFlags = CREATE_NO_WINDOW;
    LARGE_INTEGER start;
    LARGE_INTEGER served;
    QueryPerformanceCounter(&start);
    const hookhelper::ChildProcess started = hookhelper::startProcess(program, arguments, options);
    if (!started.process) {
        std::fprintf(stderr, "cannot start %ls: %lu\n", program.c_str(), GetLastError());
        return false;
    }
    const HANDLE process = started.process.get();
    HANDLE client = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 20000 && client == INVALID_HANDLE_VALUE; ++attempt) {
        client = CreateFileW(hookhelper::helperPipeName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                             nullptr);
        if (client == INVALID_HANDLE_VALUE) {
            if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
                break;
            }
            Sleep(1);
        }
    }
    QueryPerformanceCounter(&served);
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    const bool ok = client != INVALID_HANDLE_VALUE &&
                    K32GetProcessMemoryInfo(process, &memory, sizeof memory) != FALSE;
    sample.milliseconds = static_cast<double>(served.QuadPart - start.QuadPart) * secondsPerTick() * 1000.0;
    sample.megabytes = static_cast<double>(memory.WorkingSetSize) / (1024.0 * 1024.0);
    if (client != INVALID_HANDLE_VALUE) {
        CloseHandle(client);
    }
    TerminateProcess(process, 0);
    WaitForSingleObject(process, 10000);
    if (!ok) {
        std::fprintf(stderr, "%ls did not serve the pipe\n", program.c_str());
    }
    return ok;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int rounds = argc > 1 ? std::max(1, static_cast<int>(std::wcstol(argv[1], nullptr, 10))) : 15;
    const std::wstring folder = hookhelper::programFolder();
    const std::wstring helper = folder + L"\\hookhelper_x64.exe";
    const std::wstring minimal = folder + L"\\minimal_helper.exe";
    const std::vector<std::wstring> processId{std::to_wstring(GetCurrentProcessId())};
    const std::vector<std::wstring> minimalArguments{processId[0], hookhelper::helperPipeName};
    std::vector<double> helperTimes, helperSets, minimalTimes, minimalSets;
    Sample sample;
    // One start of each first, not counted: the system's caches warm up.
    if (!measure(helper, processId, sample) || !measure(minimal, minimalArguments, sample)) {
        return 1;
    }
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool helperTurn = (turn == 0) == (round % 2 == 0);
            if (!measure(helperTurn ? helper : minimal, helperTurn ? processId : minimalArguments, sample)) {
                return 1;
            }
            (helperTurn ? helperTimes : minimalTimes).push_back(sample.milliseconds);
            (helperTurn ? helperSets : minimalSets).push_back(sample.megabytes);
        }
    }
    const double helperTime = median(helperTimes), minimalTime = median(minimalTimes);
    const double helperSet = median(helperSets), minimalSet = median(minimalSets);
    std::printf("start-up until the pipe is served (median of %d): helper %.1f ms, minimal %.1f ms, ratio %.3f\n",
                rounds, helperTime, minimalTime, helperTime / minimalTime);
    std::printf("working set then (median of %d):               helper %.2f MB, minimal %.2f MB, ratio %.3f\n",
                rounds, helperSet, minimalSet, helperSet / minimalSet);
    const bool met = helperTime / minimalTime <= 1.05 && helperSet / minimalSet <= 1.05;
    std::printf("goal (both ratios at most 1.05): %s\n", met ? "met" : "NOT met");
    return met ? 0 : 3;
}

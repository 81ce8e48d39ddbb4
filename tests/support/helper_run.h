#pragma once
// Runs the helper from a fresh temporary folder beside a stand-in hook
// library, as the application would start it: the tests' build of it, which
// serves the tests' pipe name, copied in as hookhelper_x64.exe.

#include <windows.h>

#include <string>
#include <vector>

#include "platform/unique_handle.h"

namespace hookhelper {

// The helper built from the helper's sources for the tests (app/main.cpp):
// it serves testHelperPipeName.
inline constexpr wchar_t testHelperProgram[] = L"hookhelper_x64_test.exe";

class HelperRun {
public:
    // `hookLibrary`: the stand-in variant copied in as vandrelhook_x64.dll
    // (e.g. L"vandrelhook_x64.dll", L"vandrelhook_no_sethook.dll"), or empty
    // for a folder without any hook library. `program`: a program of the build
    // folder started in place of the helper: the tests' helper, copied in as
    // hookhelper_x64.exe, or another one copied in under its own name (a test
    // program that runs the helper's life under fault injection).
    explicit HelperRun(const std::wstring& hookLibrary = L"vandrelhook_x64.dll",
                       const std::wstring& program = testHelperProgram);
    ~HelperRun();
    HelperRun(const HelperRun&) = delete;
    HelperRun& operator=(const HelperRun&) = delete;

    [[nodiscard]] const std::wstring& folder() const noexcept { return folder_; }

    // Makes the stand-in's SetHook fail.
    void makeSetHookFail() const;

    // Starts the helper with these arguments, without a console window, in
    // `currentDirectory` (empty: the test's own). Only one helper per HelperRun.
    void start(const std::vector<std::wstring>& arguments, const std::wstring& currentDirectory = L"");
    [[nodiscard]] DWORD processId() const noexcept { return processId_; }
    [[nodiscard]] HANDLE process() const noexcept { return process_.get(); }

    // Waits for the helper to end; returns its exit code, or STILL_ACTIVE when
    // it is still running after `timeoutMs`.
    DWORD waitForExit(DWORD timeoutMs = 20000) const;

    // Waits until the tests' pipe exists (the helper is serving).
    [[nodiscard]] bool waitUntilServing(DWORD timeoutMs = 20000) const;

    // The stand-in library's record: "attach <pid>", "SetHook <pid> -> 1", "UnsetHook", "detach".
    [[nodiscard]] std::vector<std::string> hookRecord() const;

    // Ends the helper if it still runs (only this helper, by its handle).
    void kill() noexcept;

private:
    std::wstring folder_;
    std::wstring program_;
    UniqueHandle process_;
    DWORD processId_ = 0;
};

}  // namespace hookhelper

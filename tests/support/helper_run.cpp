#include "tests/support/helper_run.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tests/support/test_pipe_name.h"
#include "tests/support/test_pipe_client.h"
#include "fixtures/stand_in_hook.h"
#include "toolkit/child_process.h"
#include "toolkit/message_text.h"

namespace hookhelper {

namespace {

std::wstring makeTemporaryFolder() {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    static int counter = 0;
    // A program ended from outside leaves its folders behind, and a later
    // process may get its id: such a name is passed over.
    for (;;) {
        std::wstring folder = std::wstring(base) + L"hookhelper-e2e-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++counter);
        if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot create temporary folder");
    }
}

void copyInto(const std::wstring& from, const std::wstring& to) {
    if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) {
        throw std::runtime_error("cannot copy " + asciiOrEscaped(from));
    }
}

void removeFolder(const std::wstring& folder) {
    WIN32_FIND_DATAW entry{};
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = entry.cFileName;
            // DeleteFileW removes files but no directories, and RemoveDirectoryW needs an empty
            // folder, so a subfolder would keep the whole folder in place.
            if (name != L"." && name != L"..") DeleteFileW((folder + L"\\" + name).c_str());
        } while (FindNextFileW(search, &entry));
        // An open search can keep the folder in use, so it is closed before the folder is removed.
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

}  // namespace

HelperRun::HelperRun(const std::wstring& hookLibrary, const std::wstring& program)
    : folder_(makeTemporaryFolder()), program_(program == testHelperProgram ? L"hookhelper_x64.exe" : program) {
    const std::wstring bin = programFolder();
    copyInto(bin + L"\\" + program, folder_ + L"\\" + program_);
    if (!hookLibrary.empty()) copyInto(bin + L"\\" + hookLibrary, folder_ + L"\\vandrelhook_x64.dll");
}

HelperRun::~HelperRun() {
    // The program has to end first, since Windows does not delete the file of a running
    // executable.
    kill();
    removeFolder(folder_);
}

void HelperRun::makeSetHookFail() const {
    std::ofstream(std::filesystem::path(folder_ + L"\\sethook-returns-zero")).put('\n');
}

void HelperRun::start(const std::vector<std::wstring>& arguments, const std::wstring& currentDirectory) {
    // Without a console of its own, as the application starts it.
    ChildProcess started = startProcess(folder_ + L"\\" + program_, arguments,
                                        {.creationFlags = CREATE_NO_WINDOW, .currentDirectory = currentDirectory});
    if (!started.process) throw std::runtime_error("cannot start the helper");
    process_ = std::move(started.process);
    processId_ = started.id;
}

DWORD HelperRun::waitForExit(DWORD timeoutMs) const {
    // A failed wait comes back as STILL_ACTIVE too, not just a time-out.
    if (WaitForSingleObject(process_.get(), timeoutMs) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_.get(), &code);
    return code;
}

bool HelperRun::waitUntilServing(DWORD timeoutMs) const {
    return waitUntilServed(testHelperPipeName, process_.get(), timeoutMs);
}

std::vector<std::string> HelperRun::hookRecord() const {
    return standInRecord(folder_);
}

void HelperRun::kill() noexcept {
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.get(), 99);
        // TerminateProcess returns before the process is gone, so this waits up to 10 s for the
        // real end.
        WaitForSingleObject(process_.get(), 10000);
    }
}

}  // namespace hookhelper

#pragma once
// What the process path tests share: the lookup as the memo makes it, the
// output of a lookup caught in the test process, a process whose module list
// does not exist yet and the format of a diagnostic line.
#include <windows.h>
#include <fcntl.h>
#include <psapi.h>
#include <io.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fixtures/standard_output_redirect.h"
#include "fixtures/window_farm_client.h"
#include "platform/unique_handle.h"
#include "search/process_path_lookup.h"
#include "tests/fault/import_patch.h"
#include "toolkit/child_process.h"

namespace hookhelper {

// The path of the process that owns `window` (process id 0 when the system
// names none), looked up afresh: what a search without the memo would pay for
// each window.
inline std::u16string getWindowProcessPath(HWND window) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    return lookUpProcessPath(processId).path;
}

// The lookup's last step on `path`: the long form the lookup gives for this
// very process while the system names `path` (not empty) as its main module,
// as answered at this program's import table. The path itself when it cannot
// be converted, also when the long form has 260 units or more
// (ERROR_INSUFFICIENT_BUFFER), with a diagnostic line for either failure.
struct ModuleNameAnswer {
    static inline std::wstring moduleName;
    static DWORD WINAPI moduleFileName(HANDLE, HMODULE, LPWSTR name, DWORD capacity) {
        if (moduleName.size() >= capacity) return 0;
        moduleName.copy(name, moduleName.size());
        name[moduleName.size()] = L'\0';
        return static_cast<DWORD>(moduleName.size());
    }
};
inline std::u16string getLongPath(std::u16string_view path) {
    using Answer = ModuleNameAnswer;
    Answer::moduleName.assign(path.begin(), path.end());
    void* const answer = reinterpret_cast<void*>(&Answer::moduleFileName);
    void* system = patchImport("K32GetModuleFileNameExW", answer);
    const char* name = "K32GetModuleFileNameExW";
    if (!system) {
        name = "GetModuleFileNameExW";
        system = patchImport(name, answer);
    }
    if (!system) throw std::runtime_error("GetModuleFileNameExW is not imported");
    ProcessPathLookup lookup = lookUpProcessPath(GetCurrentProcessId());
    (void)patchImport(name, system);
    return std::move(lookup.path);
}

// Runs `call` with the C runtime's descriptor 1 pointed at a temporary file and
// returns its result with everything it printed, byte for byte: the file is
// binary, so the bytes are the ones the formats produce, before any text-mode
// line-end translation of the real standard output.
template <typename Call>
auto capturingStdout(Call&& call) -> std::pair<decltype(call()), std::string> {
    const int file = openTemporaryFile();
    if (file < 0) throw std::runtime_error("no temporary file for standard output");

    // Puts the real standard output back however the call ends.
    auto result = [&] {
        const StandardOutputRedirect redirect(file);
        return call();
    }();

    std::string printed;
    _lseek(file, 0, SEEK_SET);
    char chunk[512];
    for (int count; (count = _read(file, chunk, sizeof chunk)) > 0;) printed.append(chunk, static_cast<size_t>(count));
    _close(file);
    return {std::move(result), std::move(printed)};
}

// One diagnostic line as the lookup prints it.
inline std::string diagnosticLine(const char* format, DWORD errorCode) {
    char line[128];
    std::snprintf(line, sizeof line, format, static_cast<int>(errorCode));
    return line;
}

// The last-error code of a main-module name query of the test's own, 0 when
// it succeeds: what the lookup must report for the same process.
inline DWORD moduleNameQueryError(DWORD processId) {
    UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
    if (!process) return GetLastError();
    wchar_t name[MAX_PATH];
    return GetModuleFileNameExW(process.get(), nullptr, name, MAX_PATH) ? 0 : GetLastError();
}

// The window farm program started suspended and never resumed: its loader has
// not run, so the module list that GetModuleFileNameExW reads is not there,
// while the system knows its image name.
class SuspendedProcess {
public:
    SuspendedProcess() {
        ChildProcess started = startProcess(imagePath(), {}, {.creationFlags = CREATE_SUSPENDED});
        if (!started.process) throw std::runtime_error("cannot start the suspended process");
        process_ = std::move(started.process);
        id_ = started.id;
    }
    ~SuspendedProcess() {
        TerminateProcess(process_.get(), 0);
        WaitForSingleObject(process_.get(), 10000);
    }
    SuspendedProcess(const SuspendedProcess&) = delete;
    SuspendedProcess& operator=(const SuspendedProcess&) = delete;

    [[nodiscard]] DWORD id() const noexcept { return id_; }
    [[nodiscard]] static std::wstring imagePath() { return programFolder() + L"\\window_farm.exe"; }

private:
    UniqueHandle process_;
    DWORD id_ = 0;
};

}  // namespace hookhelper

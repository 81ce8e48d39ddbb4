#include "tools/child_process.h"

#include "tools/command_line.h"

std::wstring programFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring full(path, length);
    return full.substr(0, full.find_last_of(L"\\/"));
}

UniqueHandle startProcess(const std::wstring& program, const std::vector<std::wstring>& arguments,
                          STARTUPINFOW& startup, DWORD& processId, DWORD creationFlags) {
    std::wstring commandLine;
    appendArgument(commandLine, program);
    for (const std::wstring& argument : arguments) appendArgument(commandLine, argument);
    startup.cb = sizeof startup;
    const BOOL inherit = (startup.dwFlags & STARTF_USESTDHANDLES) ? TRUE : FALSE;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, inherit, creationFlags, nullptr, nullptr,
                        &startup, &info)) {
        return {};
    }
    CloseHandle(info.hThread);
    processId = info.dwProcessId;
    return UniqueHandle(info.hProcess);
}

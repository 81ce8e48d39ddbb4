#include "toolkit/child_process.h"

#include <utility>

#include "toolkit/command_line.h"

namespace hookhelper {

std::wstring programFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring full(path, length);
    return full.substr(0, full.find_last_of(L"\\/"));
}

ChildProcess startProcess(const std::wstring& program, const std::vector<std::wstring>& arguments,
                          const ChildProcessOptions& options) {
    std::wstring commandLine;
    appendArgument(commandLine, program);
    for (const std::wstring& argument : arguments) appendArgument(commandLine, argument);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    const bool passesHandles = options.standardInput || options.standardOutput || options.standardError;
    if (passesHandles) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = options.standardInput;
        startup.hStdOutput = options.standardOutput;
        startup.hStdError = options.standardError;
    }
    SECURITY_ATTRIBUTES processSecurity{sizeof processSecurity, options.processSecurity, FALSE};
    PROCESS_INFORMATION info{};
    // Wine, under heavy load, now and then fails a start with
    // ERROR_INTERNAL_ERROR when the new process dies while it initialises,
    // before any of its code ran; Windows does not answer that for a program
    // that exists. Such a start is tried again, a few times, so that a fixture
    // does not fail a test for its host's load.
    constexpr int attempts = 3;
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessW(program.c_str(), commandLine.data(), options.processSecurity ? &processSecurity : nullptr,
                           nullptr, passesHandles ? TRUE : FALSE, options.creationFlags, nullptr,
                           options.currentDirectory.empty() ? nullptr : options.currentDirectory.c_str(), &startup,
                           &info)) {
            break;
        }
        if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == attempts) return {};
        Sleep(100);
    }
    UniqueHandle thread(info.hThread);
    if ((options.creationFlags & CREATE_SUSPENDED) == 0) thread.reset();
    return {UniqueHandle(info.hProcess), info.dwProcessId, std::move(thread)};
}

bool makeChildPipes(ChildPipes& pipes) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE childInput = nullptr;
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    HANDLE childOutput = nullptr;
    if (!CreatePipe(&childInput, &input, &inheritable, 0)) return false;
    pipes.childInput.reset(childInput);
    pipes.input.reset(input);
    if (!CreatePipe(&output, &childOutput, &inheritable, 0)) return false;
    pipes.output.reset(output);
    pipes.childOutput.reset(childOutput);
    return SetHandleInformation(input, HANDLE_FLAG_INHERIT, 0) && SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);
}

std::optional<std::string> LineReader::next(ULONGLONG deadline) {
    for (;;) {
        if (const size_t newline = pending_.find('\n'); newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        DWORD available = 0;
        if (!PeekNamedPipe(pipe_.get(), nullptr, 0, nullptr, &available, nullptr)) return std::nullopt;
        if (available == 0) {
            if (GetTickCount64() >= deadline) return std::nullopt;
            Sleep(2);
            continue;
        }
        std::string chunk(available, '\0');
        DWORD read = 0;
        if (!ReadFile(pipe_.get(), chunk.data(), available, &read, nullptr)) return std::nullopt;
        pending_.append(chunk, 0, read);
    }
}

}  // namespace hookhelper

// hookhelper-query: sends one request to the helper's pipe and prints the reply.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/utf16.h"
#include "tools/pipe_client.h"

namespace {

constexpr const wchar_t* usage =
    L"usage: hookhelper-query [--explain] <process id> <width>,<height>,<title>\n"
    L"       hookhelper-query --raw TEXT\n"
    L"\n"
    L"Asks hookhelper_x64.exe on \\\\.\\pipe\\vandelhookhelper which window of the process\n"
    L"fits a client size and a title best, and prints its handle (0: none).\n"
    L"\n"
    L"  --explain   also print the chosen window's title, class, client size and process\n"
    L"  --raw TEXT  send TEXT as the request (a NUL is added) and print the reply\n"
    L"  --help      this text\n"
    L"\n"
    L"The title cannot hold a space: the request's tokens are separated by spaces.\n"
    L"A busy pipe is waited for up to its default time-out (5000 ms).\n"
    L"\n"
    L"exit codes: 0 answered, 1 bad arguments, 2 no helper serving, 3 pipe busy,\n"
    L"            4 connection broken or request dropped, 5 no or bad reply\n";

enum ExitCode { Answered = 0, BadArguments = 1, NoServer = 2, Busy = 3, Broken = 4, NoReply = 5 };

int exitCodeOf(PipeClientError error) {
    switch (error) {
        case PipeClientError::None: return Answered;
        case PipeClientError::NoServer: return NoServer;
        case PipeClientError::Busy: return Busy;
        case PipeClientError::Broken: return Broken;
        case PipeClientError::TimedOut:
        case PipeClientError::BadReply: return NoReply;
    }
    return Broken;
}

int badArguments(const wchar_t* why) {
    std::fwprintf(stderr, L"hookhelper-query: %ls\n\n%ls", why, usage);
    return BadArguments;
}

bool readProcessIdArgument(const wchar_t* text, uint32_t& processId) {
    if (*text < L'0' || *text > L'9') return false;
    wchar_t* end = nullptr;
    const unsigned long long value = std::wcstoull(text, &end, 10);
    if (*end != L'\0' || value > 0xFFFFFFFFull) return false;
    processId = static_cast<uint32_t>(value);
    return true;
}

std::wstring processName(DWORD processId) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return L"?";
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    std::wstring name = L"?";
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == processId) {
            name = entry.szExeFile;
            break;
        }
    }
    CloseHandle(snapshot);
    return name;
}

void explain(int32_t value) {
    // The reply holds the handle's low 32 bits; window handles are 32-bit values
    // sign-extended, so this is the handle itself.
    HWND window = reinterpret_cast<HWND>(static_cast<intptr_t>(value));
    if (!value || !IsWindow(window)) {
        std::wprintf(L"  no window\n");
        return;
    }
    wchar_t title[256] = {};
    wchar_t className[256] = {};
    GetWindowTextW(window, title, 256);
    GetClassNameW(window, className, 256);
    RECT client{};
    GetClientRect(window, &client);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    std::wprintf(L"  title    \"%ls\"\n  class    %ls\n  client   %ld x %ld\n  process  %lu (%ls)\n", title,
                 className, client.right - client.left, client.bottom - client.top, processId,
                 processName(processId).c_str());
}

int send(const std::u16string& text, bool withExplanation) {
    PipeClient client;
    int32_t value = 0;
    if (!client.connected() || !client.request(text, value)) {
        std::fwprintf(stderr, L"hookhelper-query: %hs (system error %lu)\n", describe(client.error()),
                      client.systemError());
        return exitCodeOf(client.error());
    }
    std::wprintf(L"%d\n", value);
    if (withExplanation) explain(value);
    return Answered;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::wstring> arguments(argv + 1, argv + argc);
    if (arguments.empty()) return badArguments(L"missing arguments");
    if (arguments[0] == L"--help" || arguments[0] == L"-h" || arguments[0] == L"/?") {
        std::wprintf(L"%ls", usage);
        return Answered;
    }
    if (arguments[0] == L"--raw") {
        if (arguments.size() != 2) return badArguments(L"--raw takes exactly one text");
        return send(std::u16string(asU16(arguments[1])), false);
    }
    bool withExplanation = false;
    if (arguments[0] == L"--explain") {
        withExplanation = true;
        arguments.erase(arguments.begin());
    }
    if (arguments.size() != 2) return badArguments(L"expected a process id and a search specification");
    uint32_t processId = 0;
    if (!readProcessIdArgument(arguments[0].c_str(), processId)) {
        return badArguments(L"the process id must be a decimal number below 2^32");
    }
    if (arguments[1].find(L' ') != std::wstring::npos) {
        return badArguments(L"the search specification cannot hold a space");
    }
    if (arguments[1].find(L',') == std::wstring::npos) {
        return badArguments(L"the search specification reads <width>,<height>,<title>");
    }
    return send(closestWindowRequest(processId, asU16(arguments[1])), withExplanation);
}

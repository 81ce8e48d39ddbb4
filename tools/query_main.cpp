// hookhelper-query: sends one request to the helper's pipe and prints the reply.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/unique_handle.h"
#include "platform/utf16.h"
#include "tools/console_text.h"
#include "tools/pipe_client.h"

namespace {

constexpr const wchar_t* usage =
    L"usage: hookhelper-query [--explain] <process id> <width>,<height>,<title>\n"
    L"       hookhelper-query [--explain] --raw TEXT\n"
    L"\n"
    L"Asks hookhelper_x64.exe on \\\\.\\pipe\\vandelhookhelper which visible window of the\n"
    L"process best fits a client-area size and a title, and prints its handle as the\n"
    L"helper sends it: the low 32 bits, signed decimal; 0 means no window.\n"
    L"\n"
    L"  <process id>  decimal, below 2^32\n"
    L"  <width>,<height>  the client-area size to look for, decimal\n"
    L"  <title>       compared exactly (case matters); may be empty to look for an\n"
    L"                untitled window; cannot hold a space, a comma or a line feed\n"
    L"                (they separate the request's parts)\n"
    L"  --explain     also print the chosen window's title, class, client size and\n"
    L"                owning process, as this program reads them\n"
    L"  --raw TEXT    send TEXT as the request, as given (a NUL is added)\n"
    L"  --help        this text\n"
    L"\n"
    L"A busy pipe (another client holds its one instance) is waited for up to the\n"
    L"pipe's default time-out of 5000 ms; a reply up to 30 s.\n"
    L"\n"
    L"exit codes: 0 answered, 1 bad arguments, 2 no helper serving, 3 pipe busy,\n"
    L"            4 connection broken or request dropped, 5 no reply in time or a bad reply\n";

enum ExitCode { Answered = 0, BadArguments = 1, NoServer = 2, Busy = 3, Broken = 4, NoReply = 5 };

struct Command {
    bool help = false;
    bool explain = false;
    std::u16string request;
};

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

// What the user can do about a failure, beyond its description.
const wchar_t* hintFor(PipeClientError error) {
    switch (error) {
        case PipeClientError::NoServer:
            return L"the application starts the helper as: hookhelper_x64.exe <its process id>";
        case PipeClientError::Busy: return L"another client held the pipe's one instance for 5 s";
        case PipeClientError::Broken:
            return L"the helper drops a request it cannot take, such as one over 8192 bytes";
        default: return nullptr;
    }
}

// Decimal digits only, up to `limit`.
std::optional<uint32_t> readDecimal(std::wstring_view text, uint32_t limit) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    uint64_t value = 0;
    for (const wchar_t unit : text) {
        if (unit < L'0' || unit > L'9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(unit - L'0');
    }
    if (value > limit) return std::nullopt;
    return static_cast<uint32_t>(value);
}

// Checks <width>,<height>,<title>; the result is empty when it is well formed.
std::wstring checkSearchSpecification(std::wstring_view text) {
    const size_t firstComma = text.find(L',');
    const size_t secondComma = firstComma == std::wstring_view::npos ? firstComma : text.find(L',', firstComma + 1);
    if (secondComma == std::wstring_view::npos) return L"the search specification reads <width>,<height>,<title>";
    if (!readDecimal(text.substr(0, firstComma), INT32_MAX) ||
        !readDecimal(text.substr(firstComma + 1, secondComma - firstComma - 1), INT32_MAX)) {
        return L"width and height must be decimal numbers below 2^31";
    }
    if (text.substr(secondComma + 1).find_first_of(L" ,\n") != std::wstring_view::npos) {
        return L"the title cannot hold a space, a comma or a line feed";
    }
    return {};
}

// Reads the command line into `command`; the result is the complaint, empty when none.
std::wstring parseArguments(const std::vector<std::wstring>& arguments, Command& command) {
    std::vector<std::wstring> positional;
    std::optional<std::wstring> rawText;
    for (size_t index = 0; index < arguments.size(); ++index) {
        const std::wstring& argument = arguments[index];
        if (argument == L"--help" || argument == L"-h" || argument == L"/?") {
            command.help = true;
        } else if (argument == L"--explain") {
            command.explain = true;
        } else if (argument == L"--raw") {
            // The next argument is the text, whatever it looks like.
            if (rawText || index + 1 == arguments.size()) return L"--raw takes exactly one text";
            rawText = arguments[++index];
        } else if (argument.size() > 1 && argument[0] == L'-' && argument[1] == L'-') {
            return L"unknown option " + argument;
        } else {
            positional.push_back(argument);
        }
    }
    if (command.help) return {};
    if (rawText) {
        if (!positional.empty()) return L"--raw takes exactly one text";
        command.request = asU16(*rawText);
        return {};
    }
    if (positional.size() != 2) return L"expected a process id and a search specification";
    const std::optional<uint32_t> processId = readDecimal(positional[0], UINT32_MAX);
    if (!processId) return L"the process id must be a decimal number below 2^32, not \"" + positional[0] + L"\"";
    if (std::wstring complaint = checkSearchSpecification(positional[1]); !complaint.empty()) return complaint;
    command.request = closestWindowRequest(*processId, asU16(positional[1]));
    return {};
}

std::wstring processName(DWORD processId) {
    UniqueHandle snapshot = adoptHandle(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return L"?";
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == processId) return entry.szExeFile;
    }
    return L"?";
}

std::wstring windowTitle(HWND window) {
    std::wstring title(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    title.resize(static_cast<size_t>(GetWindowTextW(window, title.data(), static_cast<int>(title.size()))));
    return title;
}

void explain(int32_t value) {
    if (value == 0) {
        writeOut(L"  no window: none of the process's windows qualified, or there is no such process\n");
        return;
    }
    // Window handles are 32-bit values sign-extended to 64 bits, so the low 32
    // bits in the reply are the whole handle.
    HWND window = reinterpret_cast<HWND>(static_cast<intptr_t>(value));
    if (!IsWindow(window)) {
        writeOut(L"  that window no longer exists\n");
        return;
    }
    wchar_t className[256] = {};
    GetClassNameW(window, className, 256);
    RECT client{};
    GetClientRect(window, &client);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    writeOut(L"  title    \"" + windowTitle(window) + L"\"\n" +
             L"  class    " + className + L"\n" +
             L"  client   " + std::to_wstring(client.right - client.left) + L" x " +
             std::to_wstring(client.bottom - client.top) + L"\n" +
             L"  process  " + std::to_wstring(processId) + L" (" + processName(processId) + L")\n");
}

int send(const Command& command) {
    PipeClient client;
    int32_t value = 0;
    if (!client.connected() || !client.request(command.request, value)) {
        std::wstring message = L"hookhelper-query: " + asWideString(describe(client.error()));
        if (client.systemError() != 0) message += L" (system error " + std::to_wstring(client.systemError()) + L")";
        if (const wchar_t* hint = hintFor(client.error())) message += L"\n  " + std::wstring(hint);
        writeError(message + L"\n");
        return exitCodeOf(client.error());
    }
    writeOut(std::to_wstring(value) + L"\n");
    if (command.explain) explain(value);
    return Answered;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Command command;
    const std::wstring complaint = argc < 2 ? L"missing arguments"
                                            : parseArguments(std::vector<std::wstring>(argv + 1, argv + argc), command);
    if (!complaint.empty()) {
        writeError(L"hookhelper-query: " + complaint + L"\n\n" + usage);
        return BadArguments;
    }
    if (command.help) {
        writeOut(usage);
        return Answered;
    }
    return send(command);
}

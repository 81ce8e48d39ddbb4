// hookhelper-query: sends one request to the helper's pipe and prints the reply.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/unique_handle.h"
#include "platform/utf16.h"
#include "console/console_text.h"
#include "query/query_text.h"
#include "hookhelper/client.h"

namespace hookhelper {

namespace {

constexpr const wchar_t* usage =
    L"usage: hookhelper-query [--explain] [--pipe NAME] <process id> <width>,<height>,<title>\n"
    L"       hookhelper-query [--explain] [--pipe NAME] --raw TEXT\n"
    L"\n"
    L"Asks hookhelper_x64.exe on \\\\.\\pipe\\vandelhookhelper which visible window of the\n"
    L"process best fits a client-area size and a title, and prints its handle as the\n"
    L"helper sends it: the low 32 bits, signed decimal; 0 means no window.\n"
    L"\n"
    L"  <process id>  decimal, below 2^32\n"
    L"  <width>,<height>  the client-area size to look for, decimal\n"
    L"  <title>       compared exactly (case matters); may be empty to look for an\n"
    L"                untitled window; a comma or a line feed ends it\n"
    L"                The search specification goes to the helper as given, and the\n"
    L"                helper reads any text (640,480 is 640 x 480 and the empty\n"
    L"                title); refused, as the application's client refuses them:\n"
    L"                a space, since it would end the text; a title of 100 code\n"
    L"                units or more without a '|' in its first 99, since a window's\n"
    L"                title is compared in its first 99; a request over 8192 bytes\n"
    L"                (4095 code units and the NUL), which the helper drops\n"
    L"  --explain     also print the process serving the pipe, the size and title the\n"
    L"                helper looked for, and the chosen window's\n"
    L"                title, class, client size and owning process, as this program\n"
    L"                reads them; or why no window was chosen (no such process, or\n"
    L"                none of its windows qualified); or that the reply cannot answer\n"
    L"                this request (the helper resends its previous reply to a request\n"
    L"                it does not recognise)\n"
    L"  --raw TEXT    send TEXT as the request, as given (a NUL is added); at most\n"
    L"                4095 code units\n"
    L"  --pipe NAME   ask the helper serving the pipe NAME instead (such as the tests'\n"
    L"                build of the helper on \\\\.\\pipe\\vandelhookhelper-test)\n"
    L"  --help        this text\n"
    L"  --version     the version of this program\n"
    L"\n"
    L"A busy pipe (another client holds its one instance) is waited for up to the\n"
    L"pipe's default time-out of 5000 ms; a reply up to 30 s.\n"
    L"\n"
    L"exit codes: 0 answered, 1 bad arguments, 2 no helper serving, 3 pipe busy,\n"
    L"            4 connection broken or request dropped, 5 no reply in time or a bad reply\n";

// Below the one line that says what is wrong with the arguments.
constexpr const wchar_t* moreAboutArguments =
    L"  hookhelper-query --help gives the usage and the rules of a search specification\n";

enum ExitCode { Answered = 0, BadArguments = 1, NoServer = 2, Busy = 3, Broken = 4, NoReply = 5 };

int exitCodeOf(PipeClientError error) {
    switch (error) {
        case PipeClientError::None: return Answered;
        case PipeClientError::NoServer: return NoServer;
        case PipeClientError::Busy: return Busy;
        case PipeClientError::Broken: return Broken;
        case PipeClientError::TimedOut:
        case PipeClientError::BadReply: return NoReply;
        case PipeClientError::WrongServer: return Broken;  // this tool expects no particular server
        case PipeClientError::ClientFailure: return Broken;
        case PipeClientError::SpecificationHoldsSpace:
        case PipeClientError::TitleTooLong:
        case PipeClientError::RequestTooLong: return BadArguments;  // checked with the arguments already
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

std::wstring windowTitle(HWND window) {
    std::wstring title(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    title.resize(static_cast<size_t>(GetWindowTextW(window, title.data(), static_cast<int>(title.size()))));
    return title;
}

// Whether process `processId` exists now: nullopt when this cannot be told.
std::optional<bool> processExists(DWORD processId) {
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (process) {
        DWORD exitCode = 0;
        return !GetExitCodeProcess(process.get(), &exitCode) || exitCode == STILL_ACTIVE;
    }
    if (GetLastError() == ERROR_ACCESS_DENIED) return true;
    // Some other refusal: the list of processes tells.
    UniqueHandle snapshot = adoptHandle(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return std::nullopt;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == processId) return true;
    }
    return false;
}

std::wstring whyNoWindow(const SentRequest& request) {
    if (!request.processId) return L"the process id holds no digit, so the request names no process";
    const std::wstring id = std::to_wstring(*request.processId);
    const std::optional<bool> exists = processExists(*request.processId);
    if (!exists) return L"none of process " + id + L"'s windows qualified, or there is no such process";
    if (!*exists) return L"there is no process " + id + L" (now)";
    return L"none of the windows of process " + id + L" (" + processName(*request.processId) + L") qualified";
}

void explain(int32_t value, DWORD serverId, const SentRequest& request) {
    writeOut(L"  served by process " + std::to_wstring(serverId) + L" (" + processName(serverId) + L")\n");
    if (!request.recognised) {
        writeOut(L"  not an answer to this request: the helper does not recognise it (its first word is not\n"
                 L"  \"GetClosestWin\"), so it sent the previous reply on this pipe instance again (0 when\n"
                 L"  there was none), whatever window that names\n");
        return;
    }
    writeOut(L"  looked for  " + std::to_wstring(request.width) + L" x " + std::to_wstring(request.height) +
             L", title \"" + std::wstring(asWide(request.title)) + L"\"\n" +
             std::wstring(asWide(titleNotes(request))));
    if (value == 0) {
        writeOut(L"  no window: " + whyNoWindow(request) + L"\n");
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

int send(const QueryCommand& command) {
    PipeClient client(command.pipeName.empty() ? std::wstring(helperPipeName)
                                               : std::wstring(asWide(command.pipeName)));
    const DWORD serverId = client.serverProcessId();
    int32_t value = 0;
    if (!client.connected() || !client.request(command.request, value)) {
        std::wstring message = L"hookhelper-query: " + asWideString(describe(client.error()));
        if (client.systemError() != 0) message += L" (system error " + std::to_wstring(client.systemError()) + L")";
        if (const wchar_t* hint = hintFor(client.error())) message += L"\n  " + std::wstring(hint);
        writeError(message + L"\n");
        return exitCodeOf(client.error());
    }
    writeOut(std::to_wstring(value) + L"\n");
    if (command.explain) explain(value, serverId, readSentRequest(command.request));
    return Answered;
}

int runQueryTool(int argc, wchar_t** argv) {
    std::vector<std::u16string> arguments;
    for (int index = 1; index < argc; ++index) arguments.emplace_back(asU16(argv[index]));
    QueryCommand command;
    const std::u16string complaint = readQueryArguments(arguments, command);
    if (!complaint.empty()) {
        writeError(L"hookhelper-query: " + std::wstring(asWide(complaint)) + L"\n" + moreAboutArguments);
        return BadArguments;
    }
    if (command.help) {
        writeOut(usage);
        return Answered;
    }
    if (command.version) {
        // HOOKHELPER_VERSION comes from the build (project(VERSION) in CMake).
        writeOut(L"hookhelper-query " HOOKHELPER_VERSION L"\n");
        return Answered;
    }
    return send(command);
}

}  // namespace

}  // namespace hookhelper

int wmain(int argc, wchar_t** argv) { return hookhelper::runQueryTool(argc, argv); }

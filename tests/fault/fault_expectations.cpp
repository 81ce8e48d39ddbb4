#include "tests/fault/fault_expectations.h"

#include <algorithm>
#include <cstdint>

#include "tests/support/raw_pipe_client.h"
#include "tests/support/test_pipe_client.h"

namespace hookhelper {

std::wstring windowRequest(DWORD processId) {
    return L"GetClosestWin " + std::to_wstring(processId) + L" 400,300," + farmTitle;
}

std::wstring replyOf(HWND window) {
    return std::to_wstring(replyValueOf(window));
}

std::wstring sentReplyOf(HWND window) {
    return replyOf(window) + L'\0';
}

std::wstring sentZero() {
    return std::wstring(L"0") + L'\0';
}

FarmScene singleWindowScene() {
    return {{.name = "only", .title = farmTitle, .clientWidth = 400, .clientHeight = 300}};
}

FarmScene twoWindowScene() {
    return {{.name = "first", .title = farmTitle, .clientWidth = 400, .clientHeight = 300, .x = 20, .y = 20},
            {.name = "second", .title = farmTitle, .clientWidth = 400, .clientHeight = 290, .x = 500, .y = 20}};
}

std::vector<std::wstring> listeningStopMessages() {
    return {};
}

std::wstring askAndStay(const std::wstring& request, UniqueHandle& client) {
    client = connectToHelper(4000);
    if (!client) return L"<not served>";
    // The length takes in the terminating NUL, which size() leaves out.
    ClientIo io = writeMessage(client.get(), std::wstring_view(request.c_str(), request.size() + 1));
    if (io.error == ERROR_SUCCESS) io = readMessage(client.get());
    if (io.error != ERROR_SUCCESS) return L"<dropped>";
    return sentText(io.bytes);
}

bool hasRecord(const LifeReport& life, std::string_view function) {
    // A prefix match: a longer function name that begins with `function` counts as well.
    return std::any_of(life.hookRecord.begin(), life.hookRecord.end(),
                       [&](const std::string& line) { return line.rfind(function, 0) == 0; });
}

bool hookedItself(const LifeReport& life) {
    const std::string own = "SetHook " + std::to_string(life.processId) + " -> 1";
    const auto setHooks = std::count_if(life.hookRecord.begin(), life.hookRecord.end(),
                                        [](const std::string& line) { return line.rfind("SetHook", 0) == 0; });
    // Both halves are needed: the count rules out a second SetHook for any process, the search a
    // single one that failed or named another process.
    return setHooks == 1 && std::find(life.hookRecord.begin(), life.hookRecord.end(), own) != life.hookRecord.end();
}

bool keptNoHandle(const LifeReport& life) {
    // Fewer handles than before is accepted too; only growth is a leak.
    return life.handlesAfter <= life.handlesBefore;
}

}  // namespace hookhelper

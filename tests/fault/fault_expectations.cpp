#include "tests/fault/fault_expectations.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>

#include "request/request_text.h"
#include "platform/utf16.h"
#include "search/closest_window.h"
#include "tests/support/pipe_client.h"

std::wstring windowRequest(DWORD processId) {
    return L"GetClosestWin " + std::to_wstring(processId) + L" 400,300," + farmTitle;
}

std::wstring replyOf(HWND window) {
    return std::to_wstring(replyValueOfHandle(reinterpret_cast<std::uintptr_t>(window)));
}

std::wstring bestReply(const WindowFarm& farm) {
    UniqueHandle snapshot = adoptHandle(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, farm.processId()));
    const std::wstring specification = std::wstring(L"400,300,") + farmTitle;
    return replyOf(
        findClosestWindow(farm.processId(), asU16(std::wstring_view(specification)), std::move(snapshot)));
}

std::wstring otherReply(const WindowFarm& farm, std::initializer_list<std::string_view> windows) {
    const std::wstring best = bestReply(farm);
    for (const std::string_view name : windows) {
        if (replyOf(farm.window(name)) != best) return replyOf(farm.window(name));
    }
    return L"<none>";
}

std::wstring askAndStay(const std::wstring& request, UniqueHandle& client) {
    client = connectToHelper(4000);
    if (!client) return L"<not served>";
    ClientIo io = writeMessage(client.get(), std::wstring_view(request.c_str(), request.size() + 1));
    if (io.error == ERROR_SUCCESS) io = readMessage(client.get());
    if (io.error != ERROR_SUCCESS) return L"<dropped>";
    std::wstring text = asText(io.bytes);
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

bool hasRecord(const LifeReport& life, std::string_view function) {
    return std::any_of(life.hookRecord.begin(), life.hookRecord.end(),
                       [&](const std::string& line) { return line.rfind(function, 0) == 0; });
}

bool endedByTheStop(const LifeReport& life) {
    return life.debugOutput.empty() ||
           life.debugOutput == std::vector<std::wstring>{L"DisconnectNamedPipe failed with 536."};
}

bool keptNoHandle(const LifeReport& life) {
    return life.handlesAfter <= life.handlesBefore;
}

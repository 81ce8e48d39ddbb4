#include "console/console_text.h"

#include <windows.h>
#include <tlhelp32.h>

#include "platform/unique_handle.h"

namespace hookhelper {

namespace {

void writeTo(DWORD standardHandle, std::wstring_view text) {
    HANDLE output = GetStdHandle(standardHandle);
    if (output == nullptr || output == INVALID_HANDLE_VALUE || text.empty()) return;
    DWORD written = 0;
    DWORD mode = 0;
    if (GetConsoleMode(output, &mode)) {
        WriteConsoleW(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    const int textLength = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), textLength, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), textLength, bytes.data(), size, nullptr, nullptr);
    WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace

void writeOut(std::wstring_view text) { writeTo(STD_OUTPUT_HANDLE, text); }

void writeError(std::wstring_view text) { writeTo(STD_ERROR_HANDLE, text); }

std::wstring asWideString(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

std::wstring fromUtf8(std::string_view text) {
    const int textLength = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), textLength, nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), textLength, wide.data(), size);
    return wide;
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

}  // namespace hookhelper

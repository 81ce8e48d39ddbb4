#include "search/process_path_lookup.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "platform/unique_handle.h"
#include "platform/utf16.h"

namespace hookhelper {
namespace {

constexpr DWORD pathCapacity = 260;
constexpr DWORD processListCapacity = 2048;
// The longest line, "getProcessImageName: OpenProcess failed (-2147483648)\n", has 55 characters.
constexpr size_t lineCapacity = 64;

// The diagnostic lines of one lookup: each printed at once and kept.
class DiagnosticLines {
public:
    // One line made from `format` and `errorCode` (as a signed number, "%d").
    void print(const char* format, DWORD errorCode) {
        char line[lineCapacity];
        const int length = std::snprintf(line, sizeof line, format, static_cast<int>(errorCode));
        if (length <= 0) return;
        const auto size = std::min(static_cast<size_t>(length), sizeof line - 1);
        std::fwrite(line, 1, size, stdout);
        std::fflush(stdout);
        lines_.append(line, size);  // after the print: a lack of memory here loses no line
    }
    // The lines printed so far, byte for byte and in order.
    [[nodiscard]] std::string take() noexcept { return std::move(lines_); }

private:
    std::string lines_;
};

using ImageNameQuery = BOOL(WINAPI*)(HANDLE process, DWORD flags, LPWSTR name, PDWORD size);

// GetModuleFileNameExW cuts a name that does not fit and still succeeds:
// Windows documents the cut name ended by a NUL (259 units from a buffer of
// 260), Wine returns the capacity itself. A result of 259 units or more is
// therefore taken as a name that did not fit; a name of exactly 259 units,
// which would have, cannot be told from a cut one.
constexpr bool filledPathBuffer(DWORD length) noexcept { return length >= pathCapacity - 1; }

std::u16string textOf(const wchar_t* buffer) { return std::u16string(asU16(std::wstring_view(buffer))); }

bool isListed(DWORD processId) {
    DWORD ids[processListCapacity];
    DWORD bytesReturned = 0;
    if (!EnumProcesses(ids, sizeof ids, &bytesReturned)) return false;
    const DWORD count = bytesReturned / sizeof(DWORD);
    for (DWORD index = 0; index < count; ++index) {
        if (ids[index] == processId) return true;
    }
    return false;
}

std::u16string getModuleFileName(DWORD processId, DiagnosticLines& diagnostics) {
    UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
    if (!process) {
        diagnostics.print("getModuleFileName: OpenProcess failed (%d)\n", GetLastError());
        return {};
    }
    wchar_t name[pathCapacity] = {};
    const DWORD length = GetModuleFileNameExW(process.get(), nullptr, name, pathCapacity);
    const DWORD error = GetLastError();
    process.reset();
    if (length == 0) {
        diagnostics.print("GetModuleFileNameEx failed (%d)\n", error);
        return {};
    }
    if (filledPathBuffer(length)) {
        diagnostics.print("GetModuleFileNameEx failed (%d)\n", ERROR_INSUFFICIENT_BUFFER);
        return {};
    }
    return textOf(name);
}

ImageNameQuery findImageNameQueryOnce() noexcept {
    HMODULE kernel = LoadLibraryW(L"kernel32.dll");
    if (!kernel) return nullptr;
    // The cast through a generic function pointer keeps compilers from
    // comparing the two signatures; the entry point has exactly this one.
    return reinterpret_cast<ImageNameQuery>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "QueryFullProcessImageNameW")));
}

// The system's entry point, looked up on the first call for the whole
// process; null when the system has none.
ImageNameQuery systemImageNameQuery() noexcept {
    static const ImageNameQuery query = findImageNameQueryOnce();
    return query;
}

std::u16string getProcessImageName(DWORD processId, DiagnosticLines& diagnostics) {
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process) {
        diagnostics.print("getProcessImageName: OpenProcess failed (%d)\n", GetLastError());
        return {};
    }
    const ImageNameQuery query = systemImageNameQuery();
    if (!query) return {};

    wchar_t name[pathCapacity] = {};
    DWORD size = pathCapacity;
    const BOOL succeeded = query(process.get(), 0, name, &size);
    const DWORD error = GetLastError();
    process.reset();
    if (!succeeded) {
        diagnostics.print("QueryFullProcessImageNameW failed (%d)\n", error);
        return {};
    }
    return textOf(name);
}

std::u16string longPath(std::u16string_view path, DiagnosticLines& diagnostics) {
    if (path.empty()) return std::u16string(path);
    const std::u16string terminated(path);
    wchar_t longForm[pathCapacity] = {};
    const DWORD length = GetLongPathNameW(asWide(terminated.c_str()), longForm, pathCapacity);
    if (length == 0) {
        diagnostics.print("GetLongPathName failed (%d)\n", GetLastError());
        return terminated;
    }
    // A long form that does not fit leaves the buffer untouched and returns
    // the size it needs, NUL included.
    if (length >= pathCapacity) {
        diagnostics.print("GetLongPathName failed (%d)\n", ERROR_INSUFFICIENT_BUFFER);
        return terminated;
    }
    return textOf(longForm);
}

}  // namespace

ProcessPathLookup lookUpProcessPath(DWORD processId) {
    DiagnosticLines diagnostics;
    ProcessPathLookup lookup;
    if (isListed(processId)) {
        std::u16string path = getModuleFileName(processId, diagnostics);
        if (path.empty()) path = getProcessImageName(processId, diagnostics);
        lookup.path = longPath(path, diagnostics);
    }
    lookup.printedLines = diagnostics.take();
    return lookup;
}

}  // namespace hookhelper

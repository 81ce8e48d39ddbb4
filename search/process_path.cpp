#include "search/process_path.h"

#include <psapi.h>

#include <cstdio>

#include "platform/unique_handle.h"
#include "platform/utf16.h"

bool imageNameLookupPending = true;
ImageNameQuery imageNameQuery = nullptr;

namespace {

constexpr DWORD pathCapacity = 260;
constexpr DWORD processListCapacity = 2048;

// GetModuleFileNameExW cuts a name that does not fit and still succeeds:
// Windows documents the cut name ended by a NUL (259 units from a buffer of
// 260), Wine returns the capacity itself. A result of 259 units or more is
// therefore taken as a name that did not fit; a name of exactly 259 units,
// which would have, cannot be told from a cut one.
constexpr bool filledPathBuffer(DWORD length) noexcept { return length >= pathCapacity - 1; }

// Every lookup prints through here, so that lookUpProcessPath can tell.
unsigned long diagnosticLines = 0;

void printDiagnostic(const char* format, DWORD errorCode) {
    std::printf(format, static_cast<int>(errorCode));
    std::fflush(stdout);
    ++diagnosticLines;
}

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

void lookUpImageNameQuery() {
    imageNameLookupPending = false;
    HMODULE kernel = LoadLibraryW(L"kernel32.dll");
    if (!kernel) return;
    // The cast through a generic function pointer keeps compilers from
    // comparing the two signatures; the entry point has exactly this one.
    imageNameQuery = reinterpret_cast<ImageNameQuery>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "QueryFullProcessImageNameW")));
}

}  // namespace

std::u16string getWindowProcessPath(HWND window) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    return getProcessPath(processId);
}

std::u16string getProcessPath(DWORD processId) { return lookUpProcessPath(processId).path; }

ProcessPathLookup lookUpProcessPath(DWORD processId) {
    const unsigned long linesBefore = diagnosticLines;
    ProcessPathLookup lookup;
    if (isListed(processId)) {
        std::u16string path = getModuleFileName(processId);
        if (path.empty()) path = getProcessImageName(processId);
        lookup.path = getLongPath(path);
    }
    lookup.printedDiagnostic = diagnosticLines != linesBefore;
    return lookup;
}

std::u16string getModuleFileName(DWORD processId) {
    UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
    if (!process) {
        printDiagnostic("getModuleFileName: OpenProcess failed (%d)\n", GetLastError());
        return {};
    }
    wchar_t name[pathCapacity] = {};
    const DWORD length = GetModuleFileNameExW(process.get(), nullptr, name, pathCapacity);
    const DWORD error = GetLastError();
    process.reset();
    if (length == 0) {
        printDiagnostic("GetModuleFileNameEx failed (%d)\n", error);
        return {};
    }
    if (filledPathBuffer(length)) {
        printDiagnostic("GetModuleFileNameEx failed (%d)\n", ERROR_INSUFFICIENT_BUFFER);
        return {};
    }
    return textOf(name);
}

std::u16string getProcessImageName(DWORD processId) {
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process) {
        printDiagnostic("getProcessImageName: OpenProcess failed (%d)\n", GetLastError());
        return {};
    }
    if (imageNameLookupPending) lookUpImageNameQuery();
    if (!imageNameQuery) return {};

    wchar_t name[pathCapacity] = {};
    DWORD size = pathCapacity;
    const BOOL succeeded = imageNameQuery(process.get(), 0, name, &size);
    const DWORD error = GetLastError();
    process.reset();
    if (!succeeded) {
        printDiagnostic("QueryFullProcessImageNameW failed (%d)\n", error);
        return {};
    }
    return textOf(name);
}

std::u16string getLongPath(std::u16string_view path) {
    if (path.empty()) return std::u16string(path);
    const std::u16string terminated(path);
    wchar_t longForm[pathCapacity] = {};
    const DWORD length = GetLongPathNameW(asWide(terminated.c_str()), longForm, pathCapacity);
    if (length == 0) {
        printDiagnostic("GetLongPathName failed (%d)\n", GetLastError());
        return terminated;
    }
    // A long form that does not fit leaves the buffer untouched and returns
    // the size it needs, NUL included.
    if (length >= pathCapacity) {
        printDiagnostic("GetLongPathName failed (%d)\n", ERROR_INSUFFICIENT_BUFFER);
        return terminated;
    }
    return textOf(longForm);
}

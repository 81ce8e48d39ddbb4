#pragma once
// The path of the executable that owns a window, in long form.
//
// A failure to open a process, of a name query or of the long-form conversion
// prints one line on standard output naming the failed call and its last-error
// code, and gives an empty (or unconverted) result; nothing is raised.

#include <windows.h>

#include <string>
#include <string_view>

// getProcessPath of the process that owns `window` (process id 0 when the
// system names none).
[[nodiscard]] std::u16string getWindowProcessPath(HWND window);

// The long path of the executable of `processId`: the main module's file name,
// or when that gives nothing the process's image name. Empty when the process
// is not among the first 2048 that the system lists, or nothing was learnt.
[[nodiscard]] std::u16string getProcessPath(DWORD processId);

// The same lookup, together with the diagnostic lines it printed, byte for
// byte and in order (empty when it printed none). A caller that remembers the
// path of a process for a while prints these lines again, with
// printDiagnosticsAgain, wherever it would have looked the path up anew, so
// that standard output is the same as without the memory.
struct ProcessPathLookup {
    std::u16string path;
    std::string printedLines;
};
[[nodiscard]] ProcessPathLookup lookUpProcessPath(DWORD processId);

// Writes `printedLines` of an earlier lookup to standard output again.
void printDiagnosticsAgain(std::string_view printedLines);

// The file name of the process's main module; empty on failure. Paths live in
// buffers of 260 code units: a name that fills its buffer (259 units or more)
// may have been cut and counts as failed with ERROR_INSUFFICIENT_BUFFER.
[[nodiscard]] std::u16string getModuleFileName(DWORD processId);

// The process's full image name in Win32 form; empty on failure, also for a
// name of 260 units or more, which the query itself refuses. The query is
// reached only through imageNameQuery, looked up once at run time.
[[nodiscard]] std::u16string getProcessImageName(DWORD processId);

// The long form of `path`; the path itself when it is empty or cannot be
// converted, also when the long form has 260 units or more
// (ERROR_INSUFFICIENT_BUFFER).
[[nodiscard]] std::u16string getLongPath(std::u16string_view path);

// The run-time lookup of the image-name query: pending until the first
// getProcessImageName call that opened its process, then done for good.
using ImageNameQuery = BOOL(WINAPI*)(HANDLE process, DWORD flags, LPWSTR name, PDWORD size);
extern bool imageNameLookupPending;
extern ImageNameQuery imageNameQuery;

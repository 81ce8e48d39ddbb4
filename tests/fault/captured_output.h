#pragma once
// What the thread under test says on its way out: its debug output, kept
// here instead of reaching the system, and its call of ExitProcess, reported
// before the process ends.

#include <windows.h>

namespace hookhelper::interception {

void WINAPI outputDebugString(LPCWSTR text);
void WINAPI exitProcess(UINT exitCode);

}  // namespace hookhelper::interception

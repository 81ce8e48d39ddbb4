#pragma once
// hookhelper/client.h: everything an application needs to start
// hookhelper_x64.exe and ask it which of its windows fits, in one include.
// Header-only, so it builds with the application's own compiler and runtime
// (MSVC /MD or /MT, clang-cl, mingw g++ or clang); it needs C++17, the
// standard library and <windows.h> with _WIN32_WINNT 0x0600 or later, and
// links nothing beyond kernel32.
//
//     hookhelper::StartedHelper helper = hookhelper::startHelper();  // from this program's folder
//     if (!helper.started()) report(hookhelper::describe(helper.error), helper.systemError);
//     hookhelper::HelperQueryOptions options;
//     options.helperProcessId = helper.processId;  // no other server of the pipe gets the question
//     const auto answer = hookhelper::askClosestWindow(GetCurrentProcessId(), L"800,600,Untitled", options);
//     if (answer.answered()) use(answer.window);  // null: no window of the process qualified
//     else report(hookhelper::describe(answer.error), answer.systemError);
//
//   hookhelper/protocol.h      the pipe's name, the request and reply text
//   hookhelper/pipe_client.h   asking the helper: PipeClient, askClosestWindow
//   hookhelper/start_helper.h  starting it: startHelper

#include "protocol.h"
#include "pipe_client.h"
#include "start_helper.h"

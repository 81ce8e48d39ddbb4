#pragma once
// Serving on a thread of its own, so that the thread that installed the hooks
// does nothing but take its messages (internal to app/).
//
// The system calls the hook library's low-level hooks on the thread that
// called SetHook, and only while that thread takes its messages; every
// keystroke and pointer move of the desktop waits for it meanwhile, and a
// window that the library made there answers other programs only then. A
// search of thousands of windows takes seconds under Wine: on that thread it
// would hold the desktop's input for as long.

#include "pipe/pipe_server.h"

namespace hookhelper {

// Runs `server`'s run on a new thread, DPI-unaware for its whole life, while
// the calling thread dispatches its messages, until run has returned or
// raised; then raises again here what run raised. Raises Win32Error
// "CreateThread failed with %d." when the thread cannot be made: serving
// ends before it began. Should the calling thread's own wait fail, it waits
// for serving to end without taking its messages, and then raises
// "MsgWaitForMultipleObjectsEx failed with %d." unless run raised first.
void serveOnThreadOfItsOwn(PipeServer& server);

}  // namespace hookhelper

#pragma once

namespace hookhelper {
// The sample application of the demo (hookhelper-demo.exe --app).
//
// It does what an application of the helper does: opens its windows, starts
// hookhelper_x64.exe from its own folder with its own process id, asks the
// helper for its windows over the pipe, and ends; the helper sees it end.
//
// Standard output carries what it prints, plus two lines for the demo driver:
// "@helper <process id>" once the helper is started, "@done" when the queries
// are through. It ends when standard input says "quit" or ends, and unless it
// is to `stay` (for a user asking its helper by hand), within 40 s in any case.

// Runs the sample application; the exit code is 0 when every query was answered.
int runDemoApplication(bool stay);

}  // namespace hookhelper

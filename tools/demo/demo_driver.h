#pragma once
// The demo driver (hookhelper-demo.exe without arguments): starts the sample
// application, relays what it prints, lets it end, then waits for the helper
// that the application started and shows how the helper ended and what the
// stand-in hook library recorded.

#include <string>

namespace hookhelper {

struct DemoOptions {
    // Keep the application and its helper running after the queries, until a
    // line (or the end of input) comes on standard input, so that the user can
    // ask the helper by hand.
    bool stay = false;
    // How the user runs the query tool, printed in front of its arguments;
    // empty: the tool's full path in the demo's folder.
    std::wstring queryCommand;
};

// Runs the whole demo; the exit code is 0 when the helper hooked, served,
// unhooked and exited with 0.
int runDemoDriver(const DemoOptions& options);

}  // namespace hookhelper

#pragma once
// The sample application's queries to the helper, printed as a table that says
// why each chosen window fits.

#include <windows.h>

#include <vector>

#include "demo/demo_windows.h"

namespace hookhelper {

// Prints the windows of the application.
void printDemoWindows(const std::vector<DemoWindow>& windows);

// Sends the demo's queries about `applicationId` (and one about `helperId`, a
// process without windows) over the helper's pipe and prints the table.
// False when the helper could not be asked.
[[nodiscard]] bool runDemoQueries(DWORD applicationId, DWORD helperId, const std::vector<DemoWindow>& windows);

}  // namespace hookhelper

#pragma once
// The console's request that the helper end (internal to app/): Ctrl-C or
// Ctrl-Break in its console, or the console closed. A helper started by hand
// is ended so; taken as the end of serving, it removes its hooks as after the
// watched process's end, instead of ending at once with them in place.

#include <windows.h>

#include "platform/unique_handle.h"

namespace hookhelper {

class ConsoleEndRequest {
public:
    // Makes the event and installs the console control handler that signals
    // it. Raises Win32Error "CreateEvent failed with %d.". One at a time per
    // process.
    ConsoleEndRequest();
    // Removes the handler and closes the event.
    ~ConsoleEndRequest();
    ConsoleEndRequest(const ConsoleEndRequest&) = delete;
    ConsoleEndRequest& operator=(const ConsoleEndRequest&) = delete;

    // A manual-reset event, signalled when the console asks the helper to end.
    [[nodiscard]] HANDLE event() const noexcept { return event_.get(); }

private:
    UniqueHandle event_;
};

}  // namespace hookhelper

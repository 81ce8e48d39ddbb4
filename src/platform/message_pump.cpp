#include "platform/message_pump.h"

#include <windows.h>

namespace hookhelper {

void dispatchQueuedMessages() noexcept {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // A WM_QUIT has no window to go to: taken, and nothing more.
        if (message.message == WM_QUIT) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace hookhelper

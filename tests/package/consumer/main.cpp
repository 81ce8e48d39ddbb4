// An application asking its helper which of its windows fits 800 x 600 and
// the title "Untitled", through the installed client library.
#include <windows.h>

#include <cstdio>

#include "client/helper_client.h"

int main() {
    const ClosestWindowAnswer answer = askClosestWindow(GetCurrentProcessId(), L"800,600,Untitled");
    if (!answer.answered()) {
        std::printf("no answer: %s (system error %lu)\n", describe(answer.error), answer.systemError);
        return 1;
    }
    std::printf("window %p\n", static_cast<void*>(answer.window));
    return 0;
}

#include "demo/demo_application.h"

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/unique_handle.h"
#include "console/console_text.h"
#include "demo/demo_queries.h"
#include "demo/demo_windows.h"
#include "hookhelper/client.h"

namespace hookhelper {

namespace {

constexpr UINT lifetimeLimitMs = 40000;

struct ApplicationWork {
    DWORD mainThread;
    const std::vector<DemoWindow>* windows;
    std::atomic<bool> answered{false};
};

// What the application's own start-up does: the helper from the program's own
// folder, with the application's process id, serving its pipe before any question.
bool askTheHelper(const std::vector<DemoWindow>& windows) {
    const StartedHelper helper = startHelper();
    if (helper.processId != 0) writeOut(L"@helper " + std::to_wstring(helper.processId) + L"\n");
    if (!helper.started()) {
        writeOut(L"cannot use " + helper.path + L": " + asWideString(describe(helper.error)) +
                 (helper.systemError != 0 ? L" (error " + std::to_wstring(helper.systemError) + L")" : L"") +
                 (helper.error == HelperStartError::EndedEarly ? L" (exit code " + std::to_wstring(helper.exitCode) + L")"
                                                               : L"") +
                 (helper.error == HelperStartError::ServedByAnotherProcess && helper.serverProcessId != 0
                      ? L": process " + std::to_wstring(helper.serverProcessId) +
                            L"; end it (or the demo that runs with --stay) and start again"
                      : L"") +
                 L"\n");
        return false;
    }
    writeOut(L"\nThe application started: hookhelper_x64.exe " + std::to_wstring(GetCurrentProcessId()) +
             L"   (helper process " + std::to_wstring(helper.processId) + L")\n");
    return runDemoQueries(GetCurrentProcessId(), helper.processId, windows);
}

bool quitRequested() {
    std::string line;
    char unit = 0;
    DWORD read = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &unit, 1, &read, nullptr) && read == 1) {
        if (unit != '\n') {
            line += unit;
        } else if (line.rfind("quit", 0) == 0) {
            return true;
        } else {
            line.clear();
        }
    }
    return true;  // the driver has gone
}

// Runs beside the message loop, so that the windows stay responsive while it
// waits for the helper (reading a window's own title sends it a message).
DWORD WINAPI applicationWork(void* context) {
    auto& work = *static_cast<ApplicationWork*>(context);
    work.answered = askTheHelper(*work.windows);
    writeOut(L"@done\n");
    if (quitRequested()) PostThreadMessageW(work.mainThread, WM_QUIT, 0, 0);
    return 0;
}

}  // namespace

int runDemoApplication(bool stay) {
    // The thread's message queue must exist before the worker posts to it.
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    const std::vector<DemoWindow> windows = createDemoWindows();
    printDemoWindows(windows);

    ApplicationWork work{GetCurrentThreadId(), &windows};
    UniqueHandle worker(CreateThread(nullptr, 0, applicationWork, &work, 0, nullptr));
    if (!worker) return 1;
    if (!stay) SetTimer(nullptr, 0, lifetimeLimitMs, nullptr);
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.hwnd == nullptr && message.message == WM_TIMER) break;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    destroyDemoWindows(windows);
    // The worker is done unless the time limit struck; ending the process ends it.
    return work.answered ? 0 : 1;
}

}  // namespace hookhelper

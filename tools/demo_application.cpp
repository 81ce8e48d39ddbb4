#include "tools/demo_application.h"

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "toolkit/child_process.h"
#include "tools/console_text.h"
#include "tools/demo_queries.h"
#include "tools/demo_windows.h"
#include "client/helper_client.h"

namespace {

constexpr UINT lifetimeLimitMs = 40000;
constexpr DWORD servingWaitMs = 10000;

struct ApplicationWork {
    DWORD mainThread;
    const std::vector<DemoWindow>* windows;
    std::atomic<bool> answered{false};
};

// What the application's own start-up does: the helper beside the program,
// with the application's process id as its one argument. The helper's
// diagnostic lines go where the application's own output goes. Without a
// console of its own: a GUI application's helper would otherwise open a console
// window, and closing that window would end the helper.
ChildProcess startHelper() {
    return startProcess(programFolder() + L"\\hookhelper_x64.exe", {std::to_wstring(GetCurrentProcessId())},
                        {.creationFlags = CREATE_NO_WINDOW,
                         .standardOutput = GetStdHandle(STD_OUTPUT_HANDLE),
                         .standardError = GetStdHandle(STD_ERROR_HANDLE)});
}

bool askTheHelper(const std::vector<DemoWindow>& windows) {
    const ChildProcess helper = startHelper();
    const DWORD helperId = helper.id;
    if (!helper.process) {
        writeOut(L"cannot start hookhelper_x64.exe (error " + std::to_wstring(GetLastError()) + L")\n");
        return false;
    }
    writeOut(L"@helper " + std::to_wstring(helperId) + L"\n");
    writeOut(L"\nThe application started: hookhelper_x64.exe " + std::to_wstring(GetCurrentProcessId()) +
             L"   (helper process " + std::to_wstring(helperId) + L")\n");
    if (!waitUntilServed(helperPipeName, helper.process.get(), servingWaitMs)) {
        writeOut(L"the helper is not serving its pipe after " + std::to_wstring(servingWaitMs / 1000) + L" s\n");
        return false;
    }
    return runDemoQueries(GetCurrentProcessId(), helperId, windows);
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

// hookhelper-example: an application of the hook helper. It opens a window,
// starts hookhelper_x64.exe from its own folder with its process id
// (hookhelper::startHelper), asks the helper which of its windows fits a
// 640 x 480 client area and the title "HookhelperExample", and checks that the
// answer is the window it opened. When it ends, the helper sees it end and exits.
//
//   hookhelper-example [HELPER_FILE PIPE_NAME]
//
// The two arguments name another build of the helper in this program's
// folder and the pipe it serves, such as a test build on a pipe of its own.
//
// Exit codes: 0 the helper chose this window, 1 it chose another or none,
// 2 the helper could not be started or did not answer. Either way the helper
// does not outlive this program.
#include <windows.h>

#include <cstdio>
#include <string>

#include <hookhelper/client.h>

namespace {

constexpr wchar_t windowTitle[] = L"HookhelperExample";

// A visible top-level window whose client area is 640 x 480.
HWND openWindow() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"HookhelperExampleWindow";
    RegisterClassW(&windowClass);
    const DWORD style = WS_OVERLAPPEDWINDOW;
    RECT frame{0, 0, 640, 480};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, windowTitle, style, CW_USEDEFAULT, CW_USEDEFAULT,
                                  frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    if (window) ShowWindow(window, SW_SHOWNOACTIVATE);
    return window;
}

struct Work {
    HWND window;
    hookhelper::HelperStartOptions start;
    int exitCode = 2;
};

int startAndAsk(Work& work) {
    const hookhelper::StartedHelper helper = hookhelper::startHelper(work.start);
    if (!helper.started()) {
        // No helper is left running: startHelper has ended any it started.
        std::printf("cannot use the helper: %s (%ls; error %lu, exit code %lu, served by process %lu)\n",
                    hookhelper::describe(helper.error), helper.path.c_str(), helper.systemError, helper.exitCode,
                    helper.serverProcessId);
        return 2;
    }
    std::printf("started %ls (process %lu); it serves %ls\n", helper.path.c_str(), helper.processId,
                work.start.pipeName.c_str());

    hookhelper::HelperQueryOptions options;
    options.pipeName = work.start.pipeName;
    options.helperProcessId = helper.processId;  // nobody else gets the question
    const std::wstring specification = std::wstring(L"640,480,") + windowTitle;
    const hookhelper::ClosestWindowAnswer answer =
        hookhelper::askClosestWindow(GetCurrentProcessId(), specification, options);
    if (!answer.answered()) {
        std::printf("no answer: %s (error %lu)\n", hookhelper::describe(answer.error), answer.systemError);
        return 2;
    }
    std::printf("asked for %ls: window %p, %s\n", specification.c_str(), static_cast<void*>(answer.window),
                answer.window == work.window ? "the window this program opened" : "not this program's window");
    return answer.window == work.window ? 0 : 1;
}

// The helper reads the window's title while it searches: the asking runs on a
// thread of its own while this thread keeps the window answering.
DWORD WINAPI asking(void* context) {
    auto& work = *static_cast<Work*>(context);
    work.exitCode = startAndAsk(work);
    return 0;
}

std::wstring widened(const char* text) {
    std::wstring wide(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), static_cast<int>(wide.size()));
    wide.pop_back();  // the NUL
    return wide;
}

}  // namespace

int main(int argc, char** argv) {
    Work work{openWindow(), {}};
    if (!work.window) return 2;
    if (argc == 3) {
        work.start.executableName = widened(argv[1]);
        work.start.pipeName = widened(argv[2]);
    }
    HANDLE thread = CreateThread(nullptr, 0, asking, &work, 0, nullptr);
    if (!thread) return 2;
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    CloseHandle(thread);
    std::fflush(stdout);
    return work.exitCode;
}

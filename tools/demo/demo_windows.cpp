#include "demo/demo_windows.h"

#include "search/nesting_depth.h"
#include "search/virtual_screen.h"

namespace hookhelper {

namespace {

constexpr wchar_t demoClass[] = L"HookHelperDemoWindow";

LRESULT CALLBACK demoWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

INT_PTR CALLBACK demoDialogProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

void registerDemoClass() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = demoWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = demoClass;
    RegisterClassExW(&windowClass);
}

// Places the window and sizes its frame so that the client area gets exactly this size.
void placeWithClientSize(HWND window, int x, int y, int width, int height) {
    RECT client{};
    RECT frame{};
    GetClientRect(window, &client);
    GetWindowRect(window, &frame);
    SetWindowPos(window, nullptr, x, y, (frame.right - frame.left) - (client.right - client.left) + width,
                 (frame.bottom - frame.top) - (client.bottom - client.top) + height, SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND createWindow(const wchar_t* title, DWORD style, HWND parent, int x, int y, int width, int height) {
    HWND window = CreateWindowExW(0, demoClass, title, style, x, y, width, height, parent, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    placeWithClientSize(window, x, y, width, height);
    return window;
}

// A dialog box (class "#32770") from a template in memory: no resource file needed.
HWND createDialog(const wchar_t* title, HWND owner, int x, int y, int width, int height) {
    alignas(DWORD) WORD memory[32] = {};
    auto* dialogTemplate = reinterpret_cast<DLGTEMPLATE*>(memory);
    dialogTemplate->style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    dialogTemplate->cx = 100;
    dialogTemplate->cy = 60;
    // The menu, class and title words after the header stay 0: none, the dialog class, empty.
    HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), dialogTemplate, owner, demoDialogProc, 0);
    SetWindowTextW(dialog, title);
    placeWithClientSize(dialog, x, y, width, height);
    return dialog;
}

}  // namespace

std::vector<DemoWindow> createDemoWindows() {
    registerDemoClass();
    HWND main = createWindow(L"DemoMain", WS_OVERLAPPEDWINDOW, nullptr, 20, 20, 800, 600);
    HWND panel = createWindow(L"Panel", WS_CHILD, main, 10, 10, 400, 300);
    HWND dialog = createDialog(L"Settings", main, 120, 120, 300, 200);
    HWND hidden = createWindow(L"Hidden", WS_OVERLAPPEDWINDOW, nullptr, 60, 60, 200, 100);
    HWND minimised = createWindow(L"Minimised", WS_OVERLAPPEDWINDOW, nullptr, 80, 80, 320, 240);
    ShowWindow(main, SW_SHOWNOACTIVATE);
    ShowWindow(panel, SW_SHOWNOACTIVATE);
    ShowWindow(dialog, SW_SHOWNOACTIVATE);
    ShowWindow(minimised, SW_SHOWMINNOACTIVE);
    return {{L"main window", main},
            {L"child panel", panel},
            {L"dialog box", dialog},
            {L"hidden window", hidden},
            {L"minimised window", minimised}};
}

void destroyDemoWindows(const std::vector<DemoWindow>& windows) {
    // Children go with their parents, owned windows with their owners.
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
        if (IsWindow(window->handle)) DestroyWindow(window->handle);
    }
}

WindowFacts readWindowFacts(HWND window) {
    WindowFacts facts;
    wchar_t text[100] = {};
    facts.title = std::wstring(text, static_cast<size_t>(GetWindowTextW(window, text, 100)));
    wchar_t className[256] = {};
    facts.className = std::wstring(className, static_cast<size_t>(GetClassNameW(window, className, 256)));
    RECT client{};
    GetClientRect(window, &client);
    facts.clientWidth = client.right - client.left;
    facts.clientHeight = client.bottom - client.top;
    facts.depth = getNestingDepth(window, virtualScreenRect());
    facts.visible = IsWindowVisible(window) != FALSE;
    facts.minimised = IsIconic(window) != FALSE;
    return facts;
}

}  // namespace hookhelper

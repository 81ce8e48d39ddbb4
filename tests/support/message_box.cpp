/*
 * Finds a process's message boxes by nested window enumeration: EnumWindows hands top-level
 * windows to readTopLevel, which filters them and then has EnumChildWindows pass the children to
 * readChild. Both callbacks write into their caller's local object through the LPARAM, which works
 * because the enumerations finish before they return. waitForMessageBoxesOf repeats the search
 * until it finds a box or runs out of attempts.
 */
#include "tests/support/message_box.h"

#include <chrono>
#include <thread>

namespace hookhelper {

namespace {

struct Search {
    DWORD processId;
    std::vector<MessageBoxSeen> found;
};

std::wstring textOf(HWND window) {
    wchar_t text[512] = {};
    int length = GetWindowTextW(window, text, 512);
    return {text, static_cast<size_t>(length)};
}

std::wstring classOf(HWND window) {
    wchar_t name[64] = {};
    int length = GetClassNameW(window, name, 64);
    return {name, static_cast<size_t>(length)};
}

BOOL CALLBACK readChild(HWND child, LPARAM context) {
    auto* box = reinterpret_cast<MessageBoxSeen*>(context);
    const std::wstring className = classOf(child);
    // Static children without text are passed over, and a later one with text replaces an earlier
    // one.
    if (className == L"Static" && !textOf(child).empty()) box->text = textOf(child);
    if (className == L"Button") ++box->buttons;
    return TRUE;
}

BOOL CALLBACK readTopLevel(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<Search*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // TRUE keeps the enumeration going, so a window that does not match is merely skipped.
    if (owner != search->processId || classOf(window) != L"#32770" || !IsWindowVisible(window)) return TRUE;
    MessageBoxSeen box;
    box.window = window;
    box.caption = textOf(window);
    EnumChildWindows(window, readChild, reinterpret_cast<LPARAM>(&box));
    search->found.push_back(box);
    return TRUE;
}

}  // namespace

std::vector<MessageBoxSeen> messageBoxesOf(DWORD processId) {
    Search search{processId, {}};
    EnumWindows(readTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void dismiss(const MessageBoxSeen& box) { PostMessageW(box.window, WM_COMMAND, IDOK, 0); }

std::vector<MessageBoxSeen> waitForMessageBoxesOf(DWORD processId) {
    std::vector<MessageBoxSeen> boxes;
    // 500 attempts with 20 ms before each make up the 10 s.
    for (int attempt = 0; attempt < 500 && boxes.empty(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        boxes = messageBoxesOf(processId);
    }
    return boxes;
}

}  // namespace hookhelper

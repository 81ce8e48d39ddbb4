#include "search/system_window_facts.h"

#include <cwchar>

#include "platform/utf16.h"
#include "search/selection_rule.h"
#include "search/virtual_screen.h"

namespace hookhelper {
namespace {

// Titles are read into 100 code units: at most 99 are compared.
constexpr int titleCapacity = 100;

constexpr wchar_t dialogClass[] = L"#32770";
constexpr wchar_t stopClassPrefix[] = L"bosa_sdm";
constexpr int classNameCapacity = 100;

}  // namespace

std::u16string SystemWindowFacts::title(HWND window) const {
    wchar_t buffer[titleCapacity];
    buffer[0] = L'\0';  // GetWindowTextW returns 0 for an empty title and for a failure alike
    GetWindowTextW(window, buffer, titleCapacity);
    return std::u16string(asU16(std::wstring_view(buffer)));
}

std::optional<bool> SystemWindowFacts::ownerUsesPrefixRule(HWND window) {
    DWORD processId = topLevelProcess_;
    // Thread 0: the window is gone, and so is its process's answer.
    if (window != topLevel_ && GetWindowThreadProcessId(window, &processId) == 0) return std::nullopt;
    return usesTitlePrefixRule(processPaths_.pathOf(processId));
}

bool SystemWindowFacts::endsClimb(HWND window) const noexcept {
    wchar_t className[classNameCapacity] = {};  // a failed read leaves it empty
    GetClassNameW(window, className, classNameCapacity);
    if (std::wcscmp(className, dialogClass) == 0) return true;
    return std::wcsncmp(className, stopClassPrefix, std::wcslen(stopClassPrefix)) == 0;
}

std::optional<ClientRect> SystemWindowFacts::clientRect(HWND window) const noexcept {
    RECT client{};
    if (!GetClientRect(window, &client)) return std::nullopt;
    return ClientRect{client.left, client.top, client.right, client.bottom};
}

bool SystemWindowFacts::onDesktop(HWND window) const noexcept {
    RECT frame{};
    // The monitors are asked only of a rectangle on the virtual screen.
    return GetWindowRect(window, &frame) && isOnDesktop(frame, desktop_) && liesOnAMonitor(frame);
}

}  // namespace hookhelper

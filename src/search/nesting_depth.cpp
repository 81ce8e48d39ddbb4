#include "search/nesting_depth.h"

#include <cwchar>

#include "search/virtual_screen.h"

namespace hookhelper {
namespace {

constexpr wchar_t dialogClass[] = L"#32770";
constexpr wchar_t stopClassPrefix[] = L"bosa_sdm";
constexpr int classNameCapacity = 100;

// Width times height, wrapping at 32 bits like the system's own arithmetic.
uint32_t clientArea(const RECT& client) noexcept {
    return static_cast<uint32_t>(client.right - client.left) * static_cast<uint32_t>(client.bottom - client.top);
}

bool endsTheClimb(HWND window) noexcept {
    wchar_t className[classNameCapacity] = {};  // a failed read leaves it empty
    GetClassNameW(window, className, classNameCapacity);
    if (std::wcscmp(className, dialogClass) == 0) return true;
    return std::wcsncmp(className, stopClassPrefix, std::wcslen(stopClassPrefix)) == 0;
}

}  // namespace

int32_t getNestingDepth(HWND window, const RECT& desktop) noexcept {
    int32_t depth = 0;
    RECT client{};
    if (!GetClientRect(window, &client)) return depth;
    uint32_t area = clientArea(client);

    for (HWND current = window;;) {
        HWND parent = GetParent(current);
        if (!parent || endsTheClimb(current)) break;

        RECT parentClient{};
        if (!GetClientRect(parent, &parentClient)) break;
        const uint32_t parentArea = clientArea(parentClient);
        if (area > parentArea) break;

        RECT parentFrame{};
        if (!GetWindowRect(parent, &parentFrame) || !isOnDesktop(parentFrame, desktop)) break;

        ++depth;
        current = parent;
        area = parentArea;
    }
    return depth;
}

}  // namespace hookhelper

#pragma once
// The facts of real windows, each read from the system when asked: the source
// the window search (closest_window.cpp) and the nesting depth
// (nesting_depth.cpp) choose from.

#include <windows.h>

#include <optional>
#include <string>

#include "search/process_path.h"
#include "search/window_choice.h"

namespace hookhelper {

class SystemWindowFacts {
public:
    using Window = HWND;

    // `desktop`: the virtual screen as virtualScreenRect gives it.
    explicit SystemWindowFacts(const RECT& desktop) noexcept : desktop_(desktop) {}

    // The top-level windows of one thread come from EnumThreadWindows, whose
    // caller knows the thread's process: theirs needs no asking.
    void enterThread(HWND topLevel, DWORD processId) noexcept {
        topLevel_ = topLevel;
        topLevelProcess_ = processId;
    }

    [[nodiscard]] bool visible(HWND window) const noexcept { return IsWindowVisible(window) != FALSE; }
    [[nodiscard]] std::u16string title(HWND window) const;
    [[nodiscard]] std::optional<bool> ownerUsesPrefixRule(HWND window);
    [[nodiscard]] HWND parent(HWND window) const noexcept { return GetParent(window); }
    [[nodiscard]] bool endsClimb(HWND window) const noexcept;
    [[nodiscard]] std::optional<ClientRect> clientRect(HWND window) const noexcept;
    [[nodiscard]] bool onDesktop(HWND window) const noexcept;

private:
    RECT desktop_;
    HWND topLevel_ = nullptr;
    DWORD topLevelProcess_ = 0;
    ProcessPathMemo processPaths_;  // each owning process's path, looked up once per search
};

}  // namespace hookhelper

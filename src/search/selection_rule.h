#pragma once
// What the selection compares: the matches, the distance to the target
// area, and the relaxed title comparison for the windows of one outside
// program. The selection table itself is applied in window_choice.h.

#include <cstdint>
#include <string_view>

namespace hookhelper {

// Which of the two criteria a window meets: its title matches the pattern
// (exactly, or by the title-prefix rule) and its nesting depth is the level.
struct WindowMatches { bool title = false; bool level = false; };

// |area - targetArea| < |bestArea - targetArea|, strictly, in 64-bit signed arithmetic
[[nodiscard]] bool isCloser(int64_t area, int64_t bestArea, int64_t targetArea) noexcept;

// Title-prefix rule: both have a first '|' at the same index and the same code units before it.
[[nodiscard]] bool titlePrefixMatches(std::u16string_view pattern, std::u16string_view title) noexcept;

// True when the path contains "vpnui.exe" (case-sensitive, anywhere).
[[nodiscard]] bool usesTitlePrefixRule(std::u16string_view processPath) noexcept;

}  // namespace hookhelper

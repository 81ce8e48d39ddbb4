#pragma once
// The rule by which a scored window replaces the best window found so far,
// and the relaxed title comparison for the windows of one outside program.

#include <cstdint>
#include <string_view>

namespace hookhelper {

// Which of the two criteria a window meets: its title matches the pattern
// (exactly, or by the title-prefix rule) and its nesting depth is the level.
struct WindowMatches { bool title = false; bool level = false; };

// |area - targetArea| < |bestArea - targetArea|, strictly, in 64-bit signed arithmetic
[[nodiscard]] bool isCloser(int64_t area, int64_t bestArea, int64_t targetArea) noexcept;

// The selection table: whether the candidate ranks above the best window so
// far, so that it replaces the best if it lies on the desktop. It does when it
// is at least as good as the best in both criteria and better in one, or equal
// in both and `closer`; a title-only and a level-only window never replace
// each other.
[[nodiscard]] bool outranksBest(WindowMatches candidate, WindowMatches best, bool closer) noexcept;

// Title-prefix rule: both have a first '|' at the same index and the same code units before it.
[[nodiscard]] bool titlePrefixMatches(std::u16string_view pattern, std::u16string_view title) noexcept;

// True when the path contains "vpnui.exe" (case-sensitive, anywhere).
[[nodiscard]] bool usesTitlePrefixRule(std::u16string_view processPath) noexcept;

}  // namespace hookhelper

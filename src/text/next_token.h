#pragma once
// The one text splitter: requests are cut at spaces, search specifications at
// line feeds and then at commas.

#include <cstdint>
#include <string_view>

namespace hookhelper::text {

// Returns the next token of `text` after `position` and advances `position`.
//
// Delimiters at the start, in a row and at the end never make empty tokens:
// with ',' as delimiter, "a,,b" gives "a", "b", then the end. The end is an
// empty token with `position` set to -1; every later call reports it again.
// The caller sets `position` to 0 before the first call on a text; a position
// at or past the end of the text reports the end.
//
// The token is a view into `text` and lives as long as the text does.
[[nodiscard]] std::u16string_view nextToken(std::u16string_view text,
                                            std::u16string_view delimiters,
                                            int32_t& position) noexcept;

}  // namespace hookhelper::text

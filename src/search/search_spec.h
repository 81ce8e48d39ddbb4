#pragma once
// Reading a search specification: "width,height,title" on the first non-empty
// line (lines are separated by line feeds, fields by commas).

#include <cstdint>
#include <string>
#include <string_view>

namespace hookhelper {

// Reads line number `level` (empty lines not counted) of `searchSpecification` and
// stores its width, height and title. Returns false, writing nothing, when the
// search specification has no such line. Once a line is found all three values are
// written; a field the line lacks reads as 0 or as the empty title.
//
// Width and height: white space, one optional sign (text::splitSign), then
// decimal digits of any of the 18 supported scripts; the rest of the field is
// ignored. No digit gives 0; the value is clamped to the signed 32-bit range.
bool parseSearchSpec(std::u16string_view searchSpecification, int32_t level, int32_t& targetWidth,
                     int32_t& targetHeight, std::u16string& titlePattern);

}  // namespace hookhelper

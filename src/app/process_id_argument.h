#pragma once
// The helper's one command-line argument: the process id of the application
// that started it, which the helper watches.

#include <cstdint>
#include <string_view>

namespace hookhelper {

// The command-line argument read as a decimal floating-point number and turned into a process id.
//
// Leading white space (space, \t \n \v \f \r) is skipped; then come an
// optional sign, digits with an optional period and fraction digits, and an
// optional exponent (e, E, d or D, optional sign, digits). Reading stops at the
// first character that does not fit. No number reads as 0; hexadecimal and
// words such as "infinity" are not numbers. The double is truncated toward
// zero to a signed 64-bit integer (a value out of that range gives the
// smallest one), and its low 32 bits are the process id.
[[nodiscard]] uint32_t readWatchedProcessId(std::u16string_view argument) noexcept;

}  // namespace hookhelper

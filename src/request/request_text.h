#pragma once
// The text of the one request, "GetClosestWin <process id> <search specification>",
// and of its reply, the decimal window handle.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace hookhelper {

// The request text: the code units of the first `bytesRead` bytes (at most
// `capacityUnits` units; an odd last byte is not a whole unit and is ignored)
// up to the first NUL. Never reads past either bound. A message without a NUL
// ends at its last whole code unit.
[[nodiscard]] std::u16string_view requestText(const char16_t* buffer, size_t bytesRead,
                                              size_t capacityUnits) noexcept;

struct ClosestWinRequest {
    bool recognised = false;                  // token 1 is exactly "GetClosestWin" (13 code units, case-sensitive)
    // From token 2: white space (as text::splitSign skips it), one optional
    // sign, ASCII digits only, value*10+digit wrapping modulo 2^32, minus
    // negating modulo 2^32; nullopt when no digit follows the white space and
    // sign (or the token is missing).
    std::optional<uint32_t> processId;
    std::u16string_view searchSpecification;  // token 3, empty when missing
};

// Splits with nextToken on U+0020 alone (one shared position starting at 0).
// Tokens after the third are ignored; the search specification is a view into `message`.
// An unrecognised request leaves the other fields at their defaults.
[[nodiscard]] ClosestWinRequest readClosestWinRequest(std::u16string_view message) noexcept;

// Writes the "%d" text of `value` and a NUL into `reply` (capacity
// `capacityUnits` code units incl. the NUL, bounded copy, always NUL-ended when
// capacity > 0) and returns bytesToWrite = (characters + 1) * 2. Only the
// characters actually copied count, so the byte count never reaches past
// `reply`; it is 0 when the capacity is 0. 12 units hold every value.
size_t writeReply(int32_t value, char16_t* reply, size_t capacityUnits) noexcept;

// Low 32 bits of a handle value read as signed 32-bit.
[[nodiscard]] int32_t replyValueOfHandle(uint64_t handleValue) noexcept;

}  // namespace hookhelper

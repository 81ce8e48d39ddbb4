// Any search specification, read at any of the levels 0 to 3, and the
// splitter and the title-prefix rule on the same text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "text/next_token.h"
#include "search/search_spec.h"
#include "search/selection_rule.h"

namespace hookhelper {
namespace {

// Carries position from call to call until the splitter returns an empty token, which must come
// with position -1.
void splitAll(std::u16string_view text, std::u16string_view delimiters) {
    int32_t position = 0;
    size_t tokens = 0;
    for (;;) {
        const std::u16string_view token = text::nextToken(text, delimiters, position);
        if (token.empty()) {
            require(position == -1);
            return;
        }
        require(token.find_first_of(delimiters) == std::u16string_view::npos);
        // Each token must be a view inside text, not a copy held elsewhere.
        require(token.data() >= text.data() && token.data() + token.size() <= text.data() + text.size());
        // Nonempty, separate tokens cannot outnumber the units, so a splitter that stops advancing
        // aborts here instead of looping forever.
        require(++tokens <= text.size());
    }
}

void fuzzOne(const uint8_t* data, size_t size) {
    // The first byte picks the level (7 gives 3), so size must be at least 1.
    const auto level = static_cast<int32_t>(data[0] % 4);
    const ExactBuffer copy = exactCopy(data + 1, size - 1);
    // Division drops an odd last byte: 6 input bytes leave 5, read as 2 units.
    const std::u16string_view searchSpecification(copy.get(), (size - 1) / 2);

    int32_t width = 0;
    int32_t height = 0;
    std::u16string title;
    // A rejected specification must leave no partly parsed values behind.
    if (!parseSearchSpec(searchSpecification, level, width, height, title)) {
        require(width == 0 && height == 0 && title.empty());
    }
    require(title.find_first_of(u",\n") == std::u16string::npos);
    require(title.size() <= searchSpecification.size());

    splitAll(searchSpecification, u"\n");
    splitAll(searchSpecification, u",");
    (void)titlePrefixMatches(title, searchSpecification);
    (void)usesTitlePrefixRule(searchSpecification);
}

}  // namespace
}  // namespace hookhelper

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // With no level byte, size - 1 would wrap around.
    if (size != 0) hookhelper::fuzzOne(data, size);
    return 0;
}

#include "search/selection_rule.h"

namespace hookhelper {
namespace {

// The program whose windows are matched by the title-prefix rule.
constexpr std::u16string_view prefixRuleProgram = u"vpnui.exe";
constexpr char16_t titleSeparator = u'|';

// |a - b| without overflow for any pair of 64-bit values.
uint64_t distance(int64_t a, int64_t b) noexcept {
    const auto ua = static_cast<uint64_t>(a);
    const auto ub = static_cast<uint64_t>(b);
    return a >= b ? ua - ub : ub - ua;
}

}  // namespace

bool isCloser(int64_t area, int64_t bestArea, int64_t targetArea) noexcept {
    return distance(area, targetArea) < distance(bestArea, targetArea);
}

bool titlePrefixMatches(std::u16string_view pattern, std::u16string_view title) noexcept {
    const size_t separator = pattern.find(titleSeparator);
    if (separator == std::u16string_view::npos) return false;
    return title.find(titleSeparator) == separator &&
           pattern.substr(0, separator) == title.substr(0, separator);
}

bool usesTitlePrefixRule(std::u16string_view processPath) noexcept {
    return processPath.find(prefixRuleProgram) != std::u16string_view::npos;
}

}  // namespace hookhelper

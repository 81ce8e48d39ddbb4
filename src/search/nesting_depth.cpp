#include "search/nesting_depth.h"

#include "search/system_window_facts.h"

namespace hookhelper {

int32_t getNestingDepth(HWND window, const RECT& desktop) {
    SystemWindowFacts facts(desktop);
    WindowChoice<SystemWindowFacts> climb(facts);
    return climb.nestingDepth(window);
}

}  // namespace hookhelper

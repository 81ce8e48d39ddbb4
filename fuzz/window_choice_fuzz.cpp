// Any scene of windows: the search that reads each fact only when its
// decision needs it chooses the window, and prints the lines, that the search
// reading everything does, and reads no fact of a window twice.

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "../tests/search/window_scene.h"  // the native tests' scenes and full search

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hookhelper;
    const scene::Scene made = scene::makeScene(data, size);
    scene::SceneSource full(made);
    scene::SceneSource lazy(made);
    require(scene::choice(lazy, made.target, made.scored) == scene::referenceChoice(full, made.target, made.scored));
    require(lazy.printed == full.printed);
    for (const auto& [read, times] : lazy.reads) require(times == 1);
    return 0;
}

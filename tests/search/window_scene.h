#pragma once
// Scenes of windows made from bytes, read through a source that counts every
// read, and the search that reads everything: what the choice of a window is
// checked against, in the native tests and by the fuzz target.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "search/selection_rule.h"
#include "search/window_choice.h"

namespace hookhelper::scene {

// The facts a source gives, for counting.
enum class Fact { visible, title, ownerUsesPrefixRule, parent, endsClimb, clientRect, onDesktop };

struct Process {
    const char16_t* path;
    const char* printedLines;  // what looking up its path prints, every time
};
// Plain, the program of the title-prefix rule, one that cannot be opened
// (two lines, no path) and the program of the rule whose lookup prints a line.
inline constexpr std::array<Process, 4> processes = {{
    {u"C:\\app\\app.exe", ""},
    {u"C:\\Program Files\\vpn\\vpnui.exe", ""},
    {u"", "getModuleFileName: OpenProcess failed (5)\ngetProcessImageName: OpenProcess failed (5)\n"},
    {u"C:\\PROGRA~1\\vpn\\vpnui.exe", "GetLongPathName failed (2)\n"},
}};

// Window 0 is "none"; windows 1..hosts belong to another process and are not
// scored (owners and parents from outside); the rest are scored in order.
struct SceneWindow {
    int parent = 0;        // GetParent: 0 when none
    bool child = false;    // a child window hides with its parent; an owned pop-up does not
    bool shown = true;     // its own visibility
    bool gone = false;     // destroyed after it was listed: every read after visibility fails
    std::u16string title{};
    int process = 0;
    bool endsClimb = false;  // a dialog box or a class beginning "bosa_sdm"
    ClientRect client{};
    bool onDesktop = true;   // its window rectangle overlaps the desktop
};

struct Scene {
    SearchTarget target;
    std::vector<SceneWindow> windows{SceneWindow{}};  // [0]: none
    std::vector<int> scored;                // in the order the search meets them
};

// Reads bytes as choices; past the end every choice is 0.
class Choices {
public:
    Choices(const uint8_t* data, size_t size) noexcept : data_(data), size_(size) {}
    template <typename T, size_t N>
    const T& oneOf(const std::array<T, N>& options) noexcept { return options[next() % N]; }
    unsigned below(unsigned bound) noexcept { return next() % bound; }
    bool oneIn(unsigned odds) noexcept { return below(odds) == 0; }

private:
    uint8_t next() noexcept {
        if (size_ == 0) return 0;
        --size_;
        return *data_++;
    }
    const uint8_t* data_;
    size_t size_;
};

// Titles present and absent, with and without '|', and clients of equal
// areas (800 x 600, 600 x 800 and 400 x 1200; 940 x 500 and 700 x 700 at the
// same distance from 480000), empty ones and larger ones.
inline Scene makeScene(const uint8_t* data, size_t size) {
    static constexpr std::array<const char16_t*, 8> titles = {
        u"Wanted", u"Other", u"", u"Doc|One", u"Doc|Two", u"|x", u"Doc", u"Doc|"};
    static constexpr std::array<std::pair<int32_t, int32_t>, 10> sizes = {{
        {800, 600}, {600, 800}, {400, 1200}, {10, 10}, {0, 100}, {940, 500}, {700, 700}, {1, 1}, {4000, 4000},
        {100, 100}}};
    static constexpr std::array<int64_t, 5> targetAreas = {480000, 480000, 100, 0, -480000};
    static constexpr std::array<int32_t, 5> levels = {0, 0, 0, 1, 2};
    Choices choose(data, size);
    Scene scene;
    scene.target.titlePattern = choose.oneOf(titles);
    scene.target.targetArea = choose.oneOf(targetAreas);
    scene.target.level = choose.oneOf(levels);

    constexpr int hosts = 2;
    const int count = hosts + 1 + static_cast<int>(choose.below(32));
    for (int index = 1; index <= count; ++index) {
        SceneWindow window;
        const auto [width, height] = choose.oneOf(sizes);
        const int32_t left = static_cast<int32_t>(choose.below(3)) - 1;
        window.client = {left, 0, left + width, height};
        window.title = choose.oneOf(titles);
        window.process = static_cast<int>(choose.below(processes.size()));
        window.endsClimb = choose.oneIn(5);
        window.onDesktop = !choose.oneIn(4);
        window.shown = !choose.oneIn(8);
        if (index > hosts) {
            switch (choose.below(3)) {
            case 0: break;  // top-level, unowned
            case 1: window.parent = 1 + static_cast<int>(choose.below(static_cast<unsigned>(index - 1))); break;
            default:
                // A child of an earlier scored window, or of a host when there is none.
                window.child = index > hosts + 1;
                window.parent = window.child ? hosts + 1 + static_cast<int>(choose.below(
                                                                 static_cast<unsigned>(index - hosts - 1)))
                                             : 1;
            }
            window.gone = choose.oneIn(16);
            scene.scored.push_back(index);
        }
        if (window.gone) window.parent = 0;
        scene.windows.push_back(std::move(window));
    }
    return scene;
}

// The facts of a scene, each read counted; looking up a path appends its
// process's lines to `printed`.
class SceneSource {
public:
    using Window = int;

    explicit SceneSource(const Scene& scene) : scene_(scene) {}

    bool visible(int window) {
        count(Fact::visible, window);
        return shownWithAncestors(window);
    }
    std::u16string title(int window) {
        count(Fact::title, window);
        return at(window).gone ? u"" : at(window).title;
    }
    std::optional<bool> ownerUsesPrefixRule(int window) {
        count(Fact::ownerUsesPrefixRule, window);
        if (at(window).gone) return std::nullopt;
        const Process& process = processes[static_cast<size_t>(at(window).process)];
        printed += process.printedLines;
        return usesTitlePrefixRule(process.path);
    }
    int parent(int window) {
        count(Fact::parent, window);
        return at(window).parent;
    }
    bool endsClimb(int window) {
        count(Fact::endsClimb, window);
        return !at(window).gone && at(window).endsClimb;
    }
    std::optional<ClientRect> clientRect(int window) {
        count(Fact::clientRect, window);
        if (at(window).gone) return std::nullopt;
        return at(window).client;
    }
    bool onDesktop(int window) {
        count(Fact::onDesktop, window);
        return !at(window).gone && at(window).onDesktop;
    }

    std::string printed;
    std::map<std::pair<Fact, int>, int> reads;  // how often each fact of each window was read

private:
    const SceneWindow& at(int window) const { return scene_.windows.at(static_cast<size_t>(window)); }
    bool shownWithAncestors(int window) const {
        const SceneWindow& it = at(window);
        return it.shown && (!it.child || shownWithAncestors(it.parent));
    }
    void count(Fact fact, int window) { ++reads[{fact, window}]; }
    const Scene& scene_;
};

// The search that reads every fact of every visible window, in the order the
// selection is written down: client area, nesting depth (the whole climb),
// title, the owner's path, the matches, the distance, the selection table,
// the desktop test. Gives the chosen window, 0 when none.
template <typename Source>
typename Source::Window referenceChoice(Source& source, const SearchTarget& target,
                                        const std::vector<typename Source::Window>& scored) {
    using Window = typename Source::Window;
    enum Outcome { discarded, onToTheTest, ifCloser };
    // [candidate][best], each indexed neither, level only, title only, title and level.
    static constexpr Outcome table[4][4] = {
        {ifCloser, discarded, discarded, discarded},
        {onToTheTest, ifCloser, discarded, discarded},
        {onToTheTest, discarded, ifCloser, discarded},
        {onToTheTest, onToTheTest, onToTheTest, ifCloser},
    };
    auto distance = [](int64_t a, int64_t b) { return a > b ? static_cast<uint64_t>(a) - static_cast<uint64_t>(b)
                                                            : static_cast<uint64_t>(b) - static_cast<uint64_t>(a); };
    Window best{};
    int64_t bestArea = 0;
    int bestMatches = 0;
    for (Window window : scored) {
        if (!source.visible(window)) continue;
        const std::optional<ClientRect> client = source.clientRect(window);
        if (!client) continue;
        const int64_t area = areaOf(*client);

        int32_t depth = 0;
        uint32_t currentArea = wrappedAreaOf(*client);
        for (Window current = window;;) {
            const Window parent = source.parent(current);
            if (parent == Window{} || source.endsClimb(current)) break;
            const std::optional<ClientRect> parentClient = source.clientRect(parent);
            if (!parentClient || currentArea > wrappedAreaOf(*parentClient)) break;
            if (!source.onDesktop(parent)) break;
            ++depth;
            current = parent;
            currentArea = wrappedAreaOf(*parentClient);
        }

        const std::u16string title = source.title(window);
        const std::optional<bool> prefixRule = source.ownerUsesPrefixRule(window);
        bool titleMatch = title == target.titlePattern;
        if (!titleMatch && prefixRule.value_or(false)) titleMatch = titlePrefixMatches(target.titlePattern, title);
        const bool levelMatch = depth == target.level;
        const bool closer = distance(area, target.targetArea) < distance(bestArea, target.targetArea);
        const int matches = (titleMatch ? 2 : 0) + (levelMatch ? 1 : 0);
        const Outcome outcome = table[matches][bestMatches];
        if (outcome == discarded || (outcome == ifCloser && !closer)) continue;
        if (!source.onDesktop(window)) continue;
        best = window;
        bestArea = area;
        bestMatches = matches;
    }
    return best;
}

// The window the search chooses, read through `source`.
template <typename Source>
typename Source::Window choice(Source& source, const SearchTarget& target,
                               const std::vector<typename Source::Window>& scored) {
    WindowChoice<Source> chooser(source, target);
    for (auto window : scored) chooser.score(window);
    return chooser.best();
}

}  // namespace hookhelper::scene

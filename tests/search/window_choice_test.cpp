// The choice of a window from facts read only as the decision needs them,
// against the search that reads everything, on scenes made from random bytes.
#include "search/window_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/search/window_scene.h"

namespace hookhelper {
namespace {

using scene::Fact;
using scene::Scene;
using scene::SceneSource;

// The scenes' texts are ASCII.
std::string ascii(const std::u16string& text) {
    std::string narrow;
    for (char16_t unit : text) narrow += static_cast<char>(unit);
    return narrow;
}

std::string describe(const Scene& made) {
    std::string text = "pattern \"" + ascii(made.target.titlePattern) +
                       "\" area " + std::to_string(made.target.targetArea) + " level " +
                       std::to_string(made.target.level) + "\n";
    for (size_t index = 1; index < made.windows.size(); ++index) {
        const scene::SceneWindow& w = made.windows[index];
        text += std::to_string(index) + ": parent " + std::to_string(w.parent) + (w.child ? " child" : "") +
                (w.shown ? "" : " hidden") + (w.gone ? " gone" : "") + " title \"" +
                ascii(w.title) + "\" process " + std::to_string(w.process) +
                (w.endsClimb ? " ends-climb" : "") + " client " + std::to_string(w.client.right - w.client.left) +
                "x" + std::to_string(w.client.bottom) + (w.onDesktop ? "" : " off-desktop") + "\n";
    }
    return text;
}

TEST(WindowChoice, ChoosesAndPrintsWhatTheFullReadingDoesReadingEachFactOnce) {
    std::mt19937 random(20270103);
    std::vector<uint8_t> bytes(160);
    int chosenSomething = 0;
    for (int round = 0; round < 20000; ++round) {
        for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
        const Scene made = scene::makeScene(bytes.data(), bytes.size());
        SceneSource full(made);
        SceneSource lazy(made);
        const int expected = scene::referenceChoice(full, made.target, made.scored);
        const int chosen = scene::choice(lazy, made.target, made.scored);
        ASSERT_EQ(chosen, expected) << describe(made);
        ASSERT_EQ(lazy.printed, full.printed) << describe(made);
        for (const auto& [read, times] : lazy.reads) {
            ASSERT_EQ(times, 1) << "fact " << static_cast<int>(read.first) << " of window " << read.second
                                << " read " << times << " times\n" << describe(made);
        }
        chosenSomething += chosen != 0;
    }
    // The scenes are not all empty-handed: most choose a window.
    EXPECT_GT(chosenSomething, 10000);
}

constexpr WindowMatches neither{false, false};
constexpr WindowMatches levelOnly{false, true};
constexpr WindowMatches titleOnly{true, false};
constexpr WindowMatches both{true, true};

struct SelectionCase {
    WindowMatches candidate;
    WindowMatches best;
    bool closer;
    bool outranks;
};

std::string describe(const SelectionCase& c) {
    auto name = [](WindowMatches m) {
        return std::string(m.title ? "title" : "-") + "/" + (m.level ? "level" : "-");
    };
    return "candidate " + name(c.candidate) + " best " + name(c.best) +
           (c.closer ? " closer" : " not closer");
}

TEST(WindowChoice, EveryCombinationOfTheSelectionTable) {
    const SelectionCase cases[] = {
        // A candidate with neither match goes on only against neither, and only when closer.
        {neither, neither, false, false},
        {neither, neither, true, true},
        {neither, levelOnly, false, false},
        {neither, levelOnly, true, false},
        {neither, titleOnly, false, false},
        {neither, titleOnly, true, false},
        {neither, both, false, false},
        {neither, both, true, false},
        // Level only: beats neither whatever its area; never replaces a title-only best.
        {levelOnly, neither, false, true},
        {levelOnly, neither, true, true},
        {levelOnly, levelOnly, false, false},
        {levelOnly, levelOnly, true, true},
        {levelOnly, titleOnly, false, false},
        {levelOnly, titleOnly, true, false},
        {levelOnly, both, false, false},
        {levelOnly, both, true, false},
        // Title only: the mirror image of level only.
        {titleOnly, neither, false, true},
        {titleOnly, neither, true, true},
        {titleOnly, levelOnly, false, false},
        {titleOnly, levelOnly, true, false},
        {titleOnly, titleOnly, false, false},
        {titleOnly, titleOnly, true, true},
        {titleOnly, both, false, false},
        {titleOnly, both, true, false},
        // Both: beats everything but its equal, which it replaces only when closer.
        {both, neither, false, true},
        {both, neither, true, true},
        {both, levelOnly, false, true},
        {both, levelOnly, true, true},
        {both, titleOnly, false, true},
        {both, titleOnly, true, true},
        {both, both, false, false},
        {both, both, true, true},
    };
    for (const SelectionCase& c : cases) {
        // The best so far (area 10000, taken against the initial state as
        // closer to 480000 than 0), then the candidate: closer with 800 x 600,
        // not with 10 x 10. A level match is depth 0 (no parent); without it
        // the window is owned by a large window, which is not scored: depth 1.
        Scene made;
        made.target = {.titlePattern = u"Wanted", .level = 0, .targetArea = 480000};
        made.windows.push_back({.client = {0, 0, 4000, 4000}});
        auto add = [&](WindowMatches matches, int32_t width, int32_t height) {
            made.windows.push_back({.parent = matches.level ? 0 : 1, .title = matches.title ? u"Wanted" : u"Other",
                                    .client = {0, 0, width, height}});
            made.scored.push_back(static_cast<int>(made.windows.size()) - 1);
        };
        add(c.best, 100, 100);
        add(c.candidate, c.closer ? 800 : 10, c.closer ? 600 : 10);
        SceneSource first(made);
        ASSERT_EQ(scene::choice(first, made.target, {2}), 2) << describe(c);
        SceneSource pair(made);
        EXPECT_EQ(scene::choice(pair, made.target, made.scored), c.outranks ? 3 : 2) << describe(c);
    }
}

// A scene of top-level windows, each with `children` children, all on the
// desktop and visible; window titles from `title`.
Scene groups(int count, int children, const std::u16string& pattern, std::u16string (*title)(int)) {
    Scene made;
    made.target = {.titlePattern = pattern, .level = 0, .targetArea = 480000};
    for (int group = 0; group < count; ++group) {
        const int top = static_cast<int>(made.windows.size());
        made.windows.push_back({.title = title(top), .client = {0, 0, 800, 600}});
        made.scored.push_back(top);
        for (int child = 0; child < children; ++child) {
            made.scored.push_back(static_cast<int>(made.windows.size()));
            made.windows.push_back({.parent = top, .child = true, .title = title(top + 1 + child),
                                    .client = {0, 0, 50, 40}});
        }
    }
    return made;
}

int readsOf(const SceneSource& source, Fact fact) {
    int total = 0;
    for (const auto& [read, times] : source.reads) total += read.first == fact ? times : 0;
    return total;
}

TEST(WindowChoice, ReadsOnlyWhatTheDecisionNeeds) {
    auto numbered = [](int index) {
        std::u16string title = u"Window";
        for (char digit : std::to_string(index)) title += static_cast<char16_t>(digit);
        return title;
    };
    struct Case {
        const char* what;
        std::u16string pattern;
        int chosen;
        // Reads beyond visibility, title and path, over the 100 windows.
        int parents, classes, clients, frames;
    };
    const Case rows[] = {
        // The first window has the title: its level, area and desktop test
        // make it the best, and every later window is decided by its title.
        {"exact title present", u"Window1", 1, 1, 0, 1, 1},
        // Met last of all top-level windows: the windows before it cannot
        // change the choice, so they cost no more than their titles either.
        {"exact title met late", u"Window91", 91, 1, 0, 1, 1},
        // Nobody has it. A top-level window's level needs its parent (none),
        // its area the tie with the best; a child's level its parent, its
        // client, the parent's client (known from the parent's scoring), the
        // parent's desktop test (read once for its nine children) and its
        // class: depth 1, discarded.
        {"title absent", u"Absent", 1, 100, 90, 100, 10},
    };
    for (const Case& row : rows) {
        SCOPED_TRACE(row.what);
        const Scene made = groups(10, 9, row.pattern, +numbered);
        SceneSource lazy(made);
        EXPECT_EQ(scene::choice(lazy, made.target, made.scored), row.chosen);
        EXPECT_EQ(readsOf(lazy, Fact::visible), 100);
        EXPECT_EQ(readsOf(lazy, Fact::ownerUsesPrefixRule), 100) << "the path for every visible window";
        EXPECT_EQ(readsOf(lazy, Fact::parent), row.parents);
        EXPECT_EQ(readsOf(lazy, Fact::endsClimb), row.classes);
        EXPECT_EQ(readsOf(lazy, Fact::clientRect), row.clients);
        EXPECT_EQ(readsOf(lazy, Fact::onDesktop), row.frames);
    }
}

TEST(WindowChoice, ClimbsNoFurtherThanOneStepPastTheLevel) {
    // A chain of 50 windows, each inside the one before and as large.
    Scene made;
    made.target = {.titlePattern = u"Wanted", .level = 0, .targetArea = 480000};
    for (int index = 1; index <= 50; ++index) {
        made.windows.push_back({.parent = index - 1, .child = index > 1, .client = {0, 0, 800, 600}});
        made.scored.push_back(index);
    }
    // Scored innermost first, so that no window's facts are known from its own scoring.
    std::reverse(made.scored.begin(), made.scored.end());
    SceneSource lazy(made);
    EXPECT_EQ(scene::choice(lazy, made.target, made.scored), 1) << "the outermost has depth 0";
    for (const auto& [read, times] : lazy.reads) EXPECT_EQ(times, 1);
    EXPECT_EQ(readsOf(lazy, Fact::parent), 50);
    EXPECT_EQ(readsOf(lazy, Fact::endsClimb), 49) << "each window's own class, for its first step";

    WindowChoice<SceneSource> climb(lazy);
    EXPECT_EQ(climb.nestingDepth(50), 49) << "uncapped, the whole chain";
}

}  // namespace
}  // namespace hookhelper

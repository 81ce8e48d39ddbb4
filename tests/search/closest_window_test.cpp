// The closest-window selection on real windows in farm processes.
//
// Every scene is written in the order in which the search scores its windows.
// Wine lists a thread's top-level windows newest first and the children of a
// window in the order they were made, so a scene is made group by group in
// reverse (inScoringOrder). Neither order is documented (EnumThreadWindows and
// EnumChildWindows promise none), so each test first checks that the search
// will really meet the windows in the order written, and skips, naming that
// assumption, where the system lists them otherwise.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/window_farm_client.h"
#include "search/closest_window.h"
#include "tests/fault/import_patch.h"
#include "tests/search/process_path_support.h"
#include "tests/search/search_walk.h"
#include "tests/support/assumption.h"
#include "tests/support/runner_session.h"
#include "toolkit/message_text.h"

namespace hookhelper {
namespace {

const std::wstring plainFarm = L"window_farm.exe";
const std::wstring prefixRuleFarm = L"vpnui.exe";  // its path turns on the title-prefix rule

// A large window of another process on the desktop. A pop-up that it owns has
// it as its parent (GetParent gives the owner), so such a pop-up has nesting
// depth 1, not the level 0 of the search, and no window of the searched
// process above it that would itself be a candidate.
HWND host() {
    static const WindowFarm farm({{.name = "host", .title = L"Host", .clientWidth = 4000, .clientHeight = 4000,
                                   .x = 0, .y = 0}});
    return farm.window("host");
}

// The four kinds of window by their matches, with the pattern "Wanted".
FarmWindowSpec titleAndLevel(const char* name, int width, int height, std::wstring title = L"Wanted") {
    return {.name = name, .title = std::move(title), .clientWidth = width, .clientHeight = height};
}
FarmWindowSpec levelOnly(const char* name, int width, int height) {
    return titleAndLevel(name, width, height, L"Other");
}
FarmWindowSpec titleOnly(const char* name, int width, int height, std::wstring title = L"Wanted") {
    return {.name = name, .owner = windowOfAnotherProcess(host()), .title = std::move(title),
            .clientWidth = width, .clientHeight = height};
}
FarmWindowSpec neither(const char* name, int width, int height) { return titleOnly(name, width, height, L"Other"); }

template <typename Change>
FarmWindowSpec with(FarmWindowSpec window, Change change) {
    change(window);
    return window;
}

// The order of creation that makes the search score `windows` in the order
// given: groups of a top-level window and its descendants, last group first.
FarmScene inScoringOrder(const FarmScene& windows) {
    std::vector<FarmScene> groups;
    for (const FarmWindowSpec& window : windows) {
        if (window.parent.empty() || groups.empty()) groups.emplace_back();
        groups.back().push_back(window);
    }
    FarmScene scene;
    for (auto group = groups.rbegin(); group != groups.rend(); ++group) {
        scene.insert(scene.end(), group->begin(), group->end());
    }
    return scene;
}

// The visible windows of the farm, in the order the search meets them.
std::vector<HWND> visitOrder(DWORD processId) {
    std::vector<HWND> windows = windowsInWalkOrder(processId);
    std::erase_if(windows, [](HWND window) { return !IsWindowVisible(window); });
    return windows;
}

bool isOpenHandle(HANDLE handle) {
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != FALSE;
}

// The snapshots taken in this program, seen at its import table: the last
// one (to see that the search closed it), or one a test hands out in place of
// the next.
struct Snapshots {
    static inline decltype(&CreateToolhelp32Snapshot) system = nullptr;
    static inline HANDLE instead = nullptr;
    static inline HANDLE last = nullptr;

    static HANDLE WINAPI take(DWORD flags, DWORD processId) {
        last = instead ? std::exchange(instead, nullptr) : system(flags, processId);
        return last;
    }
    static void watch() {
        static const bool watched = [] {
            system = reinterpret_cast<decltype(system)>(
                patchImport("CreateToolhelp32Snapshot", reinterpret_cast<void*>(&take)));
            return system != nullptr;
        }();
        ASSERT_TRUE(watched) << "CreateToolhelp32Snapshot is not imported";
    }
};

// findClosestWindow as a request runs it; the snapshot it takes must be
// closed afterwards whatever the outcome.
HWND closestWindow(DWORD processId, std::u16string_view searchSpecification) {
    Snapshots::watch();
    Snapshots::last = nullptr;
    HWND found = findClosestWindow(processId, searchSpecification);
    EXPECT_NE(Snapshots::last, nullptr) << "no snapshot taken";
    EXPECT_NE(Snapshots::last, INVALID_HANDLE_VALUE) << "the system refused a snapshot";
    EXPECT_FALSE(isOpenHandle(Snapshots::last)) << "the snapshot is left open";
    return found;
}

// findClosestWindow given `snapshot` in place of the one it takes; it must close it.
HWND closestWindowIn(HANDLE snapshot, DWORD processId, std::u16string_view searchSpecification) {
    Snapshots::watch();
    Snapshots::instead = snapshot;
    HWND found = findClosestWindow(processId, searchSpecification);
    EXPECT_EQ(Snapshots::instead, nullptr) << "no snapshot taken";
    EXPECT_FALSE(isOpenHandle(snapshot)) << "the snapshot is left open";
    return found;
}

// The scene's name of `window`, for readable failures.
std::string nameIn(const WindowFarm& farm, const FarmScene& scene, HWND window) {
    if (!window) return "none";
    for (const FarmWindowSpec& spec : scene) {
        if (farm.window(spec.name) == window) return spec.name;
    }
    return "a window outside the scene";
}

constexpr const char* listingOrder =
    "a thread's top-level windows are listed newest first and a window's children in the order they were "
    "made; the search would score the scene's windows in this order: ";

// Empty when the search will score the visible windows of the scene in the
// order written; else the order it will score them in, by their names.
std::string orderUnlessAsWritten(const WindowFarm& farm, const FarmScene& windows) {
    std::vector<HWND> expected;
    for (const FarmWindowSpec& window : windows) {
        if (IsWindowVisible(farm.window(window.name))) expected.push_back(farm.window(window.name));
    }
    std::vector<HWND> visited = visitOrder(farm.processId());
    std::erase_if(visited, [&](HWND window) { return std::find(expected.begin(), expected.end(), window) == expected.end(); });
    if (visited == expected) return "";
    std::string order;
    for (HWND window : visited) order += (order.empty() ? "" : ", ") + nameIn(farm, windows, window);
    return order;
}

struct SceneCase {
    const char* what;
    FarmScene windows;  // in scoring order
    const char* expected;  // name of the chosen window, or "none"
    std::u16string searchSpecification = u"800,600,Wanted";
    std::wstring program = plainFarm;
};

void expectChoice(const SceneCase& row) {
    SCOPED_TRACE(row.what);
    WindowFarm farm(inScoringOrder(row.windows), row.program);
    const std::string order = orderUnlessAsWritten(farm, row.windows);
    SKIP_UNLESS_ASSUMED(order.empty(), listingOrder << order);
    EXPECT_EQ(nameIn(farm, row.windows, closestWindow(farm.processId(), row.searchSpecification)), row.expected);
}

// Target 800 x 600: area 480000, distances 10000 for 940 x 500 and 700 x 700.
TEST(ClosestWindow, SelectionRuleBetweenRealWindows) {
    const SceneCase rows[] = {
        {"title only, then level only: the first stays",
         {titleOnly("a", 800, 600), levelOnly("b", 800, 600)}, "a"},
        {"level only, then title only: the first stays",
         {levelOnly("a", 800, 600), titleOnly("b", 800, 600)}, "a"},
        {"title and level replace neither whatever the area",
         {neither("a", 800, 600), titleAndLevel("b", 10, 10)}, "b"},
        {"title and level replace title only whatever the area",
         {titleOnly("a", 800, 600), titleAndLevel("b", 10, 10)}, "b"},
        {"title and level replace level only whatever the area",
         {levelOnly("a", 800, 600), titleAndLevel("b", 10, 10)}, "b"},
        {"level only replaces neither whatever the area", {neither("a", 800, 600), levelOnly("b", 1, 1)}, "b"},
        {"title only replaces neither whatever the area", {neither("a", 800, 600), titleOnly("b", 1, 1)}, "b"},
        {"nothing closer replaces title and level",
         {titleAndLevel("a", 10, 10), titleOnly("b", 800, 600), levelOnly("c", 800, 600), neither("d", 800, 600)},
         "a"},
        {"a closer title only does not replace level only", {levelOnly("a", 10, 10), titleOnly("b", 800, 600)}, "a"},
        {"a closer level only does not replace title only", {titleOnly("a", 10, 10), levelOnly("b", 800, 600)}, "a"},
        {"a closer neither does not replace level only", {levelOnly("a", 10, 10), neither("b", 800, 600)}, "a"},
        {"a closer neither does not replace title only", {titleOnly("a", 10, 10), neither("b", 800, 600)}, "a"},
        {"equal matches: the closer replaces (neither)", {neither("a", 10, 10), neither("b", 800, 600)}, "b"},
        {"equal matches: the closer replaces (level only)", {levelOnly("a", 10, 10), levelOnly("b", 800, 600)}, "b"},
        {"equal matches: the closer replaces (title only)", {titleOnly("a", 10, 10), titleOnly("b", 800, 600)}, "b"},
        {"equal distance keeps the first",
         {titleAndLevel("a", 940, 500), titleAndLevel("b", 700, 700)}, "a"},
        {"then a strictly closer one (480001) replaces it",
         {titleAndLevel("a", 940, 500), titleAndLevel("b", 700, 700), titleAndLevel("c", 37, 12973)}, "c"},
        {"the distance is taken to the best, not to the previous window",
         {titleAndLevel("a", 800, 600), titleAndLevel("b", 1, 1), titleAndLevel("c", 801, 600)}, "a"},
    };
    for (const SceneCase& row : rows) expectChoice(row);
}

TEST(ClosestWindow, WindowWithNeitherMatchNeedsAnAreaBelowTwiceTheTarget) {
    const SceneCase rows[] = {
        {"area 1", {neither("a", 1, 1)}, "a"},
        {"area 959999", {neither("a", 643, 1493)}, "a"},
        {"area 0", {neither("a", 0, 100)}, "none"},
        {"area 960000", {neither("a", 1200, 800)}, "none"},
        {"target area 0 (width 0)", {neither("a", 1, 1)}, "none", u"0,600,Wanted"},
        {"target area 0 (height 0)", {neither("a", 1, 1)}, "none", u"800,0,Wanted"},
        {"negative target area", {neither("a", 1, 1)}, "none", u"-800,600,Wanted"},
        {"target area 0, title only", {neither("a", 1, 1), titleOnly("b", 800, 600)}, "b", u"0,0,Wanted"},
        {"target area 0, level only", {neither("a", 1, 1), levelOnly("b", 800, 600)}, "b", u"0,0,Wanted"},
        // 65536 x 65536 is 2^32, which 32-bit arithmetic would turn into 0;
        // 46341 x 46341 would turn negative. Either way nothing would be chosen.
        {"target area 2^32", {neither("a", 800, 600)}, "a", u"65536,65536,Wanted"},
        {"target area just above 2^31", {neither("a", 800, 600)}, "a", u"46341,46341,Wanted"},
    };
    for (const SceneCase& row : rows) expectChoice(row);
}

TEST(ClosestWindow, OnlyWindowsOnTheDesktopAreTaken) {
    // The farm places the whole window (frame included) at x, y. An 800 x 600
    // client area makes a frame a little larger than that.
    auto at = [](int x, int y) { return [=](FarmWindowSpec& w) { w.x = x; w.y = y; }; };
    const RECT screen = virtualScreen();
    const SceneCase rows[] = {
        {"off the desktop, then a level-only window of any area",
         {with(titleAndLevel("a", 800, 600), at(screen.right + 4000, screen.bottom + 4000)), levelOnly("b", 1, 1)},
         "b"},
        {"minimised, then a level-only window of any area",
         {with(titleAndLevel("a", 800, 600), [](FarmWindowSpec& w) { w.minimized = true; }), levelOnly("b", 1, 1)},
         "b"},
        {"only a window left of the desktop",
         {with(titleAndLevel("a", 800, 600), at(screen.left - 900, screen.top + 100))}, "none"},
        {"only touching the desktop's right edge",
         {with(titleAndLevel("a", 800, 600), at(screen.right, screen.top))}, "none"},
        {"partly on the desktop, at its bottom right corner",
         {with(titleAndLevel("a", 800, 600), at(screen.right - 24, screen.bottom - 68))}, "a"},
    };
    for (const SceneCase& row : rows) expectChoice(row);
}

TEST(ClosestWindow, HiddenWindowsAndTheirDescendantsAreSkipped) {
    auto hidden = [](FarmWindowSpec& w) { w.visible = false; };
    const FarmScene windows = {
        with(titleAndLevel("hidden", 800, 600), hidden),
        // Larger than its parent, so depth 0: title and level, but not visible.
        {.name = "childOfHidden", .parent = "hidden", .title = L"Wanted", .clientWidth = 900, .clientHeight = 700},
        levelOnly("shown", 1, 1),
    };
    WindowFarm farm(inScoringOrder(windows));
    EXPECT_EQ(nameIn(farm, windows, closestWindow(farm.processId(), u"800,600,Wanted")), "shown");
    farm.destroy("shown");
    EXPECT_EQ(closestWindow(farm.processId(), u"800,600,Wanted"), nullptr) << "only hidden windows are left";
}

TEST(ClosestWindow, DescendantsAtAnyDepthAreScored) {
    const SceneCase row = {
        "a grandchild larger than its parent has depth 0 and the title",
        {levelOnly("top", 300, 300),
         {.name = "child", .parent = "top", .title = L"Other", .clientWidth = 50, .clientHeight = 50},
         {.name = "grandchild", .parent = "child", .title = L"Wanted", .clientWidth = 60, .clientHeight = 60}},
        "grandchild"};
    expectChoice(row);
}

// The window W (title under test, depth 0, area 100) wins over the closer
// level-only window L exactly when its title matches the pattern.
TEST(ClosestWindow, TitleComparison) {
    std::wstring longTitle;
    for (int index = 0; index < 120; ++index) longTitle += static_cast<wchar_t>(L'A' + index % 26);
    const std::u16string long120(longTitle.begin(), longTitle.end());

    struct TitleCase {
        std::wstring program;
        std::wstring title;
        std::vector<std::u16string> matching;
        std::vector<std::u16string> notMatching;
    };
    const TitleCase rows[] = {
        {plainFarm, L"Caption", {u"Caption"}, {u"caption", u"CAPTION", u"Caption\t", u"Capt", u""}},
        {plainFarm, longTitle, {long120.substr(0, 99)}, {long120, long120.substr(0, 98)}},
        {plainFarm, L"", {u""}, {u"x"}},
        {plainFarm, L"Doc|One", {u"Doc|One"}, {u"Doc|Two", u"Doc|"}},
        {prefixRuleFarm, L"Doc|One",
         {u"Doc|One", u"Doc|Two", u"Doc|", u"Doc|One|x"},
         {u"doc|One", u"Dox|One", u"Do|c|One", u"Doc!|One", u"Doc", u"|One", u"DocOne"}},
        {prefixRuleFarm, L"|y", {u"|x", u"|"}, {u"x|y", u"y"}},
        {prefixRuleFarm, L"Doc", {u"Doc"}, {u"Doc|", u"Doc|One"}},
    };
    for (const TitleCase& row : rows) {
        const FarmScene windows = {titleAndLevel("W", 10, 10, row.title), levelOnly("L", 800, 600)};
        WindowFarm farm(windows, row.program);
        auto check = [&](const std::u16string& pattern, bool matches) {
            const std::u16string searchSpecification = u"800,600," + pattern;
            EXPECT_EQ(nameIn(farm, windows, closestWindow(farm.processId(), searchSpecification)), matches ? "W" : "L")
                << "title " << asciiOrEscaped(row.title) << ", pattern "
                << asciiOrEscaped(pattern) << ", farm "
                << asciiOrEscaped(row.program);
        };
        for (const std::u16string& pattern : row.matching) check(pattern, true);
        for (const std::u16string& pattern : row.notMatching) check(pattern, false);
    }
}

TEST(ClosestWindow, PrefixMatchRanksLikeAnExactTitle) {
    const std::u16string searchSpecification = u"800,600,Doc|One";
    const SceneCase rows[] = {
        {"replaces level only whatever the area",
         {levelOnly("a", 800, 600), titleAndLevel("b", 10, 10, L"Doc|Two")}, "b", searchSpecification, prefixRuleFarm},
        {"replaces title only whatever the area",
         {titleOnly("a", 800, 600, L"Doc|One"), titleAndLevel("b", 10, 10, L"Doc|Two")}, "b", searchSpecification,
         prefixRuleFarm},
        {"an exact title at equal distance does not replace it",
         {titleAndLevel("a", 940, 500, L"Doc|Two"), titleAndLevel("b", 700, 700, L"Doc|One")}, "a",
         searchSpecification, prefixRuleFarm},
        {"a strictly closer exact title replaces it",
         {titleAndLevel("a", 940, 500, L"Doc|Two"), titleAndLevel("b", 37, 12973, L"Doc|One")}, "b",
         searchSpecification, prefixRuleFarm},
    };
    for (const SceneCase& row : rows) expectChoice(row);
}

// A child window made by another process inside a window of the searched one
// is scored too, by the path of its own process.
TEST(ClosestWindow, DescendantOfAnotherProcessUsesItsOwnProcessPath) {
    struct Case {
        std::wstring searched;
        std::wstring childProcess;
        const char* expected;
    };
    const Case rows[] = {
        // The child's title matches by the prefix rule: title and level.
        {plainFarm, prefixRuleFarm, "child"},
        // No prefix rule for the child: both level only, the frame is closer.
        {prefixRuleFarm, plainFarm, "frame"},
    };
    for (const Case& row : rows) {
        WindowFarm searched({{.name = "frame", .title = L"Frame", .clientWidth = 800, .clientHeight = 600}},
                            row.searched);
        // Larger than its parent, so depth 0.
        WindowFarm other({{.name = "child", .parent = windowOfAnotherProcess(searched.window("frame")),
                           .title = L"Doc|Two", .clientWidth = 1000, .clientHeight = 700, .x = 0, .y = 0}},
                         row.childProcess);
        HWND found = closestWindow(searched.processId(), u"800,600,Doc|One");
        const char* name = found == other.window("child") ? "child" : found == searched.window("frame") ? "frame" : "?";
        EXPECT_STREQ(name, row.expected) << asciiOrEscaped(row.childProcess);
    }
}

// The windows of another process inside the searched one: its lookup's lines
// appear once per visible window of that process, and nothing for the
// searched process, whose lookup prints nothing.
TEST(ClosestWindow, DiagnosticLinesAppearForEveryWindowOfTheirProcess) {
    if (holdsEnabledDebugPrivilege()) GTEST_SKIP() << debugPrivilegeEnabled;
    WindowFarm searched({{.name = "frame", .title = L"Frame", .clientWidth = 800, .clientHeight = 600},
                         {.name = "own", .parent = "frame", .title = L"Own", .clientWidth = 50, .clientHeight = 50}});
    const std::string frame = windowOfAnotherProcess(searched.window("frame"));
    WindowFarm closed({{.name = "first", .parent = frame, .title = L"First"},
                       {.name = "second", .parent = frame, .title = L"Second"},
                       {.name = "hidden", .parent = frame, .title = L"Hidden", .visible = false}},
                      plainFarm, {.deniesOpening = true});

    const auto [path, perWindow] = capturingStdout([&] { return getWindowProcessPath(closed.window("first")); });
    ASSERT_NE(perWindow, "") << "the lookup for the closed process prints nothing";
    EXPECT_EQ(capturingStdout([&] { return getWindowProcessPath(searched.window("frame")); }).second, "");

    const auto [found, printed] = capturingStdout([&] { return closestWindow(searched.processId(), u"800,600,x"); });
    EXPECT_EQ(found, searched.window("frame"));
    EXPECT_EQ(printed, perWindow + perWindow) << "once for each visible window of the closed process";
}

// A process that may not be opened (an empty DACL) is searched all the same
// through its threads. Its path lookup fails with the same lines for each of
// its windows; the search looks it up once and prints those lines again for
// every further visible window, so that standard output is byte for byte the
// sequence of one lookup per visible window in the order they are scored.
TEST(ClosestWindow, UnopenableProcessIsSearchedAndPrintsItsLinesPerWindow) {
    if (holdsEnabledDebugPrivilege()) GTEST_SKIP() << debugPrivilegeEnabled;
    const FarmScene windows = {
        titleAndLevel("wanted", 800, 600),
        {.name = "child", .parent = "wanted", .title = L"Child", .clientWidth = 50, .clientHeight = 50},
        {.name = "hiddenChild", .parent = "wanted", .title = L"Hidden", .visible = false},
        levelOnly("other", 10, 10),
        {.name = "otherChild", .parent = "other", .title = L"Other child", .clientWidth = 5, .clientHeight = 5},
    };
    WindowFarm closed(inScoringOrder(windows), plainFarm, {.deniesOpening = true});
    const std::string order = orderUnlessAsWritten(closed, windows);
    SKIP_UNLESS_ASSUMED(order.empty(), listingOrder << order);

    std::string uncached;
    for (HWND window : visitOrder(closed.processId())) {
        uncached += capturingStdout([&] { return getWindowProcessPath(window); }).second;
    }
    const std::string perWindow = capturingStdout([&] { return getWindowProcessPath(closed.window("wanted")); }).second;
    ASSERT_NE(perWindow, "") << "the lookup for the closed process prints nothing";
    ASSERT_EQ(uncached.size(), 4 * perWindow.size()) << "four visible windows";

    const auto [found, printed] = capturingStdout([&] { return closestWindow(closed.processId(), u"800,600,Wanted"); });
    EXPECT_EQ(nameIn(closed, windows, found), "wanted");
    EXPECT_EQ(printed, uncached);
}

TEST(ClosestWindow, NoThreadOfTheProcessInTheSnapshot) {
    // Taken before the farm exists: the farm's threads are not in it.
    HANDLE before = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    ASSERT_NE(before, INVALID_HANDLE_VALUE);
    WindowFarm farm({titleAndLevel("a", 800, 600)});
    EXPECT_EQ(closestWindowIn(before, farm.processId(), u"800,600,Wanted"), nullptr);
    EXPECT_EQ(closestWindow(farm.processId(), u"800,600,Wanted"), farm.window("a"));

    const DWORD endedProcess = farm.processId();
    farm.end();
    HANDLE after = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    ASSERT_NE(after, INVALID_HANDLE_VALUE);
    EXPECT_EQ(closestWindowIn(after, endedProcess, u"800,600,Wanted"), nullptr);
}

TEST(ClosestWindow, SnapshotWithoutThreadsIsClosedToo) {
    // A module list alone: Thread32First fails at once.
    HANDLE modules = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
    ASSERT_NE(modules, INVALID_HANDLE_VALUE);
    EXPECT_EQ(closestWindowIn(modules, GetCurrentProcessId(), u""), nullptr);
}

TEST(ClosestWindow, RefusedSnapshotFindsNothing) {
    WindowFarm farm({titleAndLevel("a", 800, 600)});
    Snapshots::watch();
    Snapshots::instead = INVALID_HANDLE_VALUE;
    EXPECT_EQ(findClosestWindow(farm.processId(), u"800,600,Wanted"), nullptr);
    EXPECT_EQ(Snapshots::instead, nullptr) << "no snapshot taken";
}

}  // namespace
}  // namespace hookhelper

// The search on real windows against the search that reads every fact of
// every window, in the order the selection is written (tests/search/
// window_scene.h), on random scenes in farm processes: the same window, and
// the same lines on standard output.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fixtures/window_farm_client.h"
#include "platform/utf16.h"
#include "search/closest_window.h"
#include "search/process_path_lookup.h"
#include "search/search_spec.h"
#include "search/selection_rule.h"
#include "tests/search/process_path_support.h"
#include "tests/search/search_walk.h"
#include "tests/search/window_scene.h"
#include "toolkit/message_text.h"

namespace hookhelper {
namespace {

// Every fact read from the system each time it is asked, written from the
// documented calls: a window "on the desktop" overlaps the virtual screen.
class ReadEverything {
public:
    using Window = HWND;
    bool visible(HWND window) { return IsWindowVisible(window) != FALSE; }
    std::u16string title(HWND window) {
        wchar_t text[100] = {};
        GetWindowTextW(window, text, 100);
        return std::u16string(asU16(std::wstring_view(text)));
    }
    std::optional<bool> ownerUsesPrefixRule(HWND window) {
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        return usesTitlePrefixRule(lookUpProcessPath(processId).path);
    }
    HWND parent(HWND window) { return GetParent(window); }
    bool endsClimb(HWND window) {
        wchar_t name[100] = {};
        GetClassNameW(window, name, 100);
        const std::wstring_view className(name);
        return className == L"#32770" || className.starts_with(L"bosa_sdm");
    }
    std::optional<ClientRect> clientRect(HWND window) {
        RECT client{};
        if (!GetClientRect(window, &client)) return std::nullopt;
        return ClientRect{client.left, client.top, client.right, client.bottom};
    }
    bool onDesktop(HWND window) {
        RECT frame{};
        if (!GetWindowRect(window, &frame)) return false;
        const RECT screen = virtualScreen();
        return frame.left < screen.right && screen.left < frame.right && frame.top < screen.bottom &&
               screen.top < frame.bottom && frame.left < frame.right && frame.top < frame.bottom;
    }
};

struct RandomScene {
    FarmScene windows;
    std::wstring program;
    bool deniesOpening = false;
    std::u16string searchSpecification;
    std::string text;  // for a failure's message
};

// Titles present and absent and by the prefix rule, dialogs and classes that
// end a climb or only look so, equal areas, hidden and minimised windows and
// windows off every monitor, owned pop-ups of the other process's window.
RandomScene randomScene(std::mt19937& random, const std::string& host) {
    static constexpr std::array<const wchar_t*, 6> titles = {L"Wanted", L"Other", L"", L"Doc|One", L"Doc|Two",
                                                             L"|x"};
    static constexpr std::array<const wchar_t*, 5> classes = {L"", L"", L"#32770", L"bosa_sdm_x", L"x#32770"};
    static constexpr std::array<std::array<int, 2>, 6> sizes = {
        {{800, 600}, {600, 800}, {940, 500}, {700, 700}, {50, 40}, {1200, 900}}};
    static constexpr std::array<const char16_t*, 4> specifications = {u"800,600,Wanted", u"800,600,Doc|Three",
                                                                       u"800,600,Absent", u"0,0,Other"};
    auto pick = [&](size_t count) { return static_cast<size_t>(random() % count); };
    const RECT screen = virtualScreen();
    RandomScene made;
    made.program = pick(2) ? L"window_farm.exe" : L"vpnui.exe";
    made.deniesOpening = pick(4) == 0;
    made.searchSpecification = specifications[pick(specifications.size())];
    const size_t count = 3 + pick(8);
    for (size_t index = 0; index < count; ++index) {
        FarmWindowSpec window;
        window.name = "w" + std::to_string(index);
        window.title = titles[pick(titles.size())];
        window.className = classes[pick(classes.size())];
        const auto [width, height] = sizes[pick(sizes.size())];
        window.clientWidth = width;
        window.clientHeight = height;
        const size_t kind = index == 0 ? pick(2) : pick(4);
        if (kind == 1) window.owner = host;
        if (kind >= 2) window.parent = "w" + std::to_string(pick(index));
        const bool child = !window.parent.empty();
        window.x = child ? 5 : pick(6) == 0 ? screen.right + 3000 : static_cast<int>(pick(400));
        window.y = child ? 5 : static_cast<int>(pick(300));
        window.visible = pick(8) != 0;
        window.minimized = !child && window.className != L"#32770" && pick(10) == 0;
        made.text += window.name + " parent " + window.parent + " owner " + window.owner + " class " +
                     asciiOrEscaped(window.className) + " title " + asciiOrEscaped(window.title) + " " +
                     std::to_string(width) + "x" + std::to_string(height) + (window.visible ? "" : " hidden") +
                     (window.minimized ? " minimised" : "") + "\n";
        made.windows.push_back(std::move(window));
    }
    made.text = asciiOrEscaped(made.program) + (made.deniesOpening ? " (unopenable)" : "") + ", " +
                asciiOrEscaped(std::wstring(made.searchSpecification.begin(), made.searchSpecification.end())) +
                "\n" + made.text;
    return made;
}

TEST(ClosestWindowDifferential, SameWindowAndLinesAsReadingEverything) {
    static const WindowFarm hostFarm({{.name = "host", .title = L"Host", .clientWidth = 2000,
                                       .clientHeight = 1500, .x = 0, .y = 0}});
    const std::string host = windowOfAnotherProcess(hostFarm.window("host"));
    std::mt19937 random(35);
    int chosen = 0;
    int printed = 0;
    for (int round = 0; round < 40; ++round) {
        const RandomScene made = randomScene(random, host);
        SCOPED_TRACE(made.text);
        WindowFarm farm(made.windows, made.program, {.deniesOpening = made.deniesOpening});
        const DWORD processId = farm.processId();
        const auto [expected, expectedLines] = capturingStdout([&] {
            ReadEverything facts;
            SearchTarget target;
            int32_t width = 0;
            int32_t height = 0;
            parseSearchSpec(made.searchSpecification, target.level, width, height, target.titlePattern);
            target.targetArea = int64_t{width} * height;
            return scene::referenceChoice(facts, target, windowsInWalkOrder(processId));
        });
        const auto [found, lines] =
            capturingStdout([&] { return findClosestWindow(processId, made.searchSpecification); });
        EXPECT_EQ(found, expected);
        EXPECT_EQ(lines, expectedLines);
        chosen += found != nullptr;
        printed += !lines.empty();
    }
    // Neither comparison is empty-handed throughout.
    EXPECT_GT(chosen, 10);
    EXPECT_GT(printed, 3);
}

}  // namespace
}  // namespace hookhelper

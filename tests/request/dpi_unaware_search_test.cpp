// The sizes the helper compares are those a DPI-unaware process sees, on a
// display at 144 dpi (150 %), whatever awareness the helper's thread was given.
//
// Run by tests/support/run_at_144dpi.sh in a Wine prefix of its own whose
// display is at 144 dpi. A window farm that is per-monitor aware makes two
// windows of one title whose client areas are, in its physical pixels:
//   large  600x400, which a DPI-unaware process sees as 400x267
//   small  400x267, which a DPI-unaware process sees as 267x178
// (96/144 of each side, rounded: MulDiv(600, 96, 144) and so on). Asked for
// "400,267", the helper must choose large; a helper that compared physical
// pixels would choose small. The helper's serving thread is pinned DPI-unaware
// for its whole life; what the test proves is that pin, so each case gives
// the helper a reason to be aware otherwise:
// - the system's own default: Wine 8 runs every process per-monitor aware
//   whatever its manifest says; Wine 10 and Windows run the helper, whose
//   manifest declares no awareness, DPI-unaware;
// - a hook library that switches its own thread, the helper's hook thread,
//   to per-monitor awareness in SetHook;
// - a hook library that makes the whole process per-monitor aware in SetHook,
//   before the serving thread starts: under every system the serving thread
//   would then be aware but for its pin.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_pipe_name.h"
#include "tests/support/test_pipe_client.h"
#include "fixtures/stand_in_hook.h"
#include "fixtures/window_farm_client.h"
#include "platform/thread_dpi_awareness.h"
#include "tests/support/assumption.h"
#include "tests/support/helper_run.h"

namespace hookhelper {
namespace {

constexpr UINT displayDpi = 144;

// The client area of `window` as a thread of the given awareness reads it.
SIZE clientSizeAs(HWND window, DPI_AWARENESS_CONTEXT awareness) {
    const ThreadDpiAwarenessScope scope(awareness);
    RECT client{};
    GetClientRect(window, &client);
    return {client.right - client.left, client.bottom - client.top};
}

bool operator==(const SIZE& a, const SIZE& b) { return a.cx == b.cx && a.cy == b.cy; }

// The display's dpi. Asked from an aware thread: an unaware one is told 96.
UINT displayDpiOfSystem() {
    const ThreadDpiAwarenessScope aware(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    return GetDpiForSystem();
}

// Whether a process that declares no awareness, as this program and the
// helper do, runs per-monitor aware all the same (Wine 8 does).
bool runsPerMonitorAwareByDefault() {
    return GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()) == DPI_AWARENESS_PER_MONITOR_AWARE;
}

FarmScene twoSizesOfOneTitle() {
    return {
        {.name = "large", .title = L"Aware", .clientWidth = 600, .clientHeight = 400, .x = 10, .y = 10},
        {.name = "small", .title = L"Aware", .clientWidth = 400, .clientHeight = 267, .x = 50, .y = 50},
    };
}

// Sets an environment variable for the processes this test starts, and
// removes it again.
class ScopedEnvironment {
public:
    ScopedEnvironment(const wchar_t* name, const wchar_t* value) : name_(name) {
        if (name) SetEnvironmentVariableW(name, value);
    }
    ~ScopedEnvironment() {
        if (name_) SetEnvironmentVariableW(name_, nullptr);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const wchar_t* name_;
};

TEST(DpiUnawareSearch, ChoosesBySizesAsADpiUnawareProcessSeesThem) {
    SKIP_UNLESS_ASSUMED(displayDpiOfSystem() == displayDpi,
                        "a display at 144 dpi (tests/support/run_at_144dpi.sh gives one under Wine)");
    WindowFarm farm(twoSizesOfOneTitle(), L"window_farm.exe", {.perMonitorAware = true});
    const HWND large = farm.window("large");
    // The scene itself, read by this test: per-monitor-aware windows, scaled
    // for unaware readers (also in another process, as the helper is).
    ASSERT_TRUE(clientSizeAs(large, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE) == (SIZE{600, 400}));
    ASSERT_TRUE(clientSizeAs(large, DPI_AWARENESS_CONTEXT_UNAWARE) == (SIZE{400, 267}));
    ASSERT_TRUE(clientSizeAs(farm.window("small"), DPI_AWARENESS_CONTEXT_UNAWARE) == (SIZE{267, 178}));

    struct Case {
        const char* what;
        const wchar_t* variable;  // the stand-in's variable for SetHook (stand_in_hook.h); null: none
        const wchar_t* value;
        std::vector<std::string> recordAfterSetHook;
    };
    // Wine 8 says the process is per-monitor aware (2) from its start and so
    // refuses to set it again (0); Wine 10 and Windows say it was unaware (0)
    // and set it (1). Aware afterwards under all three.
    const std::string processMadeAware = runsPerMonitorAwareByDefault()
                                             ? "process dpi awareness -3: was 2, -> 0, now 2"
                                             : "process dpi awareness -3: was 0, -> 1, now 2";
    const Case cases[] = {
        {"the thread keeps the awareness the system gave the helper", nullptr, nullptr, {}},
        {"SetHook switches its thread to per-monitor awareness", standInDpiAwarenessVariable, L"-3",
         {"thread dpi awareness -3 -> 1"}},
        {"SetHook makes the process per-monitor aware", standInProcessDpiAwarenessVariable, L"-3",
         {processMadeAware}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedEnvironment awareness(c.variable, c.value);
        HelperRun run;
        run.start({std::to_wstring(farm.processId())});
        ASSERT_TRUE(run.waitUntilServing());
        const HelperQueryOptions options{.helperProcessId = run.processId(), .pipeName = testHelperPipeName};
        const ClosestWindowAnswer answer = askClosestWindow(farm.processId(), L"400,267,Aware", options);
        ASSERT_TRUE(answer.answered()) << describe(answer.error);
        EXPECT_EQ(answer.window, large);
        // The stand-in did what the case says, and nothing else happened to it.
        const std::string id = std::to_string(run.processId());
        std::vector<std::string> expected{"attach " + id, "SetHook " + id + " -> 1"};
        expected.insert(expected.end(), c.recordAfterSetHook.begin(), c.recordAfterSetHook.end());
        EXPECT_EQ(run.hookRecord(), expected);
        run.kill();
    }
}

}  // namespace
}  // namespace hookhelper

// The DPI awareness scope on threads of the test's own: what the thread has
// inside the scope and after it.
#include "platform/thread_dpi_awareness.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "tests/platform/recording_window.h"

namespace hookhelper {
namespace {

// A context that no system knows: SetThreadDpiAwarenessContext refuses it.
const auto unknownContext = reinterpret_cast<DPI_AWARENESS_CONTEXT>(static_cast<INT_PTR>(-77));

TEST(ThreadDpiAwarenessScope, SetsItsContextAndGivesTheEarlierOneBack) {
    struct Case {
        const char* what;
        DPI_AWARENESS_CONTEXT before;  // set by the thread first; null: the process's default
        DPI_AWARENESS_CONTEXT scope;
        bool changes;                  // the scope sets a context
        DPI_AWARENESS inside;          // DPI_AWARENESS_INVALID: as before
    };
    const Case cases[] = {
        {"per-monitor thread made unaware", DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE, DPI_AWARENESS_CONTEXT_UNAWARE,
         true, DPI_AWARENESS_UNAWARE},
        {"system-aware thread made unaware", DPI_AWARENESS_CONTEXT_SYSTEM_AWARE, DPI_AWARENESS_CONTEXT_UNAWARE, true,
         DPI_AWARENESS_UNAWARE},
        {"unaware thread made per-monitor aware", DPI_AWARENESS_CONTEXT_UNAWARE,
         DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE, true, DPI_AWARENESS_PER_MONITOR_AWARE},
        {"thread of the process's default made unaware", nullptr, DPI_AWARENESS_CONTEXT_UNAWARE, true,
         DPI_AWARENESS_UNAWARE},
        {"null context", DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE, nullptr, false, DPI_AWARENESS_INVALID},
        {"context the system refuses", DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE, unknownContext, false,
         DPI_AWARENESS_INVALID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A thread of its own per case: what one case sets never reaches the next.
        std::thread([&c] {
            if (c.before) {
                ASSERT_NE(SetThreadDpiAwarenessContext(c.before), nullptr);
            }
            const DPI_AWARENESS before = threadDpiAwareness();
            {
                const ThreadDpiAwarenessScope scope(c.scope);
                EXPECT_EQ(threadDpiAwareness(), c.changes ? c.inside : before);
            }
            EXPECT_EQ(threadDpiAwareness(), before);
        }).join();
    }
}

}  // namespace
}  // namespace hookhelper

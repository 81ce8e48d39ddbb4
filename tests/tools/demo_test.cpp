// ./dev demo runs hookhelper-demo.exe: the sample application, the real helper
// and the stand-in hook library from the build folder. It must keep working
// as the helper changes.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/tools/tool_run.h"

namespace {

TEST(Demo, ShowsTheHelperServingTheApplicationThenUnhookingWhenItEnds) {
    const ToolOutcome outcome = ToolRun(L"hookhelper-demo.exe", {}).finish(90000);
    ASSERT_EQ(outcome.exitCode, 0u) << outcome.out << outcome.err;
    EXPECT_LT(outcome.took.count(), 60000) << "the demo finishes by itself within a minute";
    for (const char* part : {
             "app      800,600,DemoMain    ",
             "\"DemoMain\" 800x600      title and level match, area off by 0\n",
             "not chosen: the hidden window, not visible",
             "helper   800,600,DemoMain    0 ",
             "The application has ended (exit code 0).\n",
             "hookhelper_x64.exe saw it end, unhooked and exited with code 0.\n",
             "\n  UnsetHook\n  detach\n",
         }) {
        EXPECT_NE(outcome.out.find(part), std::string::npos) << part << "\n" << outcome.out;
    }
}

}  // namespace

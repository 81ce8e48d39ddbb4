// ./dev demo runs hookhelper-demo.exe: the sample application, the real helper
// and the stand-in hook library from the build folder. It must keep working
// as the helper changes. It is also the one test of the shipped helper itself,
// which serves the product's pipe name: every other test runs the tests' build
// on a name of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "hookhelper/client.h"
#include "tests/support/test_pipe_client.h"
#include "tests/tools/tool_run.h"

namespace hookhelper {
namespace {

// On a desktop where a real application's helper runs, the demo's helper
// would find its name taken; these tests wait for a desktop without one.
class Demo : public testing::Test {
protected:
    void SetUp() override {
        if (pipeExists(helperPipeName)) {
            GTEST_SKIP() << "\\\\.\\pipe\\vandelhookhelper is served already (by a real application's helper?)";
        }
    }
};

// The process id in the line "The application started: hookhelper_x64.exe <id>".
std::string applicationIdIn(const std::string& out) {
    const std::string marker = "The application started: hookhelper_x64.exe ";
    const size_t start = out.find(marker);
    if (start == std::string::npos) return "<none>";
    const size_t digits = start + marker.size();
    return out.substr(digits, out.find(' ', digits) - digits);
}

TEST_F(Demo, ShowsTheHelperServingTheApplicationThenUnhookingWhenItEnds) {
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

// --stay keeps the application and its helper for queries by hand, and prints
// the command to ask them with the application's real process id; the end of
// its input (here at once: it has none) ends the demo as usual.
TEST_F(Demo, StayPrintsTheQueryCommandWithTheApplicationsProcessId) {
    const ToolOutcome outcome = ToolRun(L"hookhelper-demo.exe", {L"--stay", L"QUERY"}).finish(90000);
    ASSERT_EQ(outcome.exitCode, 0u) << outcome.out << outcome.err;
    const std::string id = applicationIdIn(outcome.out);
    EXPECT_NE(outcome.out.find("\n  QUERY --explain " + id + " 800,600,DemoMain\n"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("Press Enter here to end the application"), std::string::npos);
    EXPECT_NE(outcome.out.find("\nDemo complete.\n"), std::string::npos) << outcome.out;
}

}  // namespace
}  // namespace hookhelper

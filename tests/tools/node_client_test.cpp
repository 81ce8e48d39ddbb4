// The Node.js client that docs/protocol.md shows, run by Windows Node.js
// against the tests' helper watching a window farm: for each request its reply
// is the C++ client's (hookhelper-query) and, where the scene says, the
// scene's window. Node.js is the one HOOKHELPER_NODE names (on the Linux
// build machine tests/tools/node_client_test.sh gives Windows Node.js); the
// client is hookhelper-client.js, which the build writes beside this program
// from docs/protocol.md, or the file HOOKHELPER_NODE_CLIENT names. Without
// Node.js the test skips.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_pipe_name.h"
#include "fixtures/window_farm_client.h"
#include "tests/support/helper_run.h"
#include "tests/support/test_pipe_client.h"
#include "tests/tools/tool_run.h"
#include "toolkit/child_process.h"

namespace hookhelper {
namespace {

std::optional<std::wstring> environment(const wchar_t* name) {
    std::wstring value(32768, L'\0');  // the most an environment variable holds
    const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0 || length >= value.size()) return std::nullopt;
    value.resize(length);
    return value;
}

struct NodeCase {
    std::vector<std::wstring> arguments;  // after --pipe NAME, the same for both clients
    std::optional<std::string> reply;     // from the scene, when it says
};

TEST(NodeClient, GetsTheRepliesTheCppClientGets) {
    const std::optional<std::wstring> node = environment(L"HOOKHELPER_NODE");
    if (!node) GTEST_SKIP() << "no Node.js: HOOKHELPER_NODE names none (tests/tools/node_client_test.sh gives one)";
    const std::wstring client =
        environment(L"HOOKHELPER_NODE_CLIENT").value_or(programFolder() + L"\\hookhelper-client.js");
    WindowFarm farm({{.name = "main", .title = L"Main", .clientWidth = 800, .clientHeight = 600},
                     {.name = "other", .title = L"Other", .clientWidth = 300, .clientHeight = 200}});
    HelperRun helper;
    helper.start({std::to_wstring(GetCurrentProcessId())});
    ASSERT_TRUE(helper.waitUntilServing());

    const std::wstring id = std::to_wstring(farm.processId());
    const std::string main = std::to_string(replyValueOf(farm.window("main"))) + "\n";
    const std::string other = std::to_string(replyValueOf(farm.window("other"))) + "\n";
    const NodeCase cases[] = {
        {{id, L"800,600,Main"}, main},
        {{id, L"300,200,Other"}, other},
        {{L"4294967292", L"800,600,Main"}, "0\n"},  // no such process
        {{L"--raw", L"hello"}, "0\n"},             // unrecognised: the previous reply again
        {{L"--raw", L"GetClosestWin " + id + L" 300,200,Other  extra"}, other},
        {{L"--raw", L"getclosestwin " + id + L" 800,600,Main"}, other},
        {{L"--raw", L""}, other},
        {{id, L"1,1,"}, std::nullopt},
    };
    for (const NodeCase& c : cases) {
        std::vector<std::wstring> arguments = c.arguments;
        arguments.insert(arguments.begin(), {L"--pipe", testHelperPipeName});
        std::vector<std::wstring> nodeArguments = arguments;
        nodeArguments.insert(nodeArguments.begin(), client);
        const ToolOutcome byNode = ToolRun(*node, nodeArguments).finish(120000);
        const ToolOutcome byCpp = runQueryTool(arguments);
        SCOPED_TRACE(byCpp.out);
        EXPECT_EQ(byNode.exitCode, 0u) << byNode.err;
        EXPECT_EQ(byCpp.exitCode, 0u) << byCpp.err;
        EXPECT_EQ(byNode.out, byCpp.out) << byNode.err;
        if (c.reply) {
            EXPECT_EQ(byNode.out, *c.reply);
        }
    }
    EXPECT_TRUE(pipeExists(testHelperPipeName)) << "the helper serves on";
}

}  // namespace
}  // namespace hookhelper

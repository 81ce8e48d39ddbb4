// The image-name query the lookup falls back to: asked for only when the
// process could be opened for it, the system's entry point found once, and a
// system without it giving no image name and no line.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fixtures/window_farm_client.h"
#include "platform/utf16.h"
#include "search/process_path_lookup.h"
#include "tests/search/process_path_support.h"
#include "tests/support/handle_count.h"

namespace hookhelper {
namespace {

// How often the lookups of a test asked for the image-name query.
unsigned queriesAskedFor = 0;
ImageNameQuery countingSystemQuery() {
    ++queriesAskedFor;
    return systemImageNameQuery();
}
ImageNameQuery noQuery() {
    ++queriesAskedFor;
    return nullptr;
}

TEST(ImageNameLookup, AskedForOnlyWhenTheProcessCouldBeOpenedForIt) {
    queriesAskedFor = 0;
    WindowFarm farm({{.name = "w"}});
    (void)capturingStdout([&] { return lookUpProcessPath(farm.processId(), countingSystemQuery); });
    EXPECT_EQ(queriesAskedFor, 0u) << "the module name was enough";

    WindowFarm denied({{.name = "w"}}, L"window_farm.exe", {.deniesOpening = true});
    (void)capturingStdout([&] { return lookUpProcessPath(denied.processId(), countingSystemQuery); });
    EXPECT_EQ(queriesAskedFor, 0u) << "the process could not be opened";

    SuspendedProcess suspended;
    const auto [lookup, printed] =
        capturingStdout([&] { return lookUpProcessPath(suspended.id(), countingSystemQuery); });
    EXPECT_EQ(queriesAskedFor, 1u);
    EXPECT_EQ(std::wstring(asWide(lookup.path)), SuspendedProcess::imagePath());
}

TEST(ImageNameLookup, SystemEntryPointIsKernel32s) {
    const FARPROC entryPoint = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "QueryFullProcessImageNameW");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(systemImageNameQuery()), reinterpret_cast<uintptr_t>(entryPoint));
    EXPECT_EQ(systemImageNameQuery(), systemImageNameQuery()) << "found once, the same every time";
}

TEST(ImageNameLookup, UnavailableEntryPointGivesNoImageNameAndNoLine) {
    SuspendedProcess suspended;
    const auto [result, printed] = capturingStdout([&] {
        const long handlesBefore = countOwnHandles();
        ProcessPathLookup lookup = lookUpProcessPath(suspended.id(), noQuery);
        return std::make_pair(lookup, countOwnHandles() - handlesBefore);
    });

    EXPECT_EQ(result.first.path, u"");
    EXPECT_EQ(printed, diagnosticLine("GetModuleFileNameEx failed (%d)\n", moduleNameQueryError(suspended.id())));
    EXPECT_GE(countOwnHandles(), 0) << "the handle table cannot be read";
    EXPECT_EQ(result.second, 0) << "the process handle was closed";
}

}  // namespace
}  // namespace hookhelper

// The run-time lookup of the image-name query is process-wide state, so these
// tests have a program of their own that starts with the lookup pending.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fixtures/window_farm_client.h"
#include "platform/utf16.h"
#include "search/process_path.h"
#include "tests/search/process_path_support.h"
#include "tests/support/handle_count.h"

namespace {

TEST(ImageNameLookup, HappensAtTheFirstImageNameQueryThatOpenedItsProcess) {
    ASSERT_TRUE(imageNameLookupPending);
    ASSERT_EQ(imageNameQuery, nullptr);

    WindowFarm farm({{.name = "w"}});
    (void)capturingStdout([&] { return lookUpProcessPath(farm.processId()); });
    EXPECT_TRUE(imageNameLookupPending) << "the module name was enough";

    WindowFarm denied({{.name = "w"}}, L"window_farm.exe", {.deniesOpening = true});
    (void)capturingStdout([&] { return lookUpProcessPath(denied.processId()); });
    EXPECT_TRUE(imageNameLookupPending) << "the process could not be opened";

    SuspendedProcess suspended;
    const auto [lookup, printed] = capturingStdout([&] { return lookUpProcessPath(suspended.id()); });
    EXPECT_FALSE(imageNameLookupPending);
    const FARPROC entryPoint = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "QueryFullProcessImageNameW");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(imageNameQuery), reinterpret_cast<uintptr_t>(entryPoint));
    EXPECT_EQ(std::wstring(asWide(lookup.path)), SuspendedProcess::imagePath());
}

TEST(ImageNameLookup, UnavailableEntryPointGivesNoImageNameAndNoLine) {
    const bool wasPending = imageNameLookupPending;
    const ImageNameQuery previous = imageNameQuery;
    imageNameLookupPending = false;  // as after a lookup that found nothing
    imageNameQuery = nullptr;

    SuspendedProcess suspended;
    const auto [result, printed] = capturingStdout([&] {
        const long handlesBefore = countOwnHandles();
        ProcessPathLookup lookup = lookUpProcessPath(suspended.id());
        return std::make_pair(lookup, countOwnHandles() - handlesBefore);
    });
    imageNameLookupPending = wasPending;
    imageNameQuery = previous;

    EXPECT_EQ(result.first.path, u"");
    EXPECT_EQ(printed, diagnosticLine("GetModuleFileNameEx failed (%d)\n", moduleNameQueryError(suspended.id())));
    EXPECT_GE(countOwnHandles(), 0) << "the handle table cannot be read";
    EXPECT_EQ(result.second, 0) << "the process handle was closed";
}

}  // namespace

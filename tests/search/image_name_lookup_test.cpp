// The run-time lookup of the image-name query is process-wide state, so these
// tests have a program of their own that starts with the lookup pending.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fixtures/window_farm_client.h"
#include "platform/utf16.h"
#include "search/process_path_test_seam.h"
#include "tests/search/process_path_support.h"
#include "tests/support/handle_count.h"

namespace hookhelper {

namespace {

// Three processes take the lookup one step further each time: module name found, process not
// opened, then opened with no module name. The pending state ends once per program run, so this
// test has to come before anything else that completes the lookup.
TEST(ImageNameLookup, HappensAtTheFirstImageNameQueryThatOpenedItsProcess) {
    ASSERT_TRUE(currentImageNameQueryLookup().pending);
    ASSERT_EQ(currentImageNameQueryLookup().query, nullptr);

    WindowFarm farm({{.name = "w"}});
    (void)capturingStdout([&] { return lookUpProcessPath(farm.processId()); });
    EXPECT_TRUE(currentImageNameQueryLookup().pending) << "the module name was enough";

    WindowFarm denied({{.name = "w"}}, L"window_farm.exe", {.deniesOpening = true});
    (void)capturingStdout([&] { return lookUpProcessPath(denied.processId()); });
    EXPECT_TRUE(currentImageNameQueryLookup().pending) << "the process could not be opened";

    // Never resumed, so it has no module list: the process opens, the module-name query fails and
    // the image-name query is needed.
    SuspendedProcess suspended;
    const auto [lookup, printed] = capturingStdout([&] { return lookUpProcessPath(suspended.id()); });
    EXPECT_FALSE(currentImageNameQueryLookup().pending);
    const FARPROC entryPoint = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "QueryFullProcessImageNameW");
    // The two function pointers differ in type, so they are compared as integers.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(currentImageNameQueryLookup().query),
              reinterpret_cast<uintptr_t>(entryPoint));
    EXPECT_EQ(std::wstring(asWide(lookup.path)), SuspendedProcess::imagePath());
}

TEST(ImageNameLookup, UnavailableEntryPointGivesNoImageNameAndNoLine) {
    // As after a lookup that found nothing.
    const ImageNameQueryLookup previous = replaceImageNameQueryLookup({.pending = false, .query = nullptr});

    // Created before the first handle count, so the handles it holds cancel out in the difference.
    SuspendedProcess suspended;
    const auto [result, printed] = capturingStdout([&] {
        // Counted inside the capture, after the temporary file is opened and before it is closed,
        // so only the lookup can change the number.
        const long handlesBefore = countOwnHandles();
        ProcessPathLookup lookup = lookUpProcessPath(suspended.id());
        return std::make_pair(lookup, countOwnHandles() - handlesBefore);
    });
    (void)replaceImageNameQueryLookup(previous);

    EXPECT_EQ(result.first.path, u"");
    // Exactly one line is expected, from the module-name step; the missing entry point adds none.
    EXPECT_EQ(printed, diagnosticLine("GetModuleFileNameEx failed (%d)\n", moduleNameQueryError(suspended.id())));
    EXPECT_GE(countOwnHandles(), 0) << "the handle table cannot be read";
    EXPECT_EQ(result.second, 0) << "the process handle was closed";
}

}  // namespace

}  // namespace hookhelper

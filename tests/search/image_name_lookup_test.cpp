// The image-name query the lookup falls back to: asked for only when the
// process could be opened for it, the system's entry point found once, and a
// system without it giving no image name and no line. The lookup finds the
// entry point with GetProcAddress, seen here at this program's import table.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixtures/window_farm_client.h"
#include "platform/utf16.h"
#include "search/process_path_lookup.h"
#include "tests/fault/import_patch.h"
#include "tests/search/process_path_support.h"
#include "tests/support/handle_count.h"
#include "toolkit/child_process.h"

namespace hookhelper {
namespace {

constexpr char queryName[] = "QueryFullProcessImageNameW";

// The lookups' requests for the image-name query; `withhold` makes the
// system seem to have none.
struct EntryPointRequests {
    static inline decltype(&GetProcAddress) system = nullptr;
    static inline unsigned count = 0;
    static inline bool withhold = false;

    static FARPROC WINAPI find(HMODULE module, LPCSTR name) {
        const bool query = reinterpret_cast<ULONG_PTR>(name) > 0xFFFF && std::strcmp(name, queryName) == 0;
        if (query) ++count;
        return query && withhold ? nullptr : system(module, name);
    }
    static bool watch() {
        system = reinterpret_cast<decltype(system)>(patchImport("GetProcAddress", reinterpret_cast<void*>(&find)));
        return system != nullptr;
    }
};

// Set in the copy of this program that meets a system without the query.
constexpr wchar_t freshProcessVariable[] = L"HOOKHELPER_IMAGE_NAME_QUERY_WITHHELD";

bool inTheCopy() { return GetEnvironmentVariableW(freshProcessVariable, nullptr, 0) != 0; }

// The first test of this program: no lookup has asked for the query before.
TEST(ImageNameLookup, AskedForOnceAndOnlyWhenTheProcessCouldBeOpenedForIt) {
    if (inTheCopy()) GTEST_SKIP() << "the copy runs the other test only";
    ASSERT_TRUE(EntryPointRequests::watch()) << "GetProcAddress is not imported";
    WindowFarm farm({{.name = "w"}});
    (void)capturingStdout([&] { return lookUpProcessPath(farm.processId()); });
    EXPECT_EQ(EntryPointRequests::count, 0u) << "the module name was enough";

    WindowFarm denied({{.name = "w"}}, L"window_farm.exe", {.deniesOpening = true});
    (void)capturingStdout([&] { return lookUpProcessPath(denied.processId()); });
    EXPECT_EQ(EntryPointRequests::count, 0u) << "the process could not be opened";

    SuspendedProcess suspended;
    for (int lookup = 0; lookup < 2; ++lookup) {
        const auto [found, printed] = capturingStdout([&] { return lookUpProcessPath(suspended.id()); });
        EXPECT_EQ(EntryPointRequests::count, 1u) << "found once, for the whole process";
        EXPECT_EQ(std::wstring(asWide(found.path)), SuspendedProcess::imagePath());
    }
}

// Runs in a copy of this program, where the first request for the entry
// point is answered with none.
TEST(ImageNameLookup, UnavailableEntryPointGivesNoImageNameAndNoLine) {
    if (!inTheCopy()) {
        wchar_t self[MAX_PATH];
        ASSERT_NE(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
        SetEnvironmentVariableW(freshProcessVariable, L"1");
        ChildProcess copy = startProcess(self, {L"--gtest_filter=ImageNameLookup.UnavailableEntryPoint*"});
        SetEnvironmentVariableW(freshProcessVariable, nullptr);
        ASSERT_TRUE(copy.process) << GetLastError();
        ASSERT_EQ(WaitForSingleObject(copy.process.get(), 120000), WAIT_OBJECT_0);
        DWORD exitCode = 0;
        GetExitCodeProcess(copy.process.get(), &exitCode);
        EXPECT_EQ(exitCode, 0u) << "the copy of this program failed (its output is above)";
        return;
    }
    ASSERT_TRUE(EntryPointRequests::watch()) << "GetProcAddress is not imported";
    EntryPointRequests::withhold = true;
    SuspendedProcess suspended;
    for (int lookup = 0; lookup < 2; ++lookup) {
        const auto [result, printed] = capturingStdout([&] {
            const long handlesBefore = countOwnHandles();
            ProcessPathLookup found = lookUpProcessPath(suspended.id());
            return std::make_pair(found, countOwnHandles() - handlesBefore);
        });
        EXPECT_EQ(result.first.path, u"");
        EXPECT_EQ(printed, diagnosticLine("GetModuleFileNameEx failed (%d)\n", moduleNameQueryError(suspended.id())));
        EXPECT_GE(countOwnHandles(), 0) << "the handle table cannot be read";
        EXPECT_EQ(result.second, 0) << "the process handle was closed";
        EXPECT_EQ(EntryPointRequests::count, 1u) << "asked for once, never again";
    }
}

}  // namespace
}  // namespace hookhelper

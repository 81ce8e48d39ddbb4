// The version the shipped executables carry, read the way an installer reads
// it (GetFileVersionInfoW, VerQueryValueW), against the version the build was
// configured with (project(VERSION) in CMake, handed in as definitions).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/tool_run.h"
#include "toolkit/child_process.h"

namespace hookhelper {

namespace {

const std::wstring expectedVersion = L"" HOOKHELPER_EXPECTED_VERSION;

// The whole version block of a file; empty when it has none.
std::vector<BYTE> versionBlock(const std::wstring& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<BYTE> block(size);
    if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, block.data())) block.clear();
    return block;
}

// One string of the block's first translation; "<none>" when it is missing.
std::wstring versionString(std::vector<BYTE>& block, const std::wstring& name) {
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translations = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                        &length) ||
        length < sizeof(Translation)) {
        return L"<no translation>";
    }
    wchar_t key[64];
    swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\", translations->language, translations->codePage);
    wchar_t* value = nullptr;
    if (!VerQueryValueW(block.data(), (key + name).c_str(), reinterpret_cast<void**>(&value), &length)) {
        return L"<none>";
    }
    // The length counts the ending NUL; the text ends at the first NUL in any case.
    return std::wstring(value);
}

class VersionResource : public testing::TestWithParam<const wchar_t*> {};

TEST_P(VersionResource, NamesTheProjectVersionAndTheFile) {
    const std::wstring file = GetParam();
    std::vector<BYTE> block = versionBlock(programFolder() + L"\\" + file);
    ASSERT_FALSE(block.empty()) << "no version resource, error " << GetLastError();

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // The numbers an installer compares: major.minor in the high word, patch.0 in the low.
    const DWORD high = MAKELONG(HOOKHELPER_EXPECTED_MINOR, HOOKHELPER_EXPECTED_MAJOR);
    const DWORD low = MAKELONG(0, HOOKHELPER_EXPECTED_PATCH);
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    EXPECT_EQ(versionString(block, L"FileVersion"), expectedVersion);
    EXPECT_EQ(versionString(block, L"ProductVersion"), expectedVersion);
    EXPECT_EQ(versionString(block, L"ProductName"), L"hookhelper");
    EXPECT_EQ(versionString(block, L"OriginalFilename"), file);
    EXPECT_EQ(versionString(block, L"InternalName"), file.substr(0, file.size() - 4));
    EXPECT_NE(versionString(block, L"FileDescription"), L"<none>");
    EXPECT_EQ(versionString(block, L"CompanyName"), L"<none>") << "no company name is claimed";
}

INSTANTIATE_TEST_SUITE_P(ShippedExecutables, VersionResource,
                         testing::Values(L"hookhelper_x64.exe", L"hookhelper-query.exe"));

TEST(QueryToolVersion, PrintsTheProjectVersion) {
    const ToolOutcome outcome = runQueryTool({L"--version"});
    EXPECT_EQ(outcome.exitCode, 0u) << outcome.err;
    EXPECT_EQ(outcome.out, "hookhelper-query " HOOKHELPER_EXPECTED_VERSION "\n");
    EXPECT_EQ(outcome.err, "");
}

}  // namespace

}  // namespace hookhelper

// A signed helper loads only a hook library signed with its own certificate;
// an unsigned one loads any. The signed files are made on the build machine
// by signed_hook_library_test.sh with throwaway certificates: one root and
// two code-signing certificates it issued ("ours" and "another"). This
// program puts the root in the machine's trusted root store for its run, as
// Windows needs; Wine 8 verifies such a signature without it (it checks the
// file's hash against the signature, not that the chain ends at a trusted root).
//   usage: signed_hook_library_test FOLDER
// FOLDER holds root.cer, helper-ours.exe (the tests' helper signed with ours),
// helper-tampered.exe (helper-ours.exe with one byte changed after signing)
// and the stand-in hook library as hook-ours.dll, hook-another.dll,
// hook-unsigned.dll and hook-tampered.dll (hook-ours.dll with one byte of its
// code changed after signing).
#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/debug_output.h"
#include "tests/support/googletest_outcome.h"
#include "tests/support/helper_run.h"
#include "tests/support/message_box.h"
#include "tests/support/runner_session.h"

namespace hookhelper {
namespace {

std::wstring signedFiles;

std::wstring inSignedFiles(const wchar_t* name) { return signedFiles + L"\\" + name; }

// The throwaway root, trusted machine-wide while this program runs.
class TrustedRoot {
public:
    TrustedRoot() {
        std::ifstream file(inSignedFiles(L"root.cer").c_str(), std::ios::binary);
        const std::vector<char> der{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        store_ = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
        if (store_ == nullptr || der.empty()) return;
        CertAddEncodedCertificateToStore(store_, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                         static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING,
                                         &certificate_);
    }
    ~TrustedRoot() {
        if (certificate_ != nullptr) CertDeleteCertificateFromStore(certificate_);  // frees the context too
        if (store_ != nullptr) CertCloseStore(store_, 0);
    }
    TrustedRoot(const TrustedRoot&) = delete;
    TrustedRoot& operator=(const TrustedRoot&) = delete;
    [[nodiscard]] bool trusted() const noexcept { return certificate_ != nullptr; }

private:
    HCERTSTORE store_ = nullptr;
    const CERT_CONTEXT* certificate_ = nullptr;
};

struct Case {
    const char* what;
    const wchar_t* helper;   // from FOLDER, or null: the unsigned tests' helper
    const wchar_t* library;  // from FOLDER, copied in as vandrelhook_x64.dll
    const char* refusal;     // what the debugger output says, or null: the library loads
};

class SignedHookLibrary : public testing::TestWithParam<Case> {};

TEST_P(SignedHookLibrary, LoadsOnlyWhatTheHelpersSignerSigned) {
    const Case& c = GetParam();
    const TrustedRoot root;
    ASSERT_TRUE(root.trusted()) << "the throwaway root cannot be put in the trusted store: " << GetLastError();
    HelperRun run(L"");
    if (c.helper != nullptr) {
        ASSERT_TRUE(CopyFileW(inSignedFiles(c.helper).c_str(), (run.folder() + L"\\hookhelper_x64.exe").c_str(), FALSE));
    }
    ASSERT_TRUE(CopyFileW(inSignedFiles(c.library).c_str(), (run.folder() + L"\\vandrelhook_x64.dll").c_str(), FALSE));
    DebugOutputListener debugOutput;
    ASSERT_TRUE(debugOutput.listening());
    run.start({std::to_wstring(GetCurrentProcessId())});
    if (c.refusal == nullptr) {
        EXPECT_TRUE(run.waitUntilServing());
        const std::vector<std::string> record = run.hookRecord();
        EXPECT_EQ(record.size() > 1 ? record[1] : "", "SetHook " + std::to_string(run.processId()) + " -> 1");
        return;
    }
    const std::string reason = debugOutput.next(run.processId(), 20000);
    EXPECT_NE(reason.find(c.refusal), std::string::npos) << reason;
    EXPECT_EQ(reason.find("The hook library vandrelhook_x64.dll is not loaded: "), 0u) << reason;
    if (!hasInteractiveDesktop()) GTEST_SKIP() << noInteractiveDesktop;
    const std::vector<MessageBoxSeen> boxes = waitForMessageBoxesOf(run.processId());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Could not find required DLL (vandrelhook_x64.dll). Please reinstall.");
    EXPECT_EQ(boxes[0].buttons, 1) << "OK only";
    dismiss(boxes[0]);
    EXPECT_EQ(run.waitForExit(), 1u);
    EXPECT_EQ(run.hookRecord(), std::vector<std::string>{}) << "the refused library must not be loaded";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignedHookLibrary,
    testing::Values(Case{"same signer", L"helper-ours.exe", L"hook-ours.dll", nullptr},
                    Case{"another signer", L"helper-ours.exe", L"hook-another.dll",
                         "signed with another certificate than the helper"},
                    Case{"unsigned library", L"helper-ours.exe", L"hook-unsigned.dll", "signature does not verify"},
                    Case{"one byte changed after signing", L"helper-ours.exe", L"hook-tampered.dll",
                         "signature does not verify"},
                    Case{"changed helper", L"helper-tampered.exe", L"hook-ours.dll",
                         "the helper's own signature does not verify"},
                    Case{"unsigned helper, another signer", nullptr, L"hook-another.dll", nullptr},
                    Case{"unsigned helper, unsigned library", nullptr, L"hook-unsigned.dll", nullptr},
                    Case{"unsigned helper, changed library", nullptr, L"hook-tampered.dll", nullptr}),
    [](const testing::TestParamInfo<Case>& info) {
        std::string name;
        for (const char* letter = info.param.what; *letter != '\0'; ++letter) {
            if (std::isalnum(static_cast<unsigned char>(*letter))) name += *letter;
        }
        return name;
    });

}  // namespace
}  // namespace hookhelper

int wmain(int argc, wchar_t** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: signed_hook_library_test FOLDER\n");
        return 2;
    }
    hookhelper::signedFiles = argv[1];
    return hookhelper::googleTestExitCode(RUN_ALL_TESTS());
}

// A signed helper loads only a hook library signed with a publisher key its
// build accepts (the tests' helper: tests/app/signing/publisher-keys.txt),
// with nothing else from its folder; an unsigned one loads any library and no
// trust library at all. The signed files are made on the build machine by
// signed_hook_library_test.sh with throwaway certificates: one root, and
// code-signing certificates it issued for the accepted key "ours" (twice: the
// helper's and a renewed one), for the second accepted key "rotated", and for
// a key of its own, "another". This program puts the root in the machine's
// trusted root store for its run, as Windows needs; Wine 8 verifies such a
// signature without it (it checks the file's hash against the signature, not
// that the chain ends at a trusted root).
//   usage: signed_hook_library_test FOLDER
// FOLDER holds root.cer, helper-ours.exe and helper-another.exe (the tests'
// helper signed with ours and with another), the stand-in hook library as
// hook-ours.dll, hook-renewed.dll, hook-rotated.dll, hook-another.dll,
// hook-unsigned.dll, hook-untrusted-root.dll (signed with ours, by a
// certificate under a root that is not trusted) and hook-tampered.dll (hook-ours.dll with one byte of its
// code changed after signing), the stand-in that imports hookdep.dll signed
// with ours (hook-with-dependency-ours.dll), hookdep.dll unsigned and signed
// with ours (hookdep-ours.dll), and the stand-in that tries to change its own
// file, signed with ours (hook-changing-itself-ours.dll).
#include <windows.h>
#include <tlhelp32.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/unique_handle.h"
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

// A file of FOLDER copied beside the helper under another name.
struct Planted {
    const wchar_t* file;
    const wchar_t* as;
};

enum class Start {
    normal,
    // Started suspended; its image renamed and a copy signed with another
    // certificate put at its path before it runs.
    renamedImage,
};

struct Case {
    const char* what;
    const wchar_t* helper;   // from FOLDER, or null: the unsigned tests' helper
    const wchar_t* library;  // from FOLDER, copied in as vandrelhook_x64.dll
    const char* refusal;     // what the debugger output says, or null: the library loads
    std::vector<Planted> planted{};
    Start start = Start::normal;
    const char* attachRecord = nullptr;  // the library's second line of record, if any
    const char* wineDiffers = nullptr;   // where Wine gives another answer than Windows: how
};

bool runningUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// What the helper's folder says about DllMains of planted libraries that ran.
std::string plantedRecord(const std::wstring& folder) {
    std::ifstream log(std::filesystem::path(folder + L"\\planted.log"));
    std::stringstream text;
    text << log.rdbuf();
    return text.str();
}

// Whether `processId` has a module of this file name (case-insensitive).
bool hasModule(DWORD processId, std::wstring name) {
    for (wchar_t& letter : name) letter = static_cast<wchar_t>(std::towlower(letter));
    const UniqueHandle snapshot = adoptHandle(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId));
    MODULEENTRY32W module{};
    module.dwSize = sizeof module;
    for (BOOL more = snapshot && Module32FirstW(snapshot.get(), &module); more;
         more = Module32NextW(snapshot.get(), &module)) {
        std::wstring found = module.szModule;
        for (wchar_t& letter : found) letter = static_cast<wchar_t>(std::towlower(letter));
        if (found == name) return true;
    }
    return false;
}

// A helper in `folder` started suspended, whose image is then renamed and
// replaced by `decoy` before it runs, as a launcher can do with any running
// program. Ended, if it still runs, when this goes.
class RenamedImageStart {
public:
    RenamedImageStart(const std::wstring& folder, const std::wstring& decoy) {
        const std::wstring helper = folder + L"\\hookhelper_x64.exe";
        std::wstring commandLine = L"\"" + helper + L"\" " + std::to_wstring(GetCurrentProcessId());
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (!CreateProcessW(helper.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                            CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &started)) {
            return;
        }
        process_.reset(started.hProcess);
        const UniqueHandle thread(started.hThread);
        id_ = started.dwProcessId;
        replaced_ = MoveFileExW(helper.c_str(), (helper + L".renamed").c_str(), 0) &&
                    CopyFileW(decoy.c_str(), helper.c_str(), TRUE);
        ResumeThread(thread.get());
    }
    ~RenamedImageStart() {
        if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_.get(), 99);
            WaitForSingleObject(process_.get(), 10000);
        }
    }
    RenamedImageStart(const RenamedImageStart&) = delete;
    RenamedImageStart& operator=(const RenamedImageStart&) = delete;

    [[nodiscard]] bool replaced() const noexcept { return replaced_; }
    [[nodiscard]] DWORD processId() const noexcept { return id_; }
    [[nodiscard]] HANDLE process() const noexcept { return process_.get(); }

private:
    UniqueHandle process_;
    DWORD id_ = 0;
    bool replaced_ = false;
};

DWORD exitCodeOf(HANDLE process) {
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(process, 20000) == WAIT_OBJECT_0) GetExitCodeProcess(process, &code);
    return code;
}

class SignedHookLibrary : public testing::TestWithParam<Case> {};

TEST_P(SignedHookLibrary, LoadsOnlyWhatAnAcceptedPublisherSigned) {
    const Case& c = GetParam();
    if (c.wineDiffers != nullptr && runningUnderWine()) GTEST_SKIP() << c.wineDiffers;
    const TrustedRoot root;
    ASSERT_TRUE(root.trusted()) << "the throwaway root cannot be put in the trusted store: " << GetLastError();
    HelperRun run(L"");
    if (c.helper != nullptr) {
        ASSERT_TRUE(CopyFileW(inSignedFiles(c.helper).c_str(), (run.folder() + L"\\hookhelper_x64.exe").c_str(), FALSE));
    }
    ASSERT_TRUE(CopyFileW(inSignedFiles(c.library).c_str(), (run.folder() + L"\\vandrelhook_x64.dll").c_str(), FALSE));
    for (const Planted& planted : c.planted) {
        ASSERT_TRUE(CopyFileW(inSignedFiles(planted.file).c_str(), (run.folder() + L"\\" + planted.as).c_str(), FALSE));
    }
    DebugOutputListener debugOutput;
    ASSERT_TRUE(debugOutput.listening());
    std::optional<RenamedImageStart> renamed;
    if (c.start == Start::renamedImage) {
        renamed.emplace(run.folder(), inSignedFiles(L"helper-another.exe"));
        ASSERT_NE(renamed->process(), nullptr) << "cannot start the helper: " << GetLastError();
        ASSERT_TRUE(renamed->replaced()) << "cannot rename the running image or put the decoy in its place";
    } else {
        run.start({std::to_wstring(GetCurrentProcessId())});
    }
    const DWORD processId = renamed ? renamed->processId() : run.processId();
    const HANDLE process = renamed ? renamed->process() : run.process();
    if (c.refusal == nullptr) {
        ASSERT_TRUE(run.waitUntilServing());
        const std::vector<std::string> record = run.hookRecord();
        const std::vector<std::string>::size_type setHookLine = c.attachRecord != nullptr ? 2 : 1;
        if (c.attachRecord != nullptr) EXPECT_EQ(record.size() > 1 ? record[1] : "", c.attachRecord);
        EXPECT_EQ(record.size() > setHookLine ? record[setHookLine] : "",
                  "SetHook " + std::to_string(processId) + " -> 1");
        // Seen while it serves, whatever it loaded late: a signed helper
        // checked the library with the system's trust library, an unsigned
        // one never loads it.
        EXPECT_EQ(hasModule(processId, L"wintrust.dll"), c.helper != nullptr);
        if (c.helper == nullptr) EXPECT_FALSE(hasModule(processId, L"crypt32.dll"));
        EXPECT_EQ(plantedRecord(run.folder()), "") << "a planted library ran in the helper";
        return;
    }
    const std::string reason = debugOutput.next(processId, 20000);
    EXPECT_EQ(plantedRecord(run.folder()), "") << "a planted library ran in the helper";
    ASSERT_NE(reason.find(c.refusal), std::string::npos) << reason;
    EXPECT_EQ(reason.find("The hook library vandrelhook_x64.dll is not loaded: "), 0u) << reason;
    if (!hasInteractiveDesktop()) GTEST_SKIP() << noInteractiveDesktop;
    const std::vector<MessageBoxSeen> boxes = waitForMessageBoxesOf(processId);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Could not find required DLL (vandrelhook_x64.dll). Please reinstall.");
    EXPECT_EQ(boxes[0].buttons, 1) << "OK only";
    dismiss(boxes[0]);
    EXPECT_EQ(exitCodeOf(process), 1u);
    EXPECT_EQ(run.hookRecord(), std::vector<std::string>{}) << "the refused library must not be loaded";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignedHookLibrary,
    testing::Values(
        Case{"same key", L"helper-ours.exe", L"hook-ours.dll", nullptr},
        Case{"renewed certificate of the same key", L"helper-ours.exe", L"hook-renewed.dll", nullptr},
        Case{"second accepted key", L"helper-ours.exe", L"hook-rotated.dll", nullptr},
        Case{"another signer", L"helper-ours.exe", L"hook-another.dll",
             "it is not signed by a publisher this helper accepts"},
        // The helper's own signer is not what counts: the other signer's
        // helper refuses the other signer's library too.
        Case{"another signer beside a helper of that signer", L"helper-another.exe", L"hook-another.dll",
             "it is not signed by a publisher this helper accepts"},
        Case{"unsigned library", L"helper-ours.exe", L"hook-unsigned.dll", "signature does not verify"},
        Case{"accepted key under a root nobody trusts", L"helper-ours.exe", L"hook-untrusted-root.dll",
             "signature does not verify (0x800B0109)", {}, Start::normal, nullptr,
             "Wine 8 accepts a chain whose root is in no trusted store; Windows refuses it (CERT_E_UNTRUSTEDROOT)"},
        Case{"one byte changed after signing", L"helper-ours.exe", L"hook-tampered.dll", "signature does not verify"},
        Case{"image renamed and replaced by another signer's before it ran", L"helper-ours.exe", L"hook-another.dll",
             "it is not signed by a publisher this helper accepts", {}, Start::renamedImage},
        // Nothing but the hook library comes from the helper's folder: an
        // accepted library whose dependency lies only there is not loaded,
        // whether that dependency is signed or not.
        Case{"unsigned dependency beside it", L"helper-ours.exe", L"hook-with-dependency-ours.dll",
             "LoadLibraryEx failed with 126", {{L"hookdep.dll", L"hookdep.dll"}}},
        Case{"dependency signed with an accepted key beside it", L"helper-ours.exe", L"hook-with-dependency-ours.dll",
             "LoadLibraryEx failed with 126", {{L"hookdep-ours.dll", L"hookdep.dll"}}},
        // The file verified stays held against writing, renaming and deletion
        // until it is loaded: its own attach cannot change it.
        Case{"library that tries to change its own file", L"helper-ours.exe", L"hook-changing-itself-ours.dll",
             nullptr, {}, Start::normal, "change itself: rename 0 write 0 delete 0"},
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

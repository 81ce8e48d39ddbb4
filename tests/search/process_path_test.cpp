// The path of the program that owns a window, on real processes, with the
// diagnostic lines the lookup prints on standard output.
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures/window_farm_client.h"
#include "platform/utf16.h"
#include "search/process_path.h"
#include "tests/search/process_path_support.h"
#include "tests/support/handle_count.h"
#include "tests/support/runner_session.h"
#include "toolkit/message_text.h"

namespace hookhelper {
namespace {

std::wstring wide(std::u16string_view text) { return std::wstring(asWide(text)); }
std::u16string u16(std::wstring_view text) { return std::u16string(asU16(text)); }

std::wstring farmProgram() { return programFolder() + L"\\window_farm.exe"; }

bool isListed(DWORD processId) {
    std::vector<DWORD> ids(4096);
    DWORD bytes = 0;
    if (!EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes)) return false;
    ids.resize(bytes / sizeof(DWORD));
    return std::find(ids.begin(), ids.end(), processId) != ids.end();
}

// A folder below the temporary folder, deep enough for file paths of 258 to
// 300 code units. It and everything made in it are removed at the end.
class DeepFolder {
public:
    DeepFolder() {
        wchar_t temporary[MAX_PATH] = {};
        wchar_t longTemporary[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temporary);
        // Lengths are counted on the long form, which is what the system reports.
        GetLongPathNameW(temporary, longTemporary, MAX_PATH);
        path_ = longTemporary;
        if (path_.back() != L'\\') path_ += L'\\';
        makeFolder(path_ += L"hookhelper_paths_" + std::to_wstring(GetCurrentProcessId()));
        for (int level = 1; path_.size() < 200; ++level) makeFolder(path_ += L"\\deep_folder_" + std::to_wstring(level));
    }
    ~DeepFolder() {
        for (auto file = files_.rbegin(); file != files_.rend(); ++file) DeleteFileW(extended(*file).c_str());
        for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) {
            RemoveDirectoryW(extended(*folder).c_str());
        }
    }
    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;

    // A path in this folder of exactly `length` code units, ending in `suffix`.
    [[nodiscard]] std::wstring pathOfLength(size_t length, std::wstring_view suffix) const {
        return path_ + L"\\" + std::wstring(length - path_.size() - 1 - suffix.size(), L'n') + std::wstring(suffix);
    }
    void copy(const std::wstring& from, const std::wstring& to) {
        if (!CopyFileW(extended(from).c_str(), extended(to).c_str(), FALSE)) throw std::runtime_error("copy failed");
        files_.push_back(to);
    }
    void makeFile(const std::wstring& path) {
        UniqueHandle file = adoptHandle(
            CreateFileW(extended(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) throw std::runtime_error("cannot make a file");
        files_.push_back(path);
    }

private:
    // The \\?\ form passes paths of any length to the file system.
    static std::wstring extended(const std::wstring& path) { return L"\\\\?\\" + path; }
    void makeFolder(const std::wstring& path) {
        if (!CreateDirectoryW(extended(path).c_str(), nullptr)) throw std::runtime_error("cannot make a folder");
        folders_.push_back(path);
    }

    std::wstring path_;
    std::vector<std::wstring> folders_;
    std::vector<std::wstring> files_;
};

// The 8.3 form of an existing path (Wine's look like "C:\PROG~FBU"), or
// nothing when the path has none below MAX_PATH units: many volumes make no
// 8.3 names (NTFS can turn them off per volume, ReFS has none), and then
// GetShortPathNameW gives the long name back. Wine always makes them.
std::optional<std::wstring> shortForm(const std::wstring& path) {
    wchar_t buffer[1024] = {};
    const DWORD length = GetShortPathNameW((L"\\\\?\\" + path).c_str(), buffer, 1024);
    std::wstring form(buffer, length);
    if (form.rfind(L"\\\\?\\", 0) == 0) form.erase(0, 4);
    if (length == 0 || form == path || form.size() >= MAX_PATH) return std::nullopt;
    return form;
}

TEST(ProcessPath, FarmProcessAndItsVpnuiCopy) {
    for (const wchar_t* program : {L"window_farm.exe", L"vpnui.exe"}) {
        WindowFarm farm({{.name = "w"}}, program);
        const auto [path, printed] = capturingStdout([&] { return getWindowProcessPath(farm.window("w")); });
        EXPECT_EQ(wide(path), programFolder() + L"\\" + program);
        EXPECT_EQ(printed, "");

        const auto [lookup, lookupPrinted] = capturingStdout([&] { return lookUpProcessPath(farm.processId()); });
        EXPECT_EQ(lookup.path, path);
        EXPECT_EQ(lookup.printedLines, "");
        EXPECT_EQ(lookupPrinted, "");
    }
}

TEST(ProcessPath, IdNotInTheProcessListGivesNothingAndPrintsNothing) {
    DWORD ended = 0;
    {
        WindowFarm farm({{.name = "w"}});
        ended = farm.processId();
    }
    // Process ids are multiples of four: 1 and 0xFFFFFFFF never name a process.
    for (DWORD processId : {ended, DWORD{1}, DWORD{0xFFFFFFFF}}) {
        if (processId == ended && isListed(ended)) continue;  // the id was given to a new process meanwhile
        const auto [lookup, printed] = capturingStdout([&] { return lookUpProcessPath(processId); });
        EXPECT_EQ(lookup.path, u"") << processId;
        EXPECT_EQ(lookup.printedLines, "") << processId;
        EXPECT_EQ(printed, "") << processId;
    }
}

TEST(ProcessPath, WindowWithoutProcessIsLookedUpAsProcessZero) {
    WindowFarm farm({{.name = "gone"}});
    const HWND gone = farm.window("gone");
    farm.destroy("gone");

    const auto [zero, zeroPrinted] = capturingStdout([] { return lookUpProcessPath(0); });
    EXPECT_EQ(zero.path, u"");
    if (isListed(0)) {
        // Windows lists its idle process as 0, which cannot be opened.
        const DWORD openError = moduleNameQueryError(0);
        EXPECT_EQ(zeroPrinted, diagnosticLine("getModuleFileName: OpenProcess failed (%d)\n", openError) +
                                   diagnosticLine("getProcessImageName: OpenProcess failed (%d)\n", openError));
    } else {
        EXPECT_EQ(zeroPrinted, "");  // Wine's process list has no 0
    }
    for (HWND window : {gone, HWND{}}) {
        const auto [path, printed] = capturingStdout([&] { return getWindowProcessPath(window); });
        EXPECT_EQ(path, u"");
        EXPECT_EQ(printed, zeroPrinted);
    }
}

TEST(ProcessPath, ProcessThatCannotBeOpenedPrintsBothOpenFailures) {
    if (holdsEnabledDebugPrivilege()) GTEST_SKIP() << debugPrivilegeEnabled;
    WindowFarm farm({{.name = "w"}}, L"window_farm.exe", {.deniesOpening = true});
    const HANDLE limited = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, farm.processId());
    const DWORD limitedError = GetLastError();
    ASSERT_EQ(limited, nullptr);
    const DWORD fullError = moduleNameQueryError(farm.processId());

    const auto [path, printed] = capturingStdout([&] { return getWindowProcessPath(farm.window("w")); });
    EXPECT_EQ(path, u"");
    EXPECT_EQ(printed, diagnosticLine("getModuleFileName: OpenProcess failed (%d)\n", fullError) +
                           diagnosticLine("getProcessImageName: OpenProcess failed (%d)\n", limitedError));
    const auto [lookup, lookupPrinted] = capturingStdout([&] { return lookUpProcessPath(farm.processId()); });
    EXPECT_EQ(lookup.printedLines, printed) << "the lookup tells exactly what it printed";
    EXPECT_EQ(lookupPrinted, printed);
}

// Within one search each process is looked up once: every later answer for it
// is the first lookup's path, and its lines come out again byte for byte, in
// the order of the calls, also once the process has gone (a fresh lookup
// would then find nothing).
TEST(ProcessPath, MemoRepeatsTheFirstLookupOfEachProcess) {
    WindowFarm plain({{.name = "w"}});
    WindowFarm denied({{.name = "w"}}, L"window_farm.exe", {.deniesOpening = true});
    const ProcessPathLookup plainLookup = capturingStdout([&] { return lookUpProcessPath(plain.processId()); }).first;
    const ProcessPathLookup deniedLookup = capturingStdout([&] { return lookUpProcessPath(denied.processId()); }).first;
    ASSERT_NE(plainLookup.path, u"");
    ASSERT_NE(deniedLookup.printedLines, "") << "the lookup for the closed process prints nothing";

    ProcessPathMemo memo;
    const DWORD order[] = {denied.processId(), plain.processId(), denied.processId(), denied.processId(),
                           plain.processId()};
    std::u16string expectedPaths;
    std::string expectedLines;
    const auto [paths, printed] = capturingStdout([&] {
        std::u16string seen;
        for (DWORD processId : order) {
            const bool isPlain = processId == plain.processId();
            expectedPaths += (isPlain ? plainLookup.path : deniedLookup.path) + u";";
            expectedLines += isPlain ? plainLookup.printedLines : deniedLookup.printedLines;
            seen += memo.pathOf(processId) + u";";
        }
        return seen;
    });
    EXPECT_EQ(paths, expectedPaths);
    EXPECT_EQ(printed, expectedLines);

    const DWORD plainId = plain.processId();
    const DWORD deniedId = denied.processId();
    plain.end();
    denied.end();
    const auto [afterEnd, printedAfterEnd] =
        capturingStdout([&] { return memo.pathOf(plainId) + u";" + memo.pathOf(deniedId); });
    EXPECT_EQ(afterEnd, plainLookup.path + u";" + deniedLookup.path);
    EXPECT_EQ(printedAfterEnd, deniedLookup.printedLines);
}

TEST(ProcessPath, ModuleListNotThereFallsBackToTheImageName) {
    SuspendedProcess process;
    const DWORD moduleError = moduleNameQueryError(process.id());
    ASSERT_NE(moduleError, 0u);

    const auto [lookup, printed] = capturingStdout([&] { return lookUpProcessPath(process.id()); });
    EXPECT_EQ(wide(lookup.path), SuspendedProcess::imagePath());
    EXPECT_EQ(printed, diagnosticLine("GetModuleFileNameEx failed (%d)\n", moduleError));
    EXPECT_EQ(lookup.printedLines, printed);
}

// GetModuleFileNameExW cuts a name that does not fit and still succeeds, so a
// name that fills the 260-unit buffer is not taken: the image-name query then
// gives it whole. Wine starts no program whose path has 260 units or more
// (CreateProcessW fails with 2), so 259 is the longest name seen here.
TEST(ProcessPath, ModuleNameThatFillsItsBufferIsNotTaken) {
    DeepFolder folder;
    for (size_t length : {258u, 259u}) {
        const std::wstring program = folder.pathOfLength(length, L".exe");
        folder.copy(farmProgram(), program);
        WindowFarm farm({{.name = "w"}}, program);
        const auto [path, printed] = capturingStdout([&] { return getWindowProcessPath(farm.window("w")); });
        EXPECT_EQ(wide(path), program) << length;
        EXPECT_EQ(printed, length == 259 ? diagnosticLine("GetModuleFileNameEx failed (%d)\n", ERROR_INSUFFICIENT_BUFFER)
                                         : "")
            << length;
    }
}

struct LongFormCase {
    const char* what;
    std::wstring path;
    std::wstring longForm;
    std::string printed;
};

void expectLongForm(const LongFormCase& c) {
    const auto [longForm, printed] = capturingStdout([&] { return getLongPath(u16(c.path)); });
    EXPECT_EQ(wide(longForm), c.longForm) << c.what;
    EXPECT_EQ(printed, c.printed) << c.what;
}

TEST(ProcessPath, LongFormOfLongAndMissingPaths) {
    const std::wstring missing = programFolder() + L"\\no_such_program.exe";
    // An empty path is not converted: ProcessThatCannotBeOpenedPrintsBothOpenFailures.
    const LongFormCase cases[] = {
        {"long already", farmProgram(), farmProgram(), ""},
        {"missing", missing, missing, diagnosticLine("GetLongPathName failed (%d)\n", ERROR_FILE_NOT_FOUND)},
    };
    for (const LongFormCase& c : cases) expectLongForm(c);
}

// Short names given by the system are turned back into the long form, which
// must fit the 260-unit buffer. A row whose file has no 8.3 name here is
// skipped with a note: there is no short form to turn back.
TEST(ProcessPath, LongFormOfShortNames) {
    DeepFolder folder;
    const std::wstring fits = folder.pathOfLength(259, L".txt");
    const std::wstring tooLong = folder.pathOfLength(260, L".txt");
    const std::wstring farTooLong = folder.pathOfLength(300, L".txt");
    for (const std::wstring& path : {fits, tooLong, farTooLong}) folder.makeFile(path);
    const std::string tooLongLine = diagnosticLine("GetLongPathName failed (%d)\n", ERROR_INSUFFICIENT_BUFFER);

    struct Row {
        const char* what;
        std::wstring longPath;
        bool fitsTheBuffer;  // whether the long form fits in 260 units
    };
    const Row rows[] = {
        {"short components", farmProgram(), true},
        {"long form of 259 units", fits, true},
        {"long form of 260 units", tooLong, false},
        {"long form of 300 units", farTooLong, false},
    };
    std::string skipped;
    for (const Row& row : rows) {
        const std::optional<std::wstring> form = shortForm(row.longPath);
        if (!form) {
            skipped += std::string(skipped.empty() ? "" : ", ") + row.what;
            continue;
        }
        expectLongForm({row.what, *form, row.fitsTheBuffer ? row.longPath : *form,
                        row.fitsTheBuffer ? "" : tooLongLine});
    }
    if (!skipped.empty()) GTEST_SKIP() << "no 8.3 name on this volume for: " << skipped;
}

TEST(ProcessPath, EveryProcessHandleIsClosed) {
    WindowFarm farm({{.name = "w"}});
    WindowFarm denied({{.name = "w"}}, L"window_farm.exe", {.deniesOpening = true});
    SuspendedProcess suspended;
    const auto [counts, printed] = capturingStdout([&] {
        const long before = countOwnHandles();
        for (DWORD processId : {farm.processId(), denied.processId(), suspended.id(), DWORD{0}}) {
            (void)lookUpProcessPath(processId);
        }
        return std::make_pair(before, countOwnHandles());
    });
    ASSERT_GE(counts.first, 0) << "the handle table cannot be read";
    EXPECT_EQ(counts.second, counts.first);
    EXPECT_NE(printed, "");  // the failing lookups did print
}

}  // namespace
}  // namespace hookhelper

// answerRequest on real windows, without a pipe: the request is put into an
// instance's buffer as the server loop would, and the reply read back.
//
// This program replaces the global operator new, so that a test can make one
// chosen allocation fail with std::bad_alloc while a request is answered.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <new>
#include <string>
#include <vector>

#include "fixtures/window_farm_client.h"
#include "request/hook_helper_pipe_server.h"
#include "tests/search/process_path_support.h"
#include "tests/support/handle_count.h"
#include "tests/support/test_pipe_client.h"
#include "tests/support/runner_session.h"

namespace hookhelper {

namespace {

// Allocations still to succeed before one fails; negative: none fails.
long allocationsBeforeFailure = -1;
bool allocationFailed = false;

}  // namespace

}  // namespace hookhelper

void* operator new(std::size_t size) {
    if (hookhelper::allocationsBeforeFailure == 0) {
        hookhelper::allocationsBeforeFailure = -1;
        hookhelper::allocationFailed = true;
        throw std::bad_alloc();
    }
    if (hookhelper::allocationsBeforeFailure > 0) --hookhelper::allocationsBeforeFailure;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace hookhelper {

namespace {

constexpr DWORD bufferUnits = 4096;

// A request and a reply buffer of the server's size, answered by a server
// that never runs: the constructor makes no system object.
class Answering {
public:
    Answering() : request_(bufferUnits * sizeof(char16_t)), reply_(bufferUnits * sizeof(char16_t)) {}

    // The reply to `text`, sent with its NUL; the byte count must match it.
    // With `failingAllocation` n >= 0, the allocation after n successful ones
    // made while the request is answered fails.
    std::u16string answer(const std::u16string& text, long failingAllocation = -1) {
        const size_t requestBytes = (text.size() + 1) * sizeof(char16_t);
        std::memcpy(request_.data(), text.c_str(), requestBytes);
        allocationFailed = false;
        allocationsBeforeFailure = failingAllocation;
        try {
            replyBytes_ = server_.answerRequest(std::span(request_).first(requestBytes), reply_, replyBytes_);
        } catch (...) {
            allocationsBeforeFailure = -1;
            throw;
        }
        allocationsBeforeFailure = -1;
        std::u16string reply(replyBytes_ / sizeof(char16_t), u'\0');
        std::memcpy(reply.data(), reply_.data(), reply.size() * sizeof(char16_t));
        EXPECT_TRUE(!reply.empty() && reply.back() == u'\0') << "the reply ends with its NUL";
        if (!reply.empty()) reply.pop_back();
        EXPECT_EQ(reply.find(u'\0'), std::u16string::npos) << "one NUL, at the end";
        return reply;
    }

private:
    HookHelperPipeServer server_{L"\\\\.\\pipe\\hookhelper-never-served", bufferUnits, nullptr};
    std::vector<std::byte> request_;
    std::vector<std::byte> reply_;
    size_t replyBytes_ = 0;
};

// The reply that names `window`: its low 32 bits as a signed number.
std::u16string replyNaming(HWND window) {
    return decimalText(replyValueOf(window));
}

std::u16string requestFor(DWORD processId, const std::u16string& searchSpecification) {
    return u"GetClosestWin " + decimalText(processId) + u" " + searchSpecification;
}

// The request reads only the threads of the process. A process with an empty
// DACL refuses the full snapshot (heaps and modules need read access to it)
// but not the list of its threads, and its window is found.
TEST(AnswerRequest, ProcessThatMayNotBeOpenedGetsItsWindow) {
    struct Row {
        const char* what;
        FarmProcessOptions options;
    };
    const Row rows[] = {{"an ordinary process", {}}, {"a process with an empty DACL", {.deniesOpening = true}}};
    bool refusalNotMade = false;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.options.deniesOpening && holdsEnabledDebugPrivilege()) {
            refusalNotMade = true;
            continue;
        }
        WindowFarm farm({{.name = "w", .title = L"Wanted", .clientWidth = 800, .clientHeight = 600}},
                        L"window_farm.exe", row.options);
        if (row.options.deniesOpening) {
            HANDLE full = CreateToolhelp32Snapshot(TH32CS_SNAPALL, farm.processId());
            const DWORD error = GetLastError();
            if (full != INVALID_HANDLE_VALUE) CloseHandle(full);
            ASSERT_EQ(full, INVALID_HANDLE_VALUE) << "the full snapshot of this process would have worked";
            EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
        }
        Answering answering;
        EXPECT_EQ(answering.answer(requestFor(farm.processId(), u"800,600,Wanted")), replyNaming(farm.window("w")));
    }
    if (refusalNotMade) GTEST_SKIP() << "the row of the empty DACL: " << debugPrivilegeEnabled;
}

// Each allocation of the search fails in turn, once. Every request is answered
// (nothing is raised to the server loop), its snapshot is closed, and it is
// "0" whenever an allocation failed: a search that could not finish for lack
// of memory gives up rather than name a window it may not have scored.
TEST(AnswerRequest, SearchWithoutMemoryIsAnsweredZero) {
    // A title too long for a string's inline buffer, so that reading the
    // search specification allocates.
    const std::wstring title = L"A window title long enough to need memory";
    WindowFarm farm({{.name = "w", .title = title, .clientWidth = 800, .clientHeight = 600},
                     {.name = "child", .parent = "w", .title = L"Child", .clientWidth = 50, .clientHeight = 50}});
    const std::u16string request = requestFor(farm.processId(), u"800,600," + std::u16string(title.begin(), title.end()));
    const std::u16string found = replyNaming(farm.window("w"));
    Answering answering;
    ASSERT_EQ(answering.answer(request), found);
    // Under Wine the first exception thrown in a process opens two handles of
    // the system's own; let that, and the first count, happen before counting.
    (void)countOwnHandles();
    try {
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
    }

    bool failedEveryTime = true;
    for (long failing = 0; failedEveryTime && failing < 1000; ++failing) {
        SCOPED_TRACE("allocation " + std::to_string(failing) + " fails");
        const long handlesBefore = countOwnHandles();
        ASSERT_GE(handlesBefore, 0) << "the handle table cannot be read";
        std::u16string reply;
        EXPECT_NO_THROW(reply = answering.answer(request, failing));
        failedEveryTime = allocationFailed;

        EXPECT_EQ(countOwnHandles(), handlesBefore) << "a handle is left open";
        if (failedEveryTime) {
            EXPECT_EQ(reply, u"0") << "a search without memory gives up";
        } else {
            EXPECT_EQ(reply, found) << "no allocation failed";
        }
    }
    EXPECT_FALSE(failedEveryTime) << "the search allocates without end";
}

}  // namespace

}  // namespace hookhelper

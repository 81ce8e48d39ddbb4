// Who may open the pipe. Wine does not enforce a pipe's DACL, so these tests
// read the descriptor back instead of trying to open the pipe as someone else.
#include "pipe/pipe_security.h"

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "served_pipe.h"
#include "tests/support/raw_pipe_client.h"

namespace {

// The DACL of a descriptor as SDDL text, or "<error N>".
std::wstring daclText(PSECURITY_DESCRIPTOR descriptor) {
    wchar_t* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                              DACL_SECURITY_INFORMATION, &text, nullptr)) {
        return L"<error " + std::to_wstring(GetLastError()) + L">";
    }
    const LocalSecurityDescriptor owned(text);
    return text;
}

// The DACL that only this process's user and LocalSystem pass.
std::wstring expectedDacl() {
    HANDLE token = nullptr;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    EXPECT_TRUE(GetTokenInformation(token, TokenUser, user.data(), size, &size));
    CloseHandle(token);
    wchar_t* sid = nullptr;
    EXPECT_TRUE(ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid));
    const std::wstring dacl = L"D:P(A;;GA;;;" + std::wstring(sid) + L")(A;;GA;;;SY)";
    LocalFree(sid);
    return dacl;
}

TEST(PipeSecurity, GrantsOnlyTheUserAndLocalSystem) {
    const LocalSecurityDescriptor descriptor = makeOwnerOnlyPipeSecurity();
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(daclText(descriptor.get()), expectedDacl());
}

TEST(PipeSecurity, EveryInstanceCarriesIt) {
    ServedPipe served;
    std::wstring seen;
    served.server.answer = [&seen](TestServer& server, PipeInstance& instance) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        const DWORD error = GetSecurityInfo(instance.pipe, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                            nullptr, nullptr, nullptr, &descriptor);
        seen = error == ERROR_SUCCESS ? daclText(descriptor) : L"<error " + std::to_wstring(error) + L">";
        LocalFree(descriptor);
        TestServer::answerSizeAndStart(server, instance);
    };
    served.start();
    const UniqueHandle client = openClient(served.name);
    ASSERT_TRUE(client) << GetLastError();
    EXPECT_EQ(roundTrip(client.get(), L"dacl"), L"8:dacl");
    EXPECT_FALSE(served.stop());
    EXPECT_EQ(seen, expectedDacl());
}

}  // namespace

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

namespace hookhelper {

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

// The DACL that only this process's user and LocalSystem pass, each granted
// `rights` (SDDL: "GA" generic all, "FA" file all access).
std::wstring expectedDacl(const wchar_t* rights = L"GA") {
    HANDLE token = nullptr;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    EXPECT_TRUE(GetTokenInformation(token, TokenUser, user.data(), size, &size));
    CloseHandle(token);
    wchar_t* sid = nullptr;
    EXPECT_TRUE(ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid));
    const std::wstring dacl =
        L"D:P(A;;" + std::wstring(rights) + L";;;" + std::wstring(sid) + L")(A;;" + rights + L";;;SY)";
    LocalFree(sid);
    return dacl;
}

TEST(PipeSecurity, GrantsOnlyTheUserAndLocalSystem) {
    const LocalSecurityDescriptor descriptor = makeOwnerOnlyPipeSecurity();
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(daclText(descriptor.get()), expectedDacl());
}

// Read through a client's handle: the descriptor belongs to the pipe, which
// both ends share.
TEST(PipeSecurity, EveryInstanceCarriesIt) {
    ServedPipe served;
    served.start();
    const UniqueHandle client = openClient(served.name);
    ASSERT_TRUE(client) << GetLastError();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetSecurityInfo(client.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                        nullptr, nullptr, &descriptor);
    const std::wstring seen = error == ERROR_SUCCESS ? daclText(descriptor) : L"<error " + std::to_wstring(error) + L">";
    LocalFree(descriptor);
    EXPECT_EQ(roundTrip(client.get(), L"dacl"), L"8:dacl");
    EXPECT_FALSE(served.stop());
    // The pipe keeps the descriptor it was given, but Windows maps generic
    // rights to the object's specific ones when it creates the object: there
    // GENERIC_ALL reads back as FILE_ALL_ACCESS ("FA"). Wine stores the
    // descriptor as given and reads back GENERIC_ALL ("GA").
    const std::wstring mapped = expectedDacl(L"FA");
    const std::wstring asGiven = expectedDacl(L"GA");
    EXPECT_TRUE(seen == mapped || seen == asGiven) << "seen:    " << seen << "\nWindows: " << mapped
                                                   << "\nWine:    " << asGiven;
}

}  // namespace

}  // namespace hookhelper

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

// This process's integrity level as SDDL SID text ("S-1-16-8192": medium).
std::wstring ownIntegrityLevel() {
    HANDLE token = nullptr;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD size = 0;
    GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
    std::vector<unsigned char> level(size);
    EXPECT_TRUE(GetTokenInformation(token, TokenIntegrityLevel, level.data(), size, &size)) << GetLastError();
    CloseHandle(token);
    wchar_t* sid = nullptr;
    EXPECT_TRUE(ConvertSidToStringSidW(reinterpret_cast<TOKEN_MANDATORY_LABEL*>(level.data())->Label.Sid, &sid));
    std::wstring text = sid ? sid : L"<no level>";
    LocalFree(sid);
    return text;
}

// The mandatory label of a descriptor as "<level SID> <mask>", read from the
// ACEs of its SACL, or a description of what is there instead.
std::wstring labelText(PSECURITY_DESCRIPTOR descriptor) {
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    ACL* sacl = nullptr;
    if (!GetSecurityDescriptorSacl(descriptor, &present, &sacl, &defaulted)) {
        return L"<error " + std::to_wstring(GetLastError()) + L">";
    }
    if (!present || sacl == nullptr) return L"<no SACL>";
    std::wstring text;
    for (DWORD index = 0; index < sacl->AceCount; ++index) {
        void* ace = nullptr;
        if (!GetAce(sacl, index, &ace)) return L"<error " + std::to_wstring(GetLastError()) + L">";
        const auto* label = static_cast<const SYSTEM_MANDATORY_LABEL_ACE*>(ace);
        if (label->Header.AceType != SYSTEM_MANDATORY_LABEL_ACE_TYPE) {
            text += L"<ACE type " + std::to_wstring(label->Header.AceType) + L">";
            continue;
        }
        wchar_t* sid = nullptr;
        ConvertSidToStringSidW(const_cast<DWORD*>(&label->SidStart), &sid);
        text += std::wstring(sid ? sid : L"<bad SID>") + L" " + std::to_wstring(label->Mask);
        LocalFree(sid);
    }
    return text.empty() ? L"<empty SACL>" : text;
}

// No write up, no read up, at the helper's own level: a process below it can
// neither send a request nor hold the instance open for reading.
std::wstring expectedLabel() {
    return ownIntegrityLevel() + L" " + std::to_wstring(SYSTEM_MANDATORY_LABEL_NO_WRITE_UP |
                                                         SYSTEM_MANDATORY_LABEL_NO_READ_UP);
}

TEST(PipeSecurity, GrantsOnlyTheUserAndLocalSystemFromTheOwnIntegrityLevelUp) {
    const LocalSecurityDescriptor descriptor = makeOwnerOnlyPipeSecurity();
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(daclText(descriptor.get()), expectedDacl());
    EXPECT_EQ(labelText(descriptor.get()), expectedLabel());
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
    descriptor = nullptr;
    const DWORD labelError = GetSecurityInfo(client.get(), SE_KERNEL_OBJECT, LABEL_SECURITY_INFORMATION, nullptr,
                                             nullptr, nullptr, nullptr, &descriptor);
    const std::wstring label =
        labelError == ERROR_SUCCESS ? labelText(descriptor) : L"<error " + std::to_wstring(labelError) + L">";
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
    EXPECT_EQ(label, expectedLabel());
}

}  // namespace

}  // namespace hookhelper

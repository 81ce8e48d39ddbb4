#include "pipe/pipe_security.h"

#include <sddl.h>

#include <string>

#include "pipe/pipe_exception.h"
#include "platform/unique_handle.h"

namespace hookhelper {
namespace {

// The user SID of this process's token, as SDDL text ("S-1-5-21-...").
std::wstring currentUserSid() {
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) {
        throw pipeCallFailed(L"OpenProcessToken", GetLastError());
    }
    const UniqueHandle token(rawToken);

    // TOKEN_USER is followed by its SID; the largest SID fits behind it.
    alignas(TOKEN_USER) BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    if (!GetTokenInformation(token.get(), TokenUser, buffer, sizeof buffer, &size)) {
        throw pipeCallFailed(L"GetTokenInformation", GetLastError());
    }
    wchar_t* sidText = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sidText)) {
        throw pipeCallFailed(L"ConvertSidToStringSid", GetLastError());
    }
    const std::unique_ptr<wchar_t, LocalMemoryFreer> ownedSidText(sidText);
    return sidText;
}

}  // namespace

LocalSecurityDescriptor makeOwnerOnlyPipeSecurity() {
    // P: the DACL is protected, nothing is inherited into it.
    const std::wstring sddl = L"D:P(A;;GA;;;" + currentUserSid() + L")(A;;GA;;;SY)";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
        throw pipeCallFailed(L"ConvertStringSecurityDescriptorToSecurityDescriptor", GetLastError());
    }
    return LocalSecurityDescriptor(descriptor);
}

}  // namespace hookhelper

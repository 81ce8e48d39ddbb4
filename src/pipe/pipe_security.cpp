#include "pipe/pipe_security.h"

#include <sddl.h>

#include <string>

#include "pipe/pipe_exception.h"
#include "platform/unique_handle.h"

namespace hookhelper {
namespace {

// A SID of this process's token as SDDL text ("S-1-5-21-...", "S-1-16-8192"):
// the user (TokenUser) or the integrity level (TokenIntegrityLevel). Both
// answers begin with the SID and its attributes, followed by the SID itself.
std::wstring tokenSid(TOKEN_INFORMATION_CLASS which) {
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) {
        throw win32CallFailed(L"OpenProcessToken", GetLastError());
    }
    const UniqueHandle token(rawToken);

    // The largest SID fits behind its SID_AND_ATTRIBUTES.
    alignas(SID_AND_ATTRIBUTES) BYTE buffer[sizeof(SID_AND_ATTRIBUTES) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    if (!GetTokenInformation(token.get(), which, buffer, sizeof buffer, &size)) {
        throw win32CallFailed(L"GetTokenInformation", GetLastError());
    }
    wchar_t* sidText = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<SID_AND_ATTRIBUTES*>(buffer)->Sid, &sidText)) {
        throw win32CallFailed(L"ConvertSidToStringSid", GetLastError());
    }
    const std::unique_ptr<wchar_t, LocalMemoryFreer> ownedSidText(sidText);
    return sidText;
}

}  // namespace

LocalSecurityDescriptor makeOwnerOnlyPipeSecurity() {
    // P: the DACL is protected, nothing is inherited into it. The label
    // (ML, NWNR: no write up, no read up) keeps out every process of a lower
    // integrity level than the helper's, the user's own sandboxed ones too:
    // without it, such a process could open the one instance for reading and
    // hold it. A label at the creator's own level needs no privilege.
    const std::wstring sddl = L"D:P(A;;GA;;;" + tokenSid(TokenUser) + L")(A;;GA;;;SY)S:(ML;;NWNR;;;" +
                              tokenSid(TokenIntegrityLevel) + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
        throw win32CallFailed(L"ConvertStringSecurityDescriptorToSecurityDescriptor", GetLastError());
    }
    return LocalSecurityDescriptor(descriptor);
}

}  // namespace hookhelper

#include "app/signed_hook_library.h"

#include <softpub.h>
#include <wintrust.h>

#include <cstdio>
#include <vector>

#include "platform/unique_handle.h"

namespace hookhelper {
namespace {

// wintrust.dll is bound only when a signed helper needs it: an unsigned
// helper never loads it, and a signed one only from the system folder.
struct TrustFunctions {
    decltype(&WinVerifyTrust) verify = nullptr;
    decltype(&WTHelperProvDataFromStateData) providerData = nullptr;
    decltype(&WTHelperGetProvSignerFromChain) signer = nullptr;
};

template <typename Function>
void bind(HMODULE module, const char* name, Function& function) {
    // The cast through a generic function pointer keeps compilers from
    // comparing signatures; the exports have exactly these ones.
    function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

bool bindTrustFunctions(TrustFunctions& functions) {
    const HMODULE wintrust = LoadLibraryExW(L"wintrust.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (wintrust == nullptr) return false;
    bind(wintrust, "WinVerifyTrust", functions.verify);
    bind(wintrust, "WTHelperProvDataFromStateData", functions.providerData);
    bind(wintrust, "WTHelperGetProvSignerFromChain", functions.signer);
    return functions.verify != nullptr && functions.providerData != nullptr && functions.signer != nullptr;
}

std::wstring hexadecimal(LONG status) {
    wchar_t text[16] = {};
    std::swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(status));
    return text;
}

// Verifies the Authenticode signature of the open file `file` (named `path`);
// on success `signer` holds the encoded certificate that made it. Returns
// WinVerifyTrust's answer (ERROR_SUCCESS: valid and trusted).
LONG verifiedSigner(const TrustFunctions& trust, const std::wstring& path, HANDLE file, std::vector<BYTE>& signer) {
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = path.c_str();
    fileInfo.hFile = file;
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    // Nothing is fetched over the network while the helper starts.
    data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    LONG status = trust.verify(nullptr, &action, &data);
    if (status == ERROR_SUCCESS) {
        const CRYPT_PROVIDER_DATA* provider = trust.providerData(data.hWVTStateData);
        const CRYPT_PROVIDER_SGNR* first =
            provider ? trust.signer(const_cast<CRYPT_PROVIDER_DATA*>(provider), 0, FALSE, 0) : nullptr;
        if (first != nullptr && first->csCertChain != 0 && first->pasCertChain[0].pCert != nullptr) {
            const CERT_CONTEXT* certificate = first->pasCertChain[0].pCert;
            signer.assign(certificate->pbCertEncoded, certificate->pbCertEncoded + certificate->cbCertEncoded);
        } else {
            status = TRUST_E_NOSIGNATURE;
        }
    }
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    trust.verify(nullptr, &action, &data);
    return status;
}

// This program's full path; empty when it cannot be read. A module's path is
// at most 32767 units long, whatever its form.
std::wstring ownPath() {
    std::wstring path(32767, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

// Opened for reading; others may read it too, but neither write, rename nor
// delete it. On failure `error` holds the last error.
UniqueHandle openDenyingChanges(const std::wstring& path, DWORD& error) {
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    error = GetLastError();
    return adoptHandle(file);
}

}  // namespace

bool helperCarriesSignature() noexcept {
    const auto* image = reinterpret_cast<const BYTE*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& certificates = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY];
    return certificates.VirtualAddress != 0 || certificates.Size != 0;
}

HMODULE loadLibraryOfOwnSigner(const wchar_t* libraryName, std::wstring& refusal) {
    const std::wstring helper = ownPath();
    const size_t folderEnd = helper.find_last_of(L'\\');
    if (folderEnd == std::wstring::npos) {
        refusal = L"the helper's own path cannot be read";
        return nullptr;
    }
    const std::wstring library = helper.substr(0, folderEnd + 1) + libraryName;
    TrustFunctions trust;
    if (!bindTrustFunctions(trust)) {
        refusal = L"wintrust.dll cannot be loaded (error " + std::to_wstring(GetLastError()) + L")";
        return nullptr;
    }
    DWORD openError = 0;
    const UniqueHandle helperFile = openDenyingChanges(helper, openError);
    std::vector<BYTE> helperSigner;
    const LONG helperStatus = helperFile ? verifiedSigner(trust, helper, helperFile.get(), helperSigner)
                                         : HRESULT_FROM_WIN32(openError);
    if (helperStatus != ERROR_SUCCESS) {
        refusal = L"the helper's own signature does not verify (" + hexadecimal(helperStatus) + L")";
        return nullptr;
    }
    const UniqueHandle libraryFile = openDenyingChanges(library, openError);
    if (!libraryFile) {
        refusal = L"it cannot be opened (error " + std::to_wstring(openError) + L")";
        return nullptr;
    }
    std::vector<BYTE> librarySigner;
    const LONG libraryStatus = verifiedSigner(trust, library, libraryFile.get(), librarySigner);
    if (libraryStatus != ERROR_SUCCESS) {
        refusal = L"its signature does not verify (" + hexadecimal(libraryStatus) + L")";
        return nullptr;
    }
    if (librarySigner != helperSigner) {
        refusal = L"it is signed with another certificate than the helper";
        return nullptr;
    }
    // Still held open: the file loaded is the file verified.
    const HMODULE module = LoadLibraryExW(library.c_str(), nullptr, 0);
    if (module == nullptr) refusal = L"LoadLibraryEx failed with " + std::to_wstring(GetLastError());
    return module;
}

}  // namespace hookhelper

#include "app/signed_hook_library.h"

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/publisher_keys.h"
#include "platform/unique_handle.h"

namespace hookhelper {
namespace {

// wintrust.dll and crypt32.dll are bound only when a signed helper needs them,
// and only from the system folder: an unsigned helper loads neither.
struct TrustFunctions {
    decltype(&WinVerifyTrust) verify = nullptr;
    decltype(&WTHelperProvDataFromStateData) providerData = nullptr;
    decltype(&WTHelperGetProvSignerFromChain) signer = nullptr;
    decltype(&CryptEncodeObjectEx) encode = nullptr;
    decltype(&CryptHashCertificate2) hash = nullptr;
};

template <typename Function>
void bind(HMODULE module, const char* name, Function& function) {
    if (module == nullptr) return;
    // The cast through a generic function pointer keeps compilers from
    // comparing signatures; the exports have exactly these ones.
    function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

bool bindTrustFunctions(TrustFunctions& functions) {
    const HMODULE wintrust = LoadLibraryExW(L"wintrust.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const HMODULE crypt32 = LoadLibraryExW(L"crypt32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    bind(wintrust, "WinVerifyTrust", functions.verify);
    bind(wintrust, "WTHelperProvDataFromStateData", functions.providerData);
    bind(wintrust, "WTHelperGetProvSignerFromChain", functions.signer);
    bind(crypt32, "CryptEncodeObjectEx", functions.encode);
    bind(crypt32, "CryptHashCertificate2", functions.hash);
    return functions.verify != nullptr && functions.providerData != nullptr && functions.signer != nullptr &&
           functions.encode != nullptr && functions.hash != nullptr;
}

std::wstring hexadecimal(LONG status) {
    wchar_t text[16] = {};
    std::swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(status));
    return text;
}

// SHA-256 of the DER subject public key info of `certificate`; false when it
// cannot be made.
bool publicKeyHash(const TrustFunctions& trust, const CERT_CONTEXT& certificate, PublisherKey& hash) {
    CERT_PUBLIC_KEY_INFO& key = certificate.pCertInfo->SubjectPublicKeyInfo;
    DWORD size = 0;
    if (!trust.encode(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, &key, 0, nullptr, nullptr, &size)) return false;
    std::vector<BYTE> encoded(size);
    if (!trust.encode(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, &key, 0, nullptr, encoded.data(), &size)) return false;
    DWORD hashSize = static_cast<DWORD>(hash.size());
    return trust.hash(BCRYPT_SHA256_ALGORITHM, 0, nullptr, encoded.data(), size, hash.data(), &hashSize) &&
           hashSize == hash.size();
}

// Revocation policy. Every certificate of the signer's chain but the root
// (which nothing above it can revoke) is checked against revocation data the
// machine holds already: nothing is fetched over the network while the helper
// starts. A certificate known to be revoked refuses the library. Where the
// machine holds no data for a certificate (an offline machine that never
// fetched its issuer's list, or a certificate that names none), its
// revocation is unknown and the signature is judged without it.
constexpr DWORD cachedRevocationOfChain = WTD_CACHE_ONLY_URL_RETRIEVAL | WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT;

bool revocationUnknown(LONG status) {
    return status == CRYPT_E_REVOCATION_OFFLINE || status == CRYPT_E_NO_REVOCATION_CHECK ||
           status == CERT_E_REVOCATION_FAILURE;
}

// Verifies the Authenticode signature of the open file `file` (named `path`)
// and, when it holds, hashes its signer's public key into `signerKey`.
// Returns WinVerifyTrust's answer (ERROR_SUCCESS: valid and trusted).
LONG verifiedSignerKey(const TrustFunctions& trust, const std::wstring& path, HANDLE file, bool checkRevocation,
                       PublisherKey& signerKey) {
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = path.c_str();
    fileInfo.hFile = file;
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = checkRevocation ? WTD_REVOKE_WHOLECHAIN : WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = checkRevocation ? cachedRevocationOfChain : WTD_CACHE_ONLY_URL_RETRIEVAL;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    LONG status = trust.verify(nullptr, &action, &data);
    if (status == ERROR_SUCCESS) {
        const CRYPT_PROVIDER_DATA* provider = trust.providerData(data.hWVTStateData);
        const CRYPT_PROVIDER_SGNR* first =
            provider ? trust.signer(const_cast<CRYPT_PROVIDER_DATA*>(provider), 0, FALSE, 0) : nullptr;
        const bool hashed = first != nullptr && first->csCertChain != 0 && first->pasCertChain[0].pCert != nullptr &&
                            publicKeyHash(trust, *first->pasCertChain[0].pCert, signerKey);
        if (!hashed) status = TRUST_E_NOSIGNATURE;
    }
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    trust.verify(nullptr, &action, &data);
    return status;
}

LONG verifiedSignerKey(const TrustFunctions& trust, const std::wstring& path, HANDLE file, PublisherKey& signerKey) {
    const LONG status = verifiedSignerKey(trust, path, file, true, signerKey);
    return revocationUnknown(status) ? verifiedSignerKey(trust, path, file, false, signerKey) : status;
}

// This program's folder with its final backslash; empty when it cannot be
// read. A module's path is at most 32767 units long, whatever its form.
std::wstring ownFolder() {
    std::wstring path(32767, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    const size_t folderEnd = path.find_last_of(L'\\');
    return folderEnd == std::wstring::npos ? std::wstring() : path.substr(0, folderEnd + 1);
}

// The path the system resolved for the open file: every junction and link on
// the way already followed. Empty when it cannot be read.
std::wstring finalPath(HANDLE file) {
    std::wstring path(32767, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    path.resize(length < path.size() ? length : 0);
    return path;
}

// Whether the file `module` was mapped from is the open file `file`: the same
// volume and file index.
bool isSameFile(HMODULE module, HANDLE file) {
    std::wstring path(32767, L'\0');
    path.resize(GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size())));
    // Asks for its attributes only, which the other handle's sharing allows.
    const UniqueHandle loaded = adoptHandle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION verified{};
    BY_HANDLE_FILE_INFORMATION mapped{};
    return loaded && GetFileInformationByHandle(file, &verified) && GetFileInformationByHandle(loaded.get(), &mapped) &&
           verified.dwVolumeSerialNumber == mapped.dwVolumeSerialNumber &&
           verified.nFileIndexHigh == mapped.nFileIndexHigh && verified.nFileIndexLow == mapped.nFileIndexLow;
}

}  // namespace

bool helperCarriesSignature() noexcept {
    const auto* image = reinterpret_cast<const BYTE*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& certificates = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY];
    return certificates.VirtualAddress != 0 || certificates.Size != 0;
}

HMODULE loadLibraryOfAcceptedPublisher(const wchar_t* libraryName, std::wstring& refusal) {
    const std::span<const PublisherKey> accepted = acceptedPublisherKeys();
    if (accepted.empty()) {
        refusal = L"this build of the helper accepts no publisher";
        return nullptr;
    }
    const std::wstring folder = ownFolder();
    if (folder.empty()) {
        refusal = L"the helper's own path cannot be read";
        return nullptr;
    }
    TrustFunctions trust;
    if (!bindTrustFunctions(trust)) {
        refusal = L"wintrust.dll or crypt32.dll cannot be loaded (error " + std::to_wstring(GetLastError()) + L")";
        return nullptr;
    }
    const std::wstring library = folder + libraryName;
    // Others may read it too, but neither write, rename nor delete it while
    // this handle is open: the file loaded is the file verified.
    const UniqueHandle file = adoptHandle(CreateFileW(library.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        refusal = L"it cannot be opened (error " + std::to_wstring(GetLastError()) + L")";
        return nullptr;
    }
    PublisherKey signerKey{};
    const LONG status = verifiedSignerKey(trust, library, file.get(), signerKey);
    if (status != ERROR_SUCCESS) {
        refusal = L"its signature does not verify (" + hexadecimal(status) + L")";
        return nullptr;
    }
    if (std::find(accepted.begin(), accepted.end(), signerKey) == accepted.end()) {
        refusal = L"it is not signed by a publisher this helper accepts";
        return nullptr;
    }
    const std::wstring verifiedPath = finalPath(file.get());
    if (verifiedPath.empty()) {
        refusal = L"its final path cannot be read (error " + std::to_wstring(GetLastError()) + L")";
        return nullptr;
    }
    // Its own dependencies from the system folder only.
    const HMODULE module = LoadLibraryExW(verifiedPath.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) {
        refusal = L"LoadLibraryEx failed with " + std::to_wstring(GetLastError());
        return nullptr;
    }
    if (!isSameFile(module, file.get())) {
        refusal = L"the module loaded is not the file verified";
        return nullptr;
    }
    return module;
}

}  // namespace hookhelper

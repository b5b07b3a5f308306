#include "module/RealMediaSignature.h"

#include "module/RegistryKey.h"

namespace {

// {57428EC6-C2B2-44A2-AA9C-28F0B6A5C48E}
constexpr GUID kRealMediaStreamSubtype = {
    0x57428EC6, 0xC2B2, 0x44A2, {0xAA, 0x9C, 0x28, 0xF0, 0xB6, 0xA5, 0xC4, 0x8E}};

std::wstring SignatureKey(REFGUID majorType) {
    return L"Media Type\\" + RegistryGuidText(majorType) + L"\\" +
           RegistryGuidText(kRealMediaStreamSubtype);
}

}  // namespace

void RegisterRealMediaSignature() {
    CRegistryKey key;
    if (key.Create(SignatureKey(MEDIATYPE_Stream)) == ERROR_SUCCESS) {
        // Offset 0, 4 bytes, no mask: ".RMF", or ".ra" 0xFD. A file that matches any numbered
        // pattern gets this subtype, so RealAudio files reach the input pin as RealMedia ones do.
        key.SetString(L"0", L"0,4,,2E524D46");
        key.SetString(L"1", L"0,4,,2E7261FD");
        key.SetString(L"Source Filter", RegistryGuidText(CLSID_AsyncReader));
    }
    DeleteKeyTree(SignatureKey(GUID_NULL));
    for (const wchar_t* extension : {L".RM", L".RMVB", L".RAM"}) {
        DeleteKeyTree(std::wstring(L"Media Type\\Extensions\\") + extension);
    }
}

void UnregisterRealMediaSignature() {
    DeleteKeyTree(SignatureKey(MEDIATYPE_Stream));
}

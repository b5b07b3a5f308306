// Registry helpers of registration: an HKEY_CLASSES_ROOT key open for writing for the length of a
// scope, and class identifiers in the braced upper-case form that key names use.
#pragma once
#include "platform/System.h"

#include <string>

std::wstring RegistryGuidText(REFGUID guid);

// ERROR_SUCCESS as S_OK, any other registry status as its HRESULT.
HRESULT FromRegistryStatus(LSTATUS status);

class CRegistryKey {
public:
    CRegistryKey() = default;
    ~CRegistryKey();
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    // Creates (or opens) the key below HKEY_CLASSES_ROOT.
    LSTATUS Create(const std::wstring& path);
    // A REG_SZ value; a null or empty name sets the default value.
    LSTATUS SetString(LPCWSTR name, const std::wstring& value);

private:
    HKEY m_Key = nullptr;
};

// Deletes the key below HKEY_CLASSES_ROOT with all its sub-keys; a missing key is no error.
LSTATUS DeleteKeyTree(const std::wstring& path);

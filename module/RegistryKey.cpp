/*
 * Wraps the registry calls that registration needs, with paths taken below HKEY_CLASSES_ROOT and
 * statuses returned for the caller to check.
 */
#include "module/RegistryKey.h"

std::wstring RegistryGuidText(REFGUID guid) {
    WCHAR text[40] = {};
    // The braced form takes 38 characters and a terminator, 39 in all, so 40 is enough.
    StringFromGUID2(guid, text, 40);
    return text;
}

HRESULT FromRegistryStatus(LSTATUS status) {
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<unsigned long>(status));
}

CRegistryKey::~CRegistryKey() {
    if (m_Key != nullptr) {
        RegCloseKey(m_Key);
    }
}

LSTATUS CRegistryKey::Create(const std::wstring& path) {
    if (m_Key != nullptr) {
        RegCloseKey(m_Key);
        // Cleared so that a failed open below cannot leave a closed handle for the destructor to
        // close again.
        m_Key = nullptr;
    }
    return RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_WRITE, nullptr, &m_Key, nullptr);
}

// Needs a successful Create first. "Both" is stored as (4 + 1) * sizeof(WCHAR) bytes, which is 10
// with two-byte characters.
LSTATUS CRegistryKey::SetString(LPCWSTR name, const std::wstring& value) {
    // REG_SZ data is the string with its terminator, in the registry's own character width.
    return RegSetValueExW(m_Key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
}

LSTATUS DeleteKeyTree(const std::wstring& path) {
    const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

// The native COM runtime calls of a registering module: initialisation, creation of the system
// filter mappers, and class identifiers to and from their braced text.
#include "platform/native/FilterMapperObjects.h"
#include "platform/native/NativeSystem.h"

#include <atomic>
#include <cwchar>

namespace {

// Creates the two filter mapper objects by class identifier, converts GUIDs to and from text, and
// keeps an error code per thread. CoCreateInstance consults the availability flags, which
// SetFilterMappersAvailable can switch at run time, then takes an object from a factory and asks
// it for the requested interface. CLSIDFromString parses through ReadHex and HexValue and accepts
// the form StringFromGUID2 prints. CoInitialize does no work, so creation does not depend on it.
std::atomic<bool> g_Mapper2Available{true};
std::atomic<bool> g_MapperAvailable{true};
// Each thread has its own copy, so a failure on one thread cannot overwrite the code another is
// about to read.
thread_local DWORD t_LastError = 0;

int HexValue(WCHAR c) {
    if (c >= L'0' && c <= L'9') {
        return c - L'0';
    }
    if (c >= L'a' && c <= L'f') {
        return c - L'a' + 10;
    }
    if (c >= L'A' && c <= L'F') {
        return c - L'A' + 10;
    }
    return -1;
}

// Reads `digits` hex digits at text[pos]; false on any other character.
bool ReadHex(LPCOLESTR text, size_t pos, int digits, uint32_t* out) {
    uint32_t value = 0;
    for (int i = 0; i < digits; ++i) {
        const int digit = HexValue(text[pos + i]);
        if (digit < 0) {
            return false;
        }
        // Each digit moves the earlier ones up four bits: "1A" gives 1, then 1 * 16 + 10 = 26.
        // Eight digits fill the 32 bits exactly.
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    *out = value;
    return true;
}

}  // namespace

DWORD GetLastError() {
    return t_LastError;
}

void SetLastError(DWORD dwErrCode) {
    t_LastError = dwErrCode;
}

HRESULT CoInitialize(LPVOID) {
    return S_OK;
}

void CoUninitialize() {}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD, REFIID riid, LPVOID* ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    IUnknown* object = nullptr;
    if (rclsid == CLSID_FilterMapper2 && g_Mapper2Available) {
        object = native_system::NewFilterMapper2();
    } else if (rclsid == CLSID_FilterMapper && g_MapperAvailable) {
        object = native_system::NewFilterMapper();
    } else {
        return REGDB_E_CLASSNOTREG;
    }
    if (object == nullptr) {
        return E_OUTOFMEMORY;
    }
    if (pUnkOuter != nullptr) {
        object->Release();
        return CLASS_E_NOAGGREGATION;
    }
    // The object arrives with one reference. A successful QueryInterface adds the caller's, so
    // Release takes the count from 2 to 1; if the interface is refused, Release takes it to 0 and
    // the object is deleted.
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
    // 32 digits, 4 hyphens and 2 braces make 38 characters, plus the terminator.
    constexpr int kLength = 39;
    if (lpsz == nullptr || cchMax < kLength) {
        return 0;
    }
    std::swprintf(lpsz, kLength, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", rguid.Data1,
                  rguid.Data2, rguid.Data3, rguid.Data4[0], rguid.Data4[1], rguid.Data4[2],
                  rguid.Data4[3], rguid.Data4[4], rguid.Data4[5], rguid.Data4[6], rguid.Data4[7]);
    return kLength;
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
    if (pclsid == nullptr) {
        return E_INVALIDARG;
    }
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (lpsz == nullptr || std::wcslen(lpsz) != 38 || lpsz[0] != L'{' || lpsz[9] != L'-' ||
        lpsz[14] != L'-' || lpsz[19] != L'-' || lpsz[24] != L'-' || lpsz[37] != L'}') {
        return CO_E_CLASSSTRING;
    }
    // Filled locally so that *pclsid stays untouched when a later digit is bad.
    CLSID result{};
    uint32_t part = 0;
    if (!ReadHex(lpsz, 1, 8, &result.Data1) || !ReadHex(lpsz, 10, 4, &part)) {
        return CO_E_CLASSSTRING;
    }
    result.Data2 = static_cast<uint16_t>(part);
    if (!ReadHex(lpsz, 15, 4, &part)) {
        return CO_E_CLASSSTRING;
    }
    result.Data3 = static_cast<uint16_t>(part);
    // Two digits per byte; the step from 22 to 25 skips the hyphen at 24.
    static constexpr size_t kBytePositions[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(lpsz, kBytePositions[i], 2, &part)) {
            return CO_E_CLASSSTRING;
        }
        result.Data4[i] = static_cast<uint8_t>(part);
    }
    *pclsid = result;
    return S_OK;
}

namespace native_system {

void SetFilterMappersAvailable(bool mapper2, bool mapper) {
    g_Mapper2Available = mapper2;
    g_MapperAvailable = mapper;
}

}  // namespace native_system

// The native filter mappers. Their entries live in the native registry, in a layout of our own:
//   IFilterMapper2: CLSID\{category}\Instance\{filter}
//   IFilterMapper:  Filter\{filter}
// each with "FriendlyName", "CLSID" and "Merit", and Pins\<pin name> holding "Rendered", "Output",
// "Zero", "Many", "ConnectsToFilter", "ConnectsToPin" and Types\<nnnn> with "Major" and "Minor".
// Enumeration is not provided: nothing native queries the mapper.
#include "platform/native/FilterMapperObjects.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace {

// Records filters, their pins and their media types as registry subtrees, and deletes those
// subtrees again. Both mapper classes only work out a filter's root path and pass it to the same
// free functions, which write through ScopedKey and turn the first failing status into an HRESULT.
// FilterMapper2 takes a whole registration in one call, while FilterMapper spreads it over several
// calls that must start with RegisterFilter, because WriteFilter clears the subtree. The objects
// hold nothing but a reference count, so separate instances see the same entries.
std::wstring GuidText(REFGUID guid) {
    WCHAR text[39];
    StringFromGUID2(guid, text, 39);
    return text;
}

HRESULT FromStatus(LSTATUS status) {
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<unsigned long>(status));
}

// An open key, closed at the end of its scope.
class ScopedKey {
public:
    ScopedKey() = default;
    ~ScopedKey() {
        if (m_Key != nullptr) {
            RegCloseKey(m_Key);
        }
    }
    ScopedKey(const ScopedKey&) = delete;
    ScopedKey& operator=(const ScopedKey&) = delete;

    // Missing parent keys are created along the way, so a deep path needs one call. Call it once
    // per object: a second call would overwrite m_Key and the first handle would never be closed.
    LSTATUS Create(const std::wstring& path) {
        return RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                               &m_Key, nullptr);
    }
    LSTATUS SetString(LPCWSTR name, const std::wstring& value) {
        // The size is in bytes and includes the terminator, as REG_SZ data expects: "abc" is
        // stored as four characters.
        return RegSetValueExW(m_Key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
    }
    LSTATUS SetDword(LPCWSTR name, DWORD value) {
        return RegSetValueExW(m_Key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                              sizeof(value));
    }

private:
    HKEY m_Key = nullptr;
};

HRESULT WriteFilter(const std::wstring& path, REFCLSID clsid, LPCWSTR name, DWORD merit) {
    // Clears an earlier registration first, or pins and types the filter no longer has would
    // survive beside the new ones. The result is not checked, so a first registration, with
    // nothing to delete, goes on.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
    ScopedKey key;
    LSTATUS status = key.Create(path);
    // Each later step runs only while status is still a success, so the first failure is the one
    // returned. Values already written stay; removing them is left to the caller.
    if (status == ERROR_SUCCESS) {
        status = key.SetString(L"FriendlyName", name != nullptr ? name : L"");
    }
    if (status == ERROR_SUCCESS) {
        status = key.SetString(L"CLSID", GuidText(clsid));
    }
    if (status == ERROR_SUCCESS) {
        status = key.SetDword(L"Merit", merit);
    }
    return FromStatus(status);
}

HRESULT WritePin(const std::wstring& filterPath, LPCWSTR name, BOOL rendered, BOOL output,
                 BOOL zero, BOOL many, REFCLSID connectsToFilter, LPCWSTR connectsToPin) {
    // Checked before the path is built, since appending a null pointer to a wstring is undefined.
    if (name == nullptr) {
        return E_POINTER;
    }
    ScopedKey key;
    // Registering a pin name again opens the same key and overwrites its values rather than adding
    // a second pin.
    LSTATUS status = key.Create(filterPath + L"\\Pins\\" + name);
    const std::pair<LPCWSTR, BOOL> flags[] = {
        {L"Rendered", rendered}, {L"Output", output}, {L"Zero", zero}, {L"Many", many}};
    for (const auto& [flagName, flag] : flags) {
        if (status == ERROR_SUCCESS) {
            status = key.SetDword(flagName, flag ? 1 : 0);
        }
    }
    if (status == ERROR_SUCCESS) {
        status = key.SetString(L"ConnectsToFilter", GuidText(connectsToFilter));
    }
    // Without a pin name the value is left out altogether, whereas ConnectsToFilter is written
    // even for GUID_NULL.
    if (status == ERROR_SUCCESS && connectsToPin != nullptr) {
        status = key.SetString(L"ConnectsToPin", connectsToPin);
    }
    return FromStatus(status);
}

HRESULT WritePinType(const std::wstring& filterPath, LPCWSTR pinName, UINT index, REFCLSID major,
                     REFCLSID minor) {
    if (pinName == nullptr) {
        return E_POINTER;
    }
    WCHAR number[16];
    // Zero padding makes text order match numeric order up to 9999: index 7 becomes "0007". The
    // buffer also holds the ten digits of the largest UINT.
    std::swprintf(number, 16, L"%04u", index);
    ScopedKey key;
    LSTATUS status = key.Create(filterPath + L"\\Pins\\" + pinName + L"\\Types\\" + number);
    if (status == ERROR_SUCCESS) {
        status = key.SetString(L"Major", GuidText(major));
    }
    if (status == ERROR_SUCCESS) {
        status = key.SetString(L"Minor", GuidText(minor));
    }
    return FromStatus(status);
}

// The next free index under Pins\<pin>\Types.
UINT CountPinTypes(const std::wstring& filterPath, LPCWSTR pinName) {
    HKEY key = nullptr;
    const std::wstring path = filterPath + L"\\Pins\\" + pinName + L"\\Types";
    // A pin without types has no Types key yet, so its first type gets index 0.
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return 0;
    }
    UINT count = 0;
    WCHAR name[64];
    DWORD size = 64;
    // The count doubles as the enumeration index, and the loop ends at the first index that has no
    // subkey. With 0000 to 0002 present it returns 3, which is free because types are numbered
    // without gaps.
    while (RegEnumKeyExW(key, count, name, &size, nullptr, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS) {
        ++count;
        // The call replaces size with the length of the name it returned, so the full capacity
        // must be restored before the next one.
        size = 64;
    }
    RegCloseKey(key);
    return count;
}

// Unlike the clearing step in WriteFilter, a failed deletion is reported to the caller here.
HRESULT DeleteFilter(const std::wstring& path) {
    return FromStatus(RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str()));
}

// Reference counting shared by both mappers; not counted as module objects (they are the
// system's).
template <class Interface, const IID& Iid>
class MapperObject : public Interface {
public:
    // Virtual because Release deletes through this base class while the object is a derived
    // mapper.
    virtual ~MapperObject() = default;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        if (riid == IID_IUnknown || riid == Iid) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_Ref; }
    STDMETHODIMP_(ULONG) Release() override {
        // The result is kept in a local because m_Ref no longer exists after the delete. The
        // atomic decrement lets just one thread see 0.
        const ULONG count = --m_Ref;
        if (count == 0) {
            delete this;
        }
        return count;
    }

private:
    // Starts at 1: the creator owns the first reference and must release it.
    std::atomic<ULONG> m_Ref{1};
};

class FilterMapper2 final : public MapperObject<IFilterMapper2, IID_IFilterMapper2> {
public:
    STDMETHODIMP CreateCategory(REFCLSID, DWORD, LPCWSTR) override { return E_NOTIMPL; }

    STDMETHODIMP UnregisterFilter(const CLSID* category, LPCOLESTR instance,
                                  REFCLSID filter) override {
        return DeleteFilter(InstancePath(category, instance, filter));
    }

    STDMETHODIMP RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker** ppMoniker,
                                const CLSID* category, LPCOLESTR instance,
                                const REGFILTER2* prf2) override {
        if (prf2 == nullptr) {
            return E_POINTER;
        }
        if (ppMoniker != nullptr || prf2->dwVersion != 1) {
            return E_NOTIMPL;  // no monikers here, and only version-1 pin records
        }
        const std::wstring path = InstancePath(category, instance, filter);
        HRESULT hr = WriteFilter(path, filter, name, prf2->dwMerit);
        // A failure in any pin or type ends both loops. With cPins at 0, rgPins is not read and
        // may be null.
        for (ULONG i = 0; SUCCEEDED(hr) && i < prf2->cPins; ++i) {
            const REGFILTERPINS& pin = prf2->rgPins[i];
            hr = WritePin(path, pin.strName, pin.bRendered, pin.bOutput, pin.bZero, pin.bMany,
                          pin.clsConnectsToFilter != nullptr ? *pin.clsConnectsToFilter : GUID_NULL,
                          pin.strConnectsToPin);
            // The index restarts at 0 for each pin and needs no counting, because WriteFilter has
            // just emptied the subtree.
            for (UINT t = 0; SUCCEEDED(hr) && t < pin.nMediaTypes; ++t) {
                const REGPINTYPES& type = pin.lpMediaType[t];
                hr = WritePinType(path, pin.strName, t, Or(type.clsMajorType),
                                  Or(type.clsMinorType));
            }
        }
        // Removes the partial entry, so a filter is registered completely or not at all. An
        // earlier registration is not restored, as WriteFilter already deleted it. The cleanup
        // result is ignored to keep the original error in hr.
        if (FAILED(hr)) {
            DeleteFilter(path);
        }
        return hr;
    }

    STDMETHODIMP EnumMatchingFilters(IEnumMoniker**, DWORD, BOOL, DWORD, BOOL, DWORD, const GUID*,
                                     const REGPINMEDIUM*, const CLSID*, BOOL, BOOL, DWORD,
                                     const GUID*, const REGPINMEDIUM*, const CLSID*) override {
        return E_NOTIMPL;
    }

private:
    // Media type records hold pointers; a null one is stored as the text of GUID_NULL.
    static const GUID& Or(const GUID* guid) { return guid != nullptr ? *guid : GUID_NULL; }

    // Unregistering finds the entry only when given the same category and instance as registering.
    // A null category selects the legacy category, and a null instance uses the filter's own GUID
    // text as the key name.
    static std::wstring InstancePath(const CLSID* category, LPCOLESTR instance, REFCLSID filter) {
        return L"CLSID\\" +
               GuidText(category != nullptr ? *category : CLSID_LegacyAmFilterCategory) +
               L"\\Instance\\" + (instance != nullptr ? std::wstring(instance) : GuidText(filter));
    }
};

class FilterMapper final : public MapperObject<IFilterMapper, IID_IFilterMapper> {
public:
    STDMETHODIMP RegisterFilter(CLSID clsid, LPCWSTR name, DWORD merit) override {
        return WriteFilter(FilterPath(clsid), clsid, name, merit);
    }
    STDMETHODIMP RegisterFilterInstance(CLSID, LPCWSTR, CLSID*) override { return E_NOTIMPL; }
    STDMETHODIMP RegisterPin(CLSID filter, LPCWSTR name, BOOL rendered, BOOL output, BOOL zero,
                             BOOL many, CLSID connectsToFilter, LPCWSTR connectsToPin) override {
        return WritePin(FilterPath(filter), name, rendered, output, zero, many, connectsToFilter,
                        connectsToPin);
    }
    STDMETHODIMP RegisterPinType(CLSID filter, LPCWSTR pinName, CLSID major, CLSID minor) override {
        const std::wstring path = FilterPath(filter);
        // Must come before CountPinTypes, which builds a path from the name without checking it.
        if (pinName == nullptr) {
            return E_POINTER;
        }
        // Types are numbered in call order. Registering the same pair twice adds a second subkey,
        // as no duplicate check is made.
        return WritePinType(path, pinName, CountPinTypes(path, pinName), major, minor);
    }
    STDMETHODIMP UnregisterFilter(CLSID filter) override {
        return DeleteFilter(FilterPath(filter));
    }
    STDMETHODIMP UnregisterFilterInstance(CLSID) override { return E_NOTIMPL; }
    STDMETHODIMP UnregisterPin(CLSID, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP EnumMatchingFilters(IEnumRegFilters**, DWORD, BOOL, CLSID, CLSID, BOOL, BOOL,
                                     CLSID, CLSID) override {
        return E_NOTIMPL;
    }

private:
    static std::wstring FilterPath(REFCLSID filter) { return L"Filter\\" + GuidText(filter); }
};

}  // namespace

namespace native_system {

// With nothrow, a failed allocation gives null, which CoCreateInstance reports as E_OUTOFMEMORY.
IUnknown* NewFilterMapper2() {
    return new (std::nothrow) FilterMapper2;
}

IUnknown* NewFilterMapper() {
    return new (std::nothrow) FilterMapper;
}

}  // namespace native_system

/*
 * Writes or removes a class table's COM server keys and its filter mapper entries.
 * RegisterModuleServers finds the module path, initialises COM and runs Register or Unregister;
 * both go through RegisterFilterSetup, which uses IFilterMapper2 or falls back to IFilterMapper.
 * Registering writes the server keys before it turns to the mapper and stops at the first failure,
 * leaving what is already written in place. Unregistering takes the opposite order, mapper first,
 * and carries on past failures.
 */
#include "module/ServerRegistration.h"

#include "module/ModuleSupport.h"
#include "module/RegistryKey.h"

namespace {

// What a mapper answers for an entry it does not have.
bool IsNotFound(HRESULT hr) {
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
           hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

// Makes unregistering repeatable: an entry already gone counts as removed, while other failures
// pass through.
HRESULT NotFoundIsSuccess(HRESULT hr) {
    return IsNotFound(hr) ? S_OK : hr;
}

std::wstring ClassKey(REFCLSID clsid) {
    return L"CLSID\\" + RegistryGuidText(clsid);
}

// The status acts as a gate: each step runs only if those before it succeeded, so the first error
// is the one converted and returned.
HRESULT RegisterComServer(const CFactoryTemplate& entry, const std::wstring& modulePath) {
    const std::wstring key = ClassKey(*entry.m_ClsID);
    CRegistryKey classKey;
    LSTATUS status = classKey.Create(key);
    if (status == ERROR_SUCCESS) {
        status = classKey.SetString(nullptr, entry.m_Name != nullptr ? entry.m_Name : L"");
    }
    CRegistryKey serverKey;
    if (status == ERROR_SUCCESS) {
        status = serverKey.Create(key + L"\\InprocServer32");
    }
    if (status == ERROR_SUCCESS) {
        status = serverKey.SetString(nullptr, modulePath);
    }
    if (status == ERROR_SUCCESS) {
        status = serverKey.SetString(L"ThreadingModel", L"Both");
    }
    return FromRegistryStatus(status);
}

HRESULT WithMapper2(IFilterMapper2* mapper, const AMOVIESETUP_FILTER& setup, BOOL bRegister) {
    // A stale entry of the same class goes first; its absence is the usual case.
    HRESULT hr = mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *setup.clsID);
    if (!bRegister) {
        return NotFoundIsSuccess(hr);
    }
    REGFILTER2 filter{};
    // Version 1 selects the cPins and rgPins members of the structure, so a single RegisterFilter
    // call covers the filter and its pins.
    filter.dwVersion = 1;
    filter.dwMerit = setup.dwMerit;
    filter.cPins = setup.nPins;
    filter.rgPins = setup.lpPin;
    return mapper->RegisterFilter(*setup.clsID, setup.strName, nullptr,
                                  &CLSID_LegacyAmFilterCategory, nullptr, &filter);
}

// IFilterMapper takes pins and types one call at a time, after the filter itself is registered.
// Two pins with three types each make 2 RegisterPin and 6 RegisterPinType calls. Null identifier
// pointers in the setup record are sent as GUID_NULL, since they cannot be dereferenced.
HRESULT RegisterPins(IFilterMapper* mapper, const AMOVIESETUP_FILTER& setup) {
    for (UINT i = 0; i < setup.nPins; ++i) {
        const AMOVIESETUP_PIN& pin = setup.lpPin[i];
        HRESULT hr = mapper->RegisterPin(
            *setup.clsID, pin.strName, pin.bRendered, pin.bOutput, pin.bZero, pin.bMany,
            pin.clsConnectsToFilter != nullptr ? *pin.clsConnectsToFilter : GUID_NULL,
            pin.strConnectsToPin);
        for (UINT t = 0; SUCCEEDED(hr) && t < pin.nMediaTypes; ++t) {
            const AMOVIESETUP_MEDIATYPE& type = pin.lpMediaType[t];
            hr = mapper->RegisterPinType(
                *setup.clsID, pin.strName,
                type.clsMajorType != nullptr ? *type.clsMajorType : GUID_NULL,
                type.clsMinorType != nullptr ? *type.clsMinorType : GUID_NULL);
        }
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

HRESULT WithMapper(IFilterMapper* mapper, const AMOVIESETUP_FILTER& setup, BOOL bRegister) {
    HRESULT hr = mapper->UnregisterFilter(*setup.clsID);
    if (!bRegister) {
        return NotFoundIsSuccess(hr);
    }
    hr = mapper->RegisterFilter(*setup.clsID, setup.strName, setup.dwMerit);
    if (SUCCEEDED(hr)) {
        hr = RegisterPins(mapper, setup);
    }
    if (FAILED(hr)) {
        mapper->UnregisterFilter(*setup.clsID);  // no half-registered filter
    }
    return hr;
}

}  // namespace

// The calling thread must have COM initialised, since both mappers come from CoCreateInstance.
HRESULT RegisterFilterSetup(const AMOVIESETUP_FILTER& setup, BOOL bRegister) {
    IFilterMapper2* mapper2 = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFilterMapper2, reinterpret_cast<void**>(&mapper2));
    // Once IFilterMapper2 has been created its result is final: a failed registration through it
    // does not lead to a try with the older mapper.
    if (SUCCEEDED(hr)) {
        hr = WithMapper2(mapper2, setup, bRegister);
        mapper2->Release();
        return hr;
    }
    IFilterMapper* mapper = nullptr;
    hr = CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                          reinterpret_cast<void**>(&mapper));
    if (FAILED(hr)) {
        return hr;
    }
    hr = WithMapper(mapper, setup, bRegister);
    mapper->Release();
    return hr;
}

namespace {

HRESULT Register(std::span<const CFactoryTemplate> templates, const std::wstring& modulePath) {
    for (const auto& entry : templates) {
        const HRESULT hr = RegisterComServer(entry, modulePath);
        if (FAILED(hr)) {
            return hr;
        }
    }
    for (const auto& entry : templates) {
        if (entry.m_pAMovieSetup_Filter != nullptr) {
            const HRESULT hr = RegisterFilterSetup(*entry.m_pAMovieSetup_Filter, TRUE);
            if (FAILED(hr)) {
                return hr;
            }
        }
    }
    return S_OK;
}

// Removes as much as it can and reports the first failure.
HRESULT Unregister(std::span<const CFactoryTemplate> templates) {
    HRESULT result = S_OK;
    for (const auto& entry : templates) {
        if (entry.m_pAMovieSetup_Filter != nullptr) {
            const HRESULT hr = RegisterFilterSetup(*entry.m_pAMovieSetup_Filter, FALSE);
            // Keeps the first failure only: if the mapper fails and a key deletion fails later,
            // the mapper's code is returned.
            if (FAILED(hr) && SUCCEEDED(result)) {
                result = hr;
            }
        }
    }
    for (const auto& entry : templates) {
        const HRESULT hr = FromRegistryStatus(DeleteKeyTree(ClassKey(*entry.m_ClsID)));
        if (FAILED(hr) && SUCCEEDED(result)) {
            result = hr;
        }
    }
    return result;
}

}  // namespace

HRESULT RegisterModuleServers(std::span<const CFactoryTemplate> templates, HMODULE hModule,
                              BOOL bRegister) {
    // Only registering stores the path, so an unknown path stops it before the registry or COM is
    // touched, and does not hinder unregistering.
    std::wstring modulePath;
    if (bRegister) {
        modulePath = ModuleFileNameW(hModule);
        if (modulePath.empty()) {
            return E_FAIL;
        }
    }
    const HRESULT init = CoInitialize(nullptr);
    const HRESULT hr = bRegister ? Register(templates, modulePath) : Unregister(templates);
    // S_FALSE, COM already initialised on this thread, also counts as success and needs its
    // matching CoUninitialize. A failure such as RPC_E_CHANGED_MODE must not be balanced; the work
    // above has still run, on the COM mode the thread already had.
    if (SUCCEEDED(init)) {
        CoUninitialize();
    }
    return hr;
}

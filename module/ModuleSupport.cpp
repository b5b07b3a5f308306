/*
 * Serves a class table to COM and to the loader: hands out class factories, answers the unload
 * question and runs the entries' initialisation functions. The module handle, recorded at attach
 * before those functions run, is the one piece of state kept here; the table is passed in by the
 * caller. Both character widths of the module path come from one template.
 */
#include "module/ModuleSupport.h"

#include "module/ClassFactory.h"

#include <atomic>
#include <new>

namespace {

std::atomic<HINSTANCE> g_hInst{nullptr};

// The path lengths the loader is asked for, from the usual limit to the longest path Windows has.
constexpr DWORD kFirstPathSize = MAX_PATH;
constexpr DWORD kLongestPathSize = 32768;

template <class Char, class GetName>
std::basic_string<Char> GrowingModulePath(GetName getName) {
    // A path of 300 characters fills the first buffer of 260, so the call is repeated with 520,
    // returns 300, and the string is cut to that.
    for (DWORD size = kFirstPathSize; size <= kLongestPathSize; size *= 2) {
        std::basic_string<Char> path(size, Char{});
        const DWORD length = getName(path.data(), size);
        if (length == 0) {
            return {};
        }
        if (length < size) {  // a cut name fills the whole buffer
            path.resize(length);
            return path;
        }
    }
    return {};
}

}  // namespace

HRESULT ModuleGetClassObject(std::span<const CFactoryTemplate> templates, REFCLSID rclsid,
                             REFIID riid, void** ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    // Tested before the table is searched, so an unsupported interface gives E_NOINTERFACE even
    // for an unknown class.
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) {
        return E_NOINTERFACE;
    }
    for (const auto& entry : templates) {
        if (!entry.IsClassID(rclsid)) {
            continue;
        }
        auto* factory = new (std::nothrow) CClassFactory(&entry);
        if (factory == nullptr) {
            return E_OUTOFMEMORY;
        }
        // This reference holds the factory through the query. Once it is released, a successful
        // query's reference is left for the caller; after a failed query none is.
        factory->NonDelegatingAddRef();
        const HRESULT hr = factory->NonDelegatingQueryInterface(riid, ppv);
        factory->NonDelegatingRelease();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ModuleCanUnloadNow() {
    return CClassFactory::LockCount() == 0 && CUnknown::ObjectsActive() == 0 ? S_OK : S_FALSE;
}

void ModuleProcessAttach(HINSTANCE hInstance, std::span<const CFactoryTemplate> templates) {
    g_hInst = hInstance;
    for (const auto& entry : templates) {
        if (entry.m_lpfnInit != nullptr) {
            // The identifier is read before the call, so a function that repoints m_ClsID still
            // receives the earlier one.
            entry.m_lpfnInit(TRUE, entry.m_ClsID);
        }
    }
}

void ModuleProcessDetach(std::span<const CFactoryTemplate> templates) {
    for (const auto& entry : templates) {
        if (entry.m_lpfnInit != nullptr) {
            entry.m_lpfnInit(FALSE, entry.m_ClsID);
        }
    }
}

HINSTANCE ModuleInstance() {
    return g_hInst;
}

std::string ModuleFileNameA(HMODULE hModule) {
    return GrowingModulePath<char>(
        [hModule](char* buffer, DWORD size) { return GetModuleFileNameA(hModule, buffer, size); });
}

std::wstring ModuleFileNameW(HMODULE hModule) {
    return GrowingModulePath<WCHAR>(
        [hModule](WCHAR* buffer, DWORD size) { return GetModuleFileNameW(hModule, buffer, size); });
}

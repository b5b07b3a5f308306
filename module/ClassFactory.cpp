/*
 * Creates COM objects through the creation function of one class table entry and hands back the
 * interface asked for. The lock count is static, so locks taken through different factories add up
 * in one number.
 */
#include "module/ClassFactory.h"

std::atomic<LONG> CClassFactory::s_cLocks{0};

CClassFactory::CClassFactory(const CFactoryTemplate* pTemplate)
    : CUnknown("Class factory", nullptr), m_pTemplate(pTemplate) {}

STDMETHODIMP CClassFactory::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv != nullptr && IsEqualIID(riid, IID_IClassFactory)) {
        return GetInterface(static_cast<IClassFactory*>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CClassFactory::CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (pUnkOuter != nullptr && !IsEqualIID(riid, IID_IUnknown)) {
        return E_NOINTERFACE;
    }
    HRESULT hr = S_OK;
    CUnknown* object = m_pTemplate->CreateInstance(pUnkOuter, &hr);
    if (object == nullptr) {
        // Null with a success code still has to fail, or the caller would see success without an
        // object.
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        delete object;
        return hr;
    }
    // The reference around the query destroys an object that lacks the interface.
    object->NonDelegatingAddRef();
    // The non-delegating calls reach the object itself; under aggregation the ordinary ones would
    // go to the outer object.
    hr = object->NonDelegatingQueryInterface(riid, ppv);
    object->NonDelegatingRelease();
    return hr;
}

STDMETHODIMP CClassFactory::LockServer(BOOL fLock) {
    if (fLock) {
        ++s_cLocks;
    } else {
        --s_cLocks;
    }
    return S_OK;
}

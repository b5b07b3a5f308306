// CUnknown: reference counting, the IUnknown query and the module's count of live objects.
#include "platform/ComBase.h"

namespace {

std::atomic<LONG> g_objectsActive{0};

}  // namespace

CUnknown::CUnknown(const char* name, LPUNKNOWN pUnk, HRESULT* /*phr*/)
    : m_pName(name), m_pUnknown(pUnk ? pUnk : &m_ownUnknown) {
    g_objectsActive.fetch_add(1);
}

CUnknown::~CUnknown() {
    g_objectsActive.fetch_sub(1);
}

LONG CUnknown::ObjectsActive() {
    return g_objectsActive.load();
}

HRESULT STDMETHODCALLTYPE CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IUnknown)) {
        return GetInterface(NonDelegatingUnknown(), ppv);
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingAddRef() {
    return static_cast<ULONG>(m_cRef.fetch_add(1) + 1);
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingRelease() {
    LONG count = m_cRef.fetch_sub(1) - 1;
    if (count == 0) {
        // A destructor that takes and drops a reference of its own (through an aggregate, say)
        // must not start a second deletion.
        m_cRef.store(1);
        delete this;
        return 0;
    }
    return static_cast<ULONG>(count);
}

HRESULT GetInterface(LPUNKNOWN pUnk, void** ppv) {
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = pUnk;
    if (!pUnk) {
        return E_NOINTERFACE;
    }
    pUnk->AddRef();
    return S_OK;
}

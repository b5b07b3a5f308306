// The class factory the module hands out for a class table entry.
#pragma once
#include "module/FactoryTemplate.h"

#include <atomic>

// A COM object of the module (counted by CUnknown::ObjectsActive). The template is not owned and
// must outlive the factory (a class table entry does).
class CClassFactory : public IClassFactory, public CUnknown {
public:
    explicit CClassFactory(const CFactoryTemplate* pTemplate);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // Aggregation is taken only when IUnknown is asked for (E_NOINTERFACE otherwise). An object
    // whose creation reports a failure is destroyed and the failure returned.
    STDMETHODIMP CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** ppv) override;
    STDMETHODIMP LockServer(BOOL fLock) override;

    // Server locks taken through LockServer over all factories of the module.
    static LONG LockCount() { return s_cLocks; }

private:
    const CFactoryTemplate* m_pTemplate;
    static std::atomic<LONG> s_cLocks;
};

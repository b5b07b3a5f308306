// COM object support of our own: the non-delegating IUnknown that aggregation needs, the base
// every COM object of the filter derives from, and a module-wide count of live objects for
// DllCanUnloadNow.
#pragma once
#include "platform/platform.h"

#include <atomic>

// The inner IUnknown of an aggregatable object. Its slots come first in every object's table.
struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};

// Base of every COM object. The reference count starts at 0; the creator takes the first
// reference through QueryInterface. When the count returns to 0 the object deletes itself.
// With an outer (aggregating) object, the public IUnknown of the derived class delegates to it.
class CUnknown : public INonDelegatingUnknown {
public:
    // name: debug object name, not owned, must outlive the object (a literal).
    // pUnk: the outer object, or null for none (then the object is its own owner).
    CUnknown(const char* name, LPUNKNOWN pUnk, HRESULT* phr = nullptr);
    virtual ~CUnknown();
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    // The object that answers the public IUnknown: the outer object, or this object's own
    // non-delegating unknown (which NonDelegatingQueryInterface(IID_IUnknown) also returns).
    LPUNKNOWN GetOwner() const { return m_pUnknown; }
    // The non-delegating unknown as an IUnknown: what an aggregating outer object holds.
    LPUNKNOWN NonDelegatingUnknown() { return &m_ownUnknown; }
    const char* Name() const { return m_pName; }

    // Number of CUnknown objects alive in the module (DllCanUnloadNow).
    static LONG ObjectsActive();

protected:
    std::atomic<LONG> m_cRef{0};

private:
    // The object's own public IUnknown when nothing aggregates it: a real IUnknown whose three
    // slots call the non-delegating ones, so callers never need to reinterpret one table as
    // the other.
    class OwnUnknown final : public IUnknown {
    public:
        explicit OwnUnknown(CUnknown* object) : m_object(object) {}
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
            return m_object->NonDelegatingQueryInterface(riid, ppv);
        }
        STDMETHODIMP_(ULONG) AddRef() override { return m_object->NonDelegatingAddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return m_object->NonDelegatingRelease(); }

    private:
        CUnknown* m_object;
    };

    const char* m_pName;
    OwnUnknown m_ownUnknown{this};
    LPUNKNOWN m_pUnknown;
};

// Stores the interface pointer in *ppv with a reference added. E_POINTER for a null ppv.
HRESULT GetInterface(LPUNKNOWN pUnk, void** ppv);

// Public IUnknown of a class that derives from CUnknown and one or more interfaces: forwards to
// the owner so aggregation works.
#define DECLARE_IUNKNOWN                                            \
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { \
        return GetOwner()->QueryInterface(riid, ppv);               \
    }                                                               \
    STDMETHODIMP_(ULONG) AddRef() override {                        \
        return GetOwner()->AddRef();                                \
    }                                                               \
    STDMETHODIMP_(ULONG) Release() override {                       \
        return GetOwner()->Release();                               \
    }

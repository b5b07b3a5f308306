/*
 * Answers IReferenceClock from std::chrono::steady_clock, with an atomic reference count that
 * destroys the object at zero. The time depends on no per-object state, so separate instances
 * agree with each other and with Now().
 */
#include "host/graph/SteadyClock.h"

#include "platform/ReferenceTime.h"

#include <chrono>

ComRef<SteadyClock> SteadyClock::Create() {
    // Adopt fits a count that already starts at 1; one more reference here would keep the object
    // alive for good.
    return ComRef<SteadyClock>::Adopt(new SteadyClock());
}

REFERENCE_TIME SteadyClock::Now() {
    // The cast drops the remainder: 1,250 ns becomes 12 units of 100 ns.
    return std::chrono::duration_cast<ReferenceDuration>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

STDMETHODIMP SteadyClock::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) {
        return E_POINTER;
    }
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IReferenceClock)) {
        *ppv = static_cast<IReferenceClock*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) SteadyClock::AddRef() {
    return ++References;
}

STDMETHODIMP_(ULONG) SteadyClock::Release() {
    // The result is kept in a local because References no longer exists after the delete.
    const ULONG count = --References;
    if (count == 0) {
        delete this;
    }
    return count;
}

STDMETHODIMP SteadyClock::GetTime(REFERENCE_TIME* pTime) {
    if (!pTime) {
        return E_POINTER;
    }
    *pTime = Now();
    return S_OK;
}

STDMETHODIMP SteadyClock::AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*) {
    return E_NOTIMPL;
}

STDMETHODIMP SteadyClock::AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) {
    return E_NOTIMPL;
}

STDMETHODIMP SteadyClock::Unadvise(DWORD_PTR) {
    return E_NOTIMPL;
}

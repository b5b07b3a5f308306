// A reference clock over the machine's monotonic clock, for graphs that play in real time: what a
// graph manager's default clock is to its renderers. GetTime counts 100-ns units from an
// arbitrary origin and never goes back. Nothing here needs advise notifications (the sinks wait
// on their own timed waits), so AdviseTime, AdvisePeriodic and Unadvise answer E_NOTIMPL.
// Lifetime: a COM object whose count starts at 1, the creator's reference.
#pragma once

#include "platform/platform.h"
#include "host/ComRef.h"

#include <atomic>

class SteadyClock : public IReferenceClock {
public:
    static ComRef<SteadyClock> Create();
    SteadyClock(const SteadyClock&) = delete;
    SteadyClock& operator=(const SteadyClock&) = delete;

    // What GetTime answers: std::chrono::steady_clock's time in 100-ns units.
    static REFERENCE_TIME Now();

    // IUnknown: IUnknown and IReferenceClock.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IReferenceClock
    STDMETHODIMP GetTime(REFERENCE_TIME* pTime) override;
    STDMETHODIMP AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                            DWORD_PTR* pdwAdviseCookie) override;
    STDMETHODIMP AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                                HSEMAPHORE hSemaphore, DWORD_PTR* pdwAdviseCookie) override;
    STDMETHODIMP Unadvise(DWORD_PTR dwAdviseCookie) override;

private:
    SteadyClock() = default;
    virtual ~SteadyClock() = default;

    std::atomic<ULONG> References{1};
};

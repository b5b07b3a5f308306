// The filter base: IBaseFilter (with IMediaFilter and IPersist) and IAMovieSetup, state
// bookkeeping, and the propagation of Stop, Pause and Run to the pins.
#pragma once
#include "platform/ComBase.h"
#include "platform/Setup.h"
#include "platform/Sync.h"

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
public:
    // pLock: the filter's lock, not owned, must outlive the filter; also the lock of its pins.
    CBaseFilter(const char* pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid,
                HRESULT* phr = nullptr);
    ~CBaseFilter() override;
    DECLARE_IUNKNOWN
    // IBaseFilter, IMediaFilter, IPersist, IAMovieSetup, IUnknown; else E_NOINTERFACE.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // The filter's own virtual operations, in this order.
    virtual HRESULT StreamTime(REFERENCE_TIME& rtStream);  // clock time minus run start
    virtual LONG GetPinVersion();                          // changes when the pin set changes
    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int n) = 0;  // not AddRef'd; null when out of range
    virtual const AMOVIESETUP_FILTER* GetSetupData() { return nullptr; }

    // IPersist
    STDMETHODIMP GetClassID(CLSID* pClsID) override;
    // IMediaFilter, each under the filter's lock. Stop deactivates (Inactive) every connected
    // pin; Pause from stopped activates (Active) every connected pin; Run pauses first when
    // stopped, then calls Run on every connected pin. Every pin is called even after one fails;
    // the first failure is returned. A Pause that fails deactivates the pins again and leaves
    // the filter stopped.
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;
    STDMETHODIMP GetState(DWORD dwMSecs, FILTER_STATE* State) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** pClock) override;
    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins** ppEnum) override;
    STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* pInfo) override;
    // Also takes the graph's IMediaEventSink, if it has one, for NotifyEvent (no reference kept:
    // the graph owns the filter). A null graph (leaving it) drops both.
    STDMETHODIMP JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* pVendorInfo) override;
    // IAMovieSetup: S_FALSE (nothing done) when GetSetupData gives no record; registration is
    // the module's business, so a filter with a record gets E_NOTIMPL.
    STDMETHODIMP Register() override;
    STDMETHODIMP Unregister() override;

    BOOL IsStopped() const { return m_State == State_Stopped; }
    BOOL IsActive() const { return m_State != State_Stopped; }
    FILTER_STATE State() const { return m_State; }
    IFilterGraph* GetFilterGraph() const { return m_pGraph; }
    // Called by pins when the pin set changes, so enumerators see they are out of date.
    void IncrementPinVersion() { ++m_PinVersion; }
    // Posts an event to the graph the filter has joined: the sink's result, or E_NOTIMPL outside
    // a graph with an event sink. Any thread; it does not take the filter's lock, so a worker
    // the filter's state changes wait for may call it.
    HRESULT NotifyEvent(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2);

protected:
    std::atomic<FILTER_STATE> m_State{State_Stopped};
    IReferenceClock* m_pClock = nullptr;  // one reference held
    REFERENCE_TIME m_tStart = 0;
    CLSID m_clsid;
    CCritSec* m_pLock;
    WCHAR m_achName[MAX_FILTER_NAME] = {};
    IFilterGraph* m_pGraph = nullptr;    // not AddRef'd: the graph owns the filter
    CCritSec m_SinkLock;                 // m_pSink: a graph leaving waits for an event posted
    IMediaEventSink* m_pSink = nullptr;  // not AddRef'd, like m_pGraph
    std::atomic<LONG> m_PinVersion{1};
};

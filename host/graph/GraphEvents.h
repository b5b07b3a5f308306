// The graph's face to the filters that join it: an IFilterGraph (whose graph-building methods
// the in-process graph does not offer through it: E_NOTIMPL) with the IMediaEventSink through
// which filters post events such as EC_LENGTH_CHANGED. Records every event in order. A COM
// object (Create hands out the first reference); thread safe, since filters post from their
// worker threads.
#pragma once

#include "platform/platform.h"
#include "host/ComRef.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

struct GraphEvent {
    LONG Code = 0;
    LONG_PTR Param1 = 0;
    LONG_PTR Param2 = 0;
    bool operator==(const GraphEvent&) const = default;
};

class GraphEvents : public IFilterGraph, public IMediaEventSink {
public:
    static ComRef<GraphEvents> Create();

    // IUnknown: IUnknown, IFilterGraph and IMediaEventSink.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // IFilterGraph: all E_NOTIMPL.
    STDMETHODIMP AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override;
    STDMETHODIMP RemoveFilter(IBaseFilter* pFilter) override;
    STDMETHODIMP EnumFilters(IEnumFilters** ppEnum) override;
    STDMETHODIMP FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) override;
    STDMETHODIMP ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP Reconnect(IPin* ppin) override;
    STDMETHODIMP Disconnect(IPin* ppin) override;
    STDMETHODIMP SetDefaultSyncSource() override;
    // IMediaEventSink: records the event; S_OK.
    STDMETHODIMP Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) override;

    std::vector<GraphEvent> Events() const;
    std::vector<GraphEvent> TakeEvents();  // the events so far, which are then forgotten
    // Waits until at least `count` events were posted since creation; false when the limit
    // expires first.
    bool WaitForEvents(size_t count, std::chrono::milliseconds timeout) const;

    GraphEvents(const GraphEvents&) = delete;
    GraphEvents& operator=(const GraphEvents&) = delete;

private:
    GraphEvents() = default;
    virtual ~GraphEvents() = default;

    std::atomic<ULONG> References{1};
    mutable std::mutex Lock;
    mutable std::condition_variable Posted;
    std::vector<GraphEvent> Recorded;
    size_t Total = 0;
};

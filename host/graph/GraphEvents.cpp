/*
 * Records the events that filters post through Notify, under one mutex, until TakeEvents moves
 * them out, and counts its own references. Notify also wakes the threads in WaitForEvents, which
 * go by a running total and not by the size of the record.
 */
#include "host/graph/GraphEvents.h"

#include <new>

ComRef<GraphEvents> GraphEvents::Create() {
    return ComRef<GraphEvents>::Adopt(new GraphEvents);
}

STDMETHODIMP GraphEvents::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    // Both bases derive from IUnknown, so IUnknown is answered through IFilterGraph: COM requires
    // the same pointer each time it is asked for.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IFilterGraph)) {
        *ppv = static_cast<IFilterGraph*>(this);
    } else if (IsEqualIID(riid, IID_IMediaEventSink)) {
        *ppv = static_cast<IMediaEventSink*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) GraphEvents::AddRef() {
    return ++References;
}

STDMETHODIMP_(ULONG) GraphEvents::Release() {
    // The count is copied to a local because the member is gone after `delete this`.
    const ULONG left = --References;
    if (left == 0) {
        delete this;
    }
    return left;
}

STDMETHODIMP GraphEvents::AddFilter(IBaseFilter*, LPCWSTR) {
    return E_NOTIMPL;
}
STDMETHODIMP GraphEvents::RemoveFilter(IBaseFilter*) {
    return E_NOTIMPL;
}
STDMETHODIMP GraphEvents::EnumFilters(IEnumFilters**) {
    return E_NOTIMPL;
}
STDMETHODIMP GraphEvents::FindFilterByName(LPCWSTR, IBaseFilter**) {
    return E_NOTIMPL;
}
STDMETHODIMP GraphEvents::ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) {
    return E_NOTIMPL;
}
STDMETHODIMP GraphEvents::Reconnect(IPin*) {
    return E_NOTIMPL;
}
STDMETHODIMP GraphEvents::Disconnect(IPin*) {
    return E_NOTIMPL;
}
STDMETHODIMP GraphEvents::SetDefaultSyncSource() {
    return E_NOTIMPL;
}

STDMETHODIMP GraphEvents::Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) {
    {
        std::lock_guard<std::mutex> lock(Lock);
        Recorded.push_back({EventCode, EventParam1, EventParam2});
        ++Total;
    }
    // Notifying after the lock is released spares a woken thread from blocking on it at once.
    Posted.notify_all();
    return S_OK;
}

std::vector<GraphEvent> GraphEvents::Events() const {
    std::lock_guard<std::mutex> lock(Lock);
    return Recorded;
}

std::vector<GraphEvent> GraphEvents::TakeEvents() {
    std::lock_guard<std::mutex> lock(Lock);
    std::vector<GraphEvent> taken;
    taken.swap(Recorded);
    return taken;
}

bool GraphEvents::WaitForEvents(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(Lock);
    // TakeEvents does not lower Total: after three events were posted and taken, a count of 3
    // returns at once and 4 waits for one more.
    return Posted.wait_for(lock, timeout, [&] { return Total >= count; });
}

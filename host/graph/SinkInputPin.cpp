/*
 * Adapts the pin interfaces to the filter: stream calls and samples are passed straight to the
 * sink, whose answer to a sample becomes the pin's. The pin's own state is two counted allocator
 * pointers, the one it offers and the one upstream chose, guarded by AllocatorLock. Upstream may
 * ask for the first and notifies the pin of its choice; breaking the connection drops the choice
 * but keeps the offered allocator for the next one.
 */
#include "host/graph/SinkInputPin.h"

#include "host/graph/SinkFilter.h"

#include <utility>

SinkInputPin::SinkInputPin(SinkFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name)
    : CBasePin("SinkInputPin", filter, lock, phr, name, PINDIR_INPUT), Sink(filter) {}

SinkInputPin::~SinkInputPin() {
    // Still set if the pin goes away without a BreakConnect after the last notification.
    if (Notified) {
        Notified->Release();
    }
    if (OwnAllocator) {
        OwnAllocator->Release();
    }
}

STDMETHODIMP SinkInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) {
        return E_POINTER;
    }
    if (riid == IID_IMemInputPin) {
        // The cast selects the IMemInputPin base, whose address differs from that of the pin's
        // other interfaces.
        return GetInterface(static_cast<IMemInputPin*>(this), ppv);
    }
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT SinkInputPin::CheckMediaType(const CMediaType* pmt) {
    if (!pmt) {
        return E_POINTER;
    }
    const auto& accept = Sink->Config().Accept;
    if (accept && !(*accept == *pmt)) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

HRESULT SinkInputPin::CompleteConnect(IPin* pReceivePin) {
    const HRESULT hr = CBasePin::CompleteConnect(pReceivePin);
    if (SUCCEEDED(hr)) {
        // Recorded after the base class has succeeded, so a connection it refuses leaves no
        // Connect event.
        Sink->OnConnected(m_mt);
    }
    return hr;
}

HRESULT SinkInputPin::BreakConnect() {
    IMemAllocator* released = nullptr;
    {
        CAutoLock lock(&AllocatorLock);
        // Detached under the lock but released outside it, since a last Release can run the
        // allocator's destructor.
        released = std::exchange(Notified, nullptr);
    }
    if (released) {
        released->Release();
    }
    return CBasePin::BreakConnect();
}

STDMETHODIMP SinkInputPin::EndOfStream() {
    Sink->OnEndOfStream();
    return S_OK;
}

STDMETHODIMP SinkInputPin::BeginFlush() {
    Sink->OnBeginFlush();
    return S_OK;
}

STDMETHODIMP SinkInputPin::EndFlush() {
    Sink->OnEndFlush();
    return S_OK;
}

STDMETHODIMP SinkInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
    CBasePin::NewSegment(tStart, tStop, dRate);
    Sink->OnSegment(tStart, tStop, dRate);
    return S_OK;
}

STDMETHODIMP SinkInputPin::GetAllocator(IMemAllocator** ppAllocator) {
    if (!ppAllocator) {
        return E_POINTER;
    }
    *ppAllocator = nullptr;
    CAutoLock lock(&AllocatorLock);
    if (!OwnAllocator) {
        HRESULT hr = S_OK;
        auto* allocator = new CMemAllocator("SinkAllocator", nullptr, &hr);
        // The new object starts without references; this one becomes the pin's own, and on failure
        // the Release below deletes the object.
        allocator->AddRef();
        if (FAILED(hr)) {
            allocator->Release();
            return hr;
        }
        allocator->SetMaxBufferSize(Sink->Config().MaxBufferSize);
        OwnAllocator = allocator;
    }
    // A second reference, which the caller must release.
    OwnAllocator->AddRef();
    *ppAllocator = OwnAllocator;
    return S_OK;
}

STDMETHODIMP SinkInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL /*bReadOnly*/) {
    if (!pAllocator) {
        return E_POINTER;
    }
    // Taken before the old reference is dropped, so being notified of the same allocator again
    // cannot destroy it in between.
    pAllocator->AddRef();
    IMemAllocator* released = nullptr;
    {
        CAutoLock lock(&AllocatorLock);
        released = std::exchange(Notified, pAllocator);
    }
    if (released) {
        released->Release();
    }
    return S_OK;
}

STDMETHODIMP SinkInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* /*pProps*/) {
    return E_NOTIMPL;
}

STDMETHODIMP SinkInputPin::Receive(IMediaSample* pSample) {
    if (!pSample) {
        return E_POINTER;
    }
    return Sink->OnReceive(pSample);
}

// Stops at the first answer other than S_OK and returns it. If the second of three samples gets
// S_FALSE, the count is 1 and the third is not delivered. With nSamples at 0 the answer is S_OK.
STDMETHODIMP SinkInputPin::ReceiveMultiple(IMediaSample** pSamples, LONG nSamples,
                                           LONG* nSamplesProcessed) {
    if (!pSamples || !nSamplesProcessed) {
        return E_POINTER;
    }
    *nSamplesProcessed = 0;
    HRESULT hr = S_OK;
    for (LONG i = 0; i < nSamples && hr == S_OK; ++i) {
        hr = Receive(pSamples[i]);
        if (hr == S_OK) {
            ++*nSamplesProcessed;
        }
    }
    return hr;
}

STDMETHODIMP SinkInputPin::ReceiveCanBlock() {
    return S_OK;
}

IMemAllocator* SinkInputPin::NotifiedAllocator() const {
    CAutoLock lock(&AllocatorLock);
    if (Notified) {
        // Counted under the lock, so a BreakConnect on another thread cannot release the allocator
        // before the caller has its reference.
        Notified->AddRef();
    }
    return Notified;
}

bool SinkInputPin::UsesOwnAllocator() const {
    CAutoLock lock(&AllocatorLock);
    // Converted to the interface type so that both sides point to the same base. With nothing
    // notified the answer is false, even if the pin's allocator exists.
    return Notified && Notified == static_cast<IMemAllocator*>(OwnAllocator);
}

// CBaseOutputPin: allocator negotiation with the connected IMemInputPin and delivery to it.
#include "platform/BasePin.h"

#include "platform/MemAllocator.h"

// Both interface pointers start null. CheckConnect fills m_pInputPin and CompleteConnect fills
// m_pAllocator, in that order, because the allocator is negotiated through the input pin.
CBaseOutputPin::CBaseOutputPin(const char* pObjectName, CBaseFilter* pFilter, CCritSec* pLock,
                               HRESULT* phr, LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() {
    if (m_pAllocator) {
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    if (m_pInputPin) {
        m_pInputPin->Release();
        m_pInputPin = nullptr;
    }
}

// Besides checking the peer, this acquires its IMemInputPin. The reference is held from here on,
// even if a later step of the attempt fails; BreakConnect gives it back.
HRESULT CBaseOutputPin::CheckConnect(IPin* pPin) {
    HRESULT hr = CBasePin::CheckConnect(pPin);
    if (FAILED(hr)) {
        return hr;
    }
    IMemInputPin* input = nullptr;
    hr = pPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input));
    if (FAILED(hr) || !input) {
        // This code is not a type refusal, so Connect reports it in preference to
        // VFW_E_NO_ACCEPTABLE_TYPES.
        return E_NOINTERFACE;
    }
    // Replaces a reference left from an earlier check that no BreakConnect followed; without this
    // it would leak.
    if (m_pInputPin) {
        m_pInputPin->Release();
    }
    m_pInputPin = input;
    return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect() {
    if (m_pAllocator) {
        // The peer may hold its own reference to the allocator, so releasing ours need not end its
        // use. Decommit does, and it makes a thread waiting in GetBuffer return with a failure.
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    if (m_pInputPin) {
        m_pInputPin->Release();
        m_pInputPin = nullptr;
    }
    return CBasePin::BreakConnect();
}

HRESULT CBaseOutputPin::CompleteConnect(IPin* /*pReceivePin*/) {
    if (!m_pInputPin) {
        return E_UNEXPECTED;
    }
    // DecideAllocator overwrites its output with null without releasing it, so an old allocator
    // has to go first.
    if (m_pAllocator) {
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    return DecideAllocator(m_pInputPin, &m_pAllocator);
}

// A failure here makes CBaseFilter::Pause deactivate the pins and stay stopped.
HRESULT CBaseOutputPin::Active() {
    if (!m_pAllocator) {
        return VFW_E_NO_ALLOCATOR;
    }
    return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
    if (!m_pAllocator) {
        return VFW_E_NO_ALLOCATOR;
    }
    return m_pAllocator->Decommit();
}

// Tries up to two allocators and returns S_OK with the first that DecideBufferSize can size and
// the peer accepts. On failure *ppAlloc is null and the result is the code from the last step
// tried for our own allocator, not the peer's.
HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) {
    if (!pPin || !ppAlloc) {
        return E_POINTER;
    }
    *ppAlloc = nullptr;
    ALLOCATOR_PROPERTIES wanted = {};
    if (FAILED(pPin->GetAllocatorRequirements(&wanted))) {
        // A failed call may have filled part of the record, so it is reset.
        wanted = {};
    }
    // An allocator refuses alignment 0; a peer without requirements means "any".
    if (wanted.cbAlign == 0) {
        wanted.cbAlign = 1;
    }
    // Each candidate is sized from the peer's requirements afresh and offered to the peer.
    auto settle = [&](IMemAllocator* allocator) {
        if (!allocator) {
            return E_NOINTERFACE;
        }
        // A copy, because DecideBufferSize may change it. If the peer asks for 4 buffers and the
        // first round raises that to 8, the second round still starts from 4.
        ALLOCATOR_PROPERTIES props = wanted;
        HRESULT hr = DecideBufferSize(allocator, &props);
        // FALSE tells the peer that the samples are not read-only.
        return SUCCEEDED(hr) ? pPin->NotifyAllocator(allocator, FALSE) : hr;
    };
    auto drop = [ppAlloc] {
        if (*ppAlloc) {
            (*ppAlloc)->Release();
            *ppAlloc = nullptr;
        }
    };
    // The peer's allocator first, then our own.
    HRESULT hr = pPin->GetAllocator(ppAlloc);
    // A peer that reports success but gives no allocator is caught by settle, which returns
    // E_NOINTERFACE and so leads to our own allocator.
    if (SUCCEEDED(hr) && SUCCEEDED(hr = settle(*ppAlloc))) {
        return S_OK;
    }
    // Must come before InitAllocator, which sets *ppAlloc to null without releasing it.
    drop();
    hr = InitAllocator(ppAlloc);
    if (SUCCEEDED(hr) && SUCCEEDED(hr = settle(*ppAlloc))) {
        return S_OK;
    }
    drop();
    return hr;
}

// Without AM_GBF_NOWAIT the allocator may block until a buffer is free. The caller owns the
// returned sample and must release it.
HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime,
                                          REFERENCE_TIME* pEndTime, DWORD dwFlags) {
    if (!ppSample) {
        return E_POINTER;
    }
    *ppSample = nullptr;
    if (!m_pAllocator) {
        return E_NOINTERFACE;
    }
    return m_pAllocator->GetBuffer(ppSample, pStartTime, pEndTime, dwFlags);
}

// Releases nothing: the caller keeps its reference to the sample and gives it up itself.
HRESULT CBaseOutputPin::Deliver(IMediaSample* pSample) {
    if (!m_pInputPin) {
        return VFW_E_NOT_CONNECTED;
    }
    return m_pInputPin->Receive(pSample);
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** ppAlloc) {
    if (!ppAlloc) {
        return E_POINTER;
    }
    *ppAlloc = nullptr;
    HRESULT hr = S_OK;
    auto* allocator = new (std::nothrow) CMemAllocator("CMemAllocator", nullptr, &hr);
    if (!allocator) {
        return E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        delete allocator;
        return hr;
    }
    // The query gives the caller its reference to the new allocator, the one DecideAllocator drops
    // if the peer refuses it.
    return allocator->NonDelegatingQueryInterface(IID_IMemAllocator,
                                                  reinterpret_cast<void**>(ppAlloc));
}

// Stream control goes through the peer's IPin, while samples go through its IMemInputPin; both
// belong to the same connected pin.
HRESULT CBaseOutputPin::DeliverEndOfStream() {
    IPin* peer = m_Connected;
    return peer ? peer->EndOfStream() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
    IPin* peer = m_Connected;
    return peer ? peer->BeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
    IPin* peer = m_Connected;
    return peer ? peer->EndFlush() : VFW_E_NOT_CONNECTED;
}

// Only forwards the values. The segment members of this pin change only through its own
// NewSegment.
HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                                          double dRate) {
    IPin* peer = m_Connected;
    return peer ? peer->NewSegment(tStart, tStop, dRate) : VFW_E_NOT_CONNECTED;
}

// NewSegment is not refused like the three calls here: the CBasePin version still stores its
// values.
STDMETHODIMP CBaseOutputPin::EndOfStream() {
    return E_UNEXPECTED;
}

STDMETHODIMP CBaseOutputPin::BeginFlush() {
    return E_UNEXPECTED;
}

STDMETHODIMP CBaseOutputPin::EndFlush() {
    return E_UNEXPECTED;
}

// CBasePin: the IPin connection protocol and the pin's COM face.
#include "platform/BasePin.h"

#include "platform/Enumerators.h"

#include <new>

namespace {

// The refusals that say only "not this type": an attempt with another type may still work.
bool IsTypeRefusal(HRESULT hr) {
    // E_FAIL and E_INVALIDARG count as well, since a pin may answer CheckMediaType with either;
    // both end up reported as VFW_E_TYPE_NOT_ACCEPTED.
    return hr == E_FAIL || hr == E_INVALIDARG || hr == VFW_E_TYPE_NOT_ACCEPTED ||
           hr == VFW_E_NO_ACCEPTABLE_TYPES || hr == VFW_E_INVALIDMEDIATYPE;
}

// Covers 0xD800 to 0xDBFF, the first halves. U+1F600 is stored in UTF-16 as D83D DE00: D83D gives
// true, DE00 false.
bool IsHighSurrogate(WCHAR c) {
    return c >= 0xD800 && c < 0xDC00;
}

}  // namespace

// The null outer object makes the pin its own owner, so its public AddRef and Release reach the
// non-delegating versions below, which count on the filter. A null name is stored as an empty
// string.
CBasePin::CBasePin(const char* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                   LPCWSTR pName, PIN_DIRECTION dir)
    : CUnknown(pObjectName, nullptr, phr),
      m_pName(pName ? pName : L""),
      m_dir(dir),
      m_pLock(pLock),
      m_pFilter(pFilter) {}

CBasePin::~CBasePin() {
    // A graph disconnects pins before it lets their filter go; a filter destroyed while still
    // connected must not keep its peer alive.
    if (m_Connected) {
        // Only the reference is dropped. BreakConnect is not called, because an override in a
        // derived class can no longer be reached from this destructor.
        m_Connected->Release();
        m_Connected = nullptr;
    }
}

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IPin)) {
        return GetInterface(static_cast<IPin*>(this), ppv);
    }
    if (IsEqualIID(riid, IID_IQualityControl)) {
        return GetInterface(static_cast<IQualityControl*>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef() {
    // This is the filter's public AddRef, so with an aggregated filter the count goes on to the
    // outer object. The pin's own m_cRef is not touched.
    return m_pFilter->AddRef();
}

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease() {
    return m_pFilter->Release();
}

LONG CBasePin::GetMediaTypeVersion() {
    return m_TypeVersion.load();
}

HRESULT CBasePin::Active() {
    return S_OK;
}

HRESULT CBasePin::Inactive() {
    return S_OK;
}

HRESULT CBasePin::Run(REFERENCE_TIME /*tStart*/) {
    return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* pmt) {
    if (!pmt) {
        return E_POINTER;
    }
    return m_mt.Set(*pmt);
}

HRESULT CBasePin::CheckConnect(IPin* pPin) {
    if (!pPin) {
        return E_POINTER;
    }
    PIN_DIRECTION dir = PINDIR_INPUT;
    HRESULT hr = pPin->QueryDirection(&dir);
    if (FAILED(hr)) {
        return hr;
    }
    return dir == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::BreakConnect() {
    return S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin* /*pReceivePin*/) {
    return S_OK;
}

HRESULT CBasePin::GetMediaType(int /*iPosition*/, CMediaType* /*pMediaType*/) {
    return E_UNEXPECTED;
}

STDMETHODIMP CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
    if (!pReceivePin) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    if (m_Connected) {
        return VFW_E_ALREADY_CONNECTED;
    }
    if (!IsStopped()) {
        return VFW_E_NOT_STOPPED;
    }
    CMediaType wanted;
    // The caller's type is copied before any attempt; a copy that fails is reported as
    // E_OUTOFMEMORY whatever code Set gave.
    if (pmt && FAILED(wanted.Set(*pmt))) {
        return E_OUTOFMEMORY;
    }
    return AgreeMediaType(pReceivePin, pmt ? &wanted : nullptr);
}

HRESULT CBasePin::AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt) {
    // A complete type gets exactly one attempt and its error goes back unchanged; neither pin's
    // list is consulted.
    if (pmt && !pmt->IsPartiallySpecified()) {
        return AttemptConnection(pReceivePin, pmt);
    }
    HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
    IPin* sources[2] = {pReceivePin, static_cast<IPin*>(this)};
    for (IPin* source : sources) {
        IEnumMediaTypes* types = nullptr;
        if (FAILED(source->EnumMediaTypes(&types)) || !types) {
            // A pin that cannot list its types is passed over, so the other pin's list still gets
            // its turn.
            continue;
        }
        HRESULT hr = TryMediaTypes(pReceivePin, pmt, types);
        types->Release();
        if (SUCCEEDED(hr)) {
            return S_OK;
        }
        // A reason of substance (no reader, wrong direction) says more than "no type fitted".
        if (failure == VFW_E_NO_ACCEPTABLE_TYPES && !IsTypeRefusal(hr)) {
            // The first such reason is kept. If the receiver's list ends in E_NOINTERFACE and ours
            // in VFW_E_NO_ALLOCATOR, Connect returns E_NOINTERFACE.
            failure = hr;
        }
    }
    return failure;
}

HRESULT CBasePin::TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum) {
    HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (;;) {
        AM_MEDIA_TYPE* next = nullptr;
        ULONG fetched = 0;
        // Anything but one whole type ends the walk, an error from the enumerator included, and
        // the best reason so far is returned.
        if (pEnum->Next(1, &next, &fetched) != S_OK || fetched != 1 || !next) {
            if (next) {
                DeleteMediaType(next);
            }
            return failure;
        }
        CMediaType candidate;
        HRESULT hr = candidate.Set(*next);
        // Freed as soon as it is copied, so none of the exits below has to clean it up.
        DeleteMediaType(next);
        if (FAILED(hr)) {
            return hr;
        }
        // A type that does not fit is skipped without an attempt, so no hook runs for it. With a
        // null pmt every listed type is tried.
        if (pmt && !candidate.MatchesPartial(*pmt)) {
            continue;
        }
        hr = AttemptConnection(pReceivePin, &candidate);
        if (SUCCEEDED(hr)) {
            return S_OK;
        }
        if (failure == VFW_E_NO_ACCEPTABLE_TYPES && !IsTypeRefusal(hr)) {
            failure = hr;
        }
    }
}

// Each failing path goes through AbandonConnection, even before a peer is stored, because a
// CheckConnect override may already have acquired something. BreakConnect must therefore cope with
// a half-made connection and with repeated calls: three refused types mean three rounds of
// CheckConnect and BreakConnect.
HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType* pmt) {
    HRESULT hr = CheckConnect(pReceivePin);
    if (FAILED(hr)) {
        AbandonConnection();
        return hr;
    }
    hr = CheckMediaType(pmt);
    if (hr != S_OK) {
        AbandonConnection();
        // A success code other than S_OK is a refusal too: S_FALSE becomes
        // VFW_E_TYPE_NOT_ACCEPTED, while E_OUTOFMEMORY passes through.
        return FAILED(hr) && !IsTypeRefusal(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // The peer may look back at us (QueryPinInfo, ConnectedTo) while it accepts.
    m_Connected = pReceivePin;
    m_Connected->AddRef();
    hr = pReceivePin->ReceiveConnection(static_cast<IPin*>(this), pmt);
    if (FAILED(hr)) {
        AbandonConnection();
        return hr;
    }
    hr = SetMediaType(pmt);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(pReceivePin);
    }
    if (FAILED(hr)) {
        // The peer has already accepted by now, so it has to be told to undo its side before ours
        // is cleared.
        pReceivePin->Disconnect();
        AbandonConnection();
        return hr;
    }
    return S_OK;
}

void CBasePin::AbandonConnection() {
    // BreakConnect runs first, while m_Connected is still set, so an override can still reach the
    // peer. Its result is ignored: unlike in Disconnect, the connection is dropped regardless.
    BreakConnect();
    DisconnectInternal();
}

STDMETHODIMP CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
    if (!pConnector || !pmt) {
        return E_POINTER;
    }
    // A connecting CBasePin calls in here with its own lock held, so the connector's lock is taken
    // before ours.
    CAutoLock lock(m_pLock);
    if (m_Connected) {
        return VFW_E_ALREADY_CONNECTED;
    }
    if (!IsStopped()) {
        return VFW_E_NOT_STOPPED;
    }
    HRESULT hr = CheckConnect(pConnector);
    if (FAILED(hr)) {
        AbandonConnection();
        return hr;
    }
    CMediaType offered;
    hr = offered.Set(*pmt);
    if (SUCCEEDED(hr)) {
        hr = CheckMediaType(&offered);
        if (hr != S_OK) {
            hr = FAILED(hr) && !IsTypeRefusal(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
        }
    }
    if (FAILED(hr)) {
        AbandonConnection();
        return hr;
    }
    // Stored before the two hooks run, so that SetMediaType and CompleteConnect find the peer in
    // place.
    m_Connected = pConnector;
    m_Connected->AddRef();
    hr = SetMediaType(&offered);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(pConnector);
    }
    if (FAILED(hr)) {
        // Only this side is undone; the connector sees the failure code and abandons its own side.
        AbandonConnection();
        return hr;
    }
    return S_OK;
}

STDMETHODIMP CBasePin::Disconnect() {
    CAutoLock lock(m_pLock);
    if (!IsStopped()) {
        return VFW_E_NOT_STOPPED;
    }
    if (!m_Connected) {
        return S_FALSE;
    }
    // If BreakConnect fails, the pin stays connected with its type intact. On success only this
    // end is cleared; the peer needs a Disconnect call of its own.
    HRESULT hr = BreakConnect();
    if (FAILED(hr)) {
        return hr;
    }
    DisconnectInternal();
    return S_OK;
}

HRESULT CBasePin::DisconnectInternal() {
    if (!m_Connected) {
        return S_FALSE;
    }
    IPin* peer = m_Connected;
    // Cleared before the Release below, which may run the peer's code; anything that looks back at
    // this pin then finds it unconnected.
    m_Connected = nullptr;
    m_mt = CMediaType();
    peer->Release();
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectedTo(IPin** pPin) {
    if (!pPin) {
        return E_POINTER;
    }
    IPin* peer = m_Connected;
    *pPin = peer;
    if (!peer) {
        return VFW_E_NOT_CONNECTED;
    }
    peer->AddRef();
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
    if (!pmt) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    if (!m_Connected) {
        // The caller's record gets an empty type: it may hold garbage, so nothing is freed.
        CMediaType empty;
        *pmt = empty;
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(pmt, &m_mt);
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* pInfo) {
    if (!pInfo) {
        return E_POINTER;
    }
    pInfo->pFilter = m_pFilter;
    if (m_pFilter) {
        // This reference belongs to the caller, who must release pInfo->pFilter.
        m_pFilter->AddRef();
    }
    size_t n = 0;
    // Stops one short of the array to leave room for the terminator: with MAX_PIN_NAME at 128, a
    // name of 200 characters gives n = 127.
    for (; n + 1 < MAX_PIN_NAME && n < m_pName.size(); ++n) {
        pInfo->achName[n] = m_pName[n];
    }
    // A cut name does not end on the first half of a surrogate pair: no half character is shown.
    if (n < m_pName.size() && n > 0 && IsHighSurrogate(pInfo->achName[n - 1])) {
        // If the character at index 126 is a first half, n drops from 127 to 126 and the
        // terminator overwrites it.
        --n;
    }
    pInfo->achName[n] = 0;
    pInfo->dir = m_dir;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* pPinDir) {
    if (!pPinDir) {
        return E_POINTER;
    }
    *pPinDir = m_dir;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryId(LPWSTR* Id) {
    if (!Id) {
        return E_POINTER;
    }
    // Counts the terminator: "Out" takes four WCHARs. The caller frees the string with
    // CoTaskMemFree.
    size_t bytes = (m_pName.size() + 1) * sizeof(WCHAR);
    *Id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*Id) {
        return E_OUTOFMEMORY;
    }
    for (size_t i = 0; i < m_pName.size(); ++i) {
        (*Id)[i] = m_pName[i];
    }
    (*Id)[m_pName.size()] = 0;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
    if (!pmt) {
        return E_POINTER;
    }
    CMediaType proposed;
    if (FAILED(proposed.Set(*pmt))) {
        return E_OUTOFMEMORY;
    }
    // The answer is yes or no only: a failure code from CheckMediaType also comes back as S_FALSE.
    return CheckMediaType(&proposed) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
    if (!ppEnum) {
        return E_POINTER;
    }
    *ppEnum = new (std::nothrow) CEnumMediaTypes(this, nullptr);
    return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin** /*apPin*/, ULONG* /*nPin*/) {
    return E_NOTIMPL;
}

STDMETHODIMP CBasePin::EndOfStream() {
    return S_OK;
}

STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
    // The segment is only recorded; nothing is passed on to another pin from here.
    m_tStart = tStart;
    m_tStop = tStop;
    m_dRate = dRate;
    return S_OK;
}

STDMETHODIMP CBasePin::Notify(IBaseFilter* /*pSelf*/, Quality /*q*/) {
    return E_NOTIMPL;
}

STDMETHODIMP CBasePin::SetSink(IQualityControl* piqc) {
    CAutoLock lock(m_pLock);
    // Since no reference is held, the sink must outlive its use here or be replaced, for instance
    // with null, before it goes.
    m_pQSink = piqc;
    return S_OK;
}

// CEnumPins and CEnumMediaTypes.
#include "platform/Enumerators.h"

#include <new>

// Walks a filter's pins and a pin's media types by index for COM callers. Each enumerator
// remembers a position and the version its source had when the walk began, and CEnumPins the pin
// count as well. Next, Skip and Clone compare that snapshot with the source before touching the
// position, and only Reset takes a new one. A clone copies snapshot and position from its original
// instead of asking the source again, so both continue from the same place. CEnumMediaTypes has no
// count to stop at: its list ends where GetMediaType first returns something other than S_OK.
CEnumPins::CEnumPins(CBaseFilter* pFilter, const CEnumPins* pEnumPins)
    : m_pFilter(pFilter),
      m_Position(pEnumPins ? pEnumPins->m_Position : 0),
      m_Version(pEnumPins ? pEnumPins->m_Version : pFilter->GetPinVersion()),
      m_PinCount(pEnumPins ? pEnumPins->m_PinCount : pFilter->GetPinCount()) {
    // A clone takes its own reference too, so it can outlive the enumerator it was made from.
    m_pFilter->AddRef();
}

CEnumPins::~CEnumPins() {
    m_pFilter->Release();
}

STDMETHODIMP CEnumPins::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IEnumPins) || IsEqualIID(riid, IID_IUnknown)) {
        *ppv = static_cast<IEnumPins*>(this);
        // The pointer just stored counts as a new reference, which the caller must release.
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEnumPins::AddRef() {
    return static_cast<ULONG>(m_cRef.fetch_add(1) + 1);
}

STDMETHODIMP_(ULONG) CEnumPins::Release() {
    // fetch_sub returns the old value, hence the - 1. The result stays in a local because the
    // member is gone after delete this.
    LONG count = m_cRef.fetch_sub(1) - 1;
    if (count == 0) {
        delete this;
    }
    return static_cast<ULONG>(count);
}

bool CEnumPins::OutOfSync() {
    return m_pFilter->GetPinVersion() != m_Version || m_pFilter->GetPinCount() != m_PinCount;
}

STDMETHODIMP CEnumPins::Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) {
    if (pcFetched) {
        *pcFetched = 0;
    }
    if (!ppPins) {
        return E_POINTER;
    }
    // Without pcFetched the caller could not learn of a short batch, so only single-item requests
    // may omit it; there S_OK or S_FALSE says enough.
    if (!pcFetched && cPins != 1) {
        return E_INVALIDARG;
    }
    if (OutOfSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    ULONG fetched = 0;
    while (fetched < cPins && m_Position < m_PinCount) {
        CBasePin* pin = m_pFilter->GetPin(m_Position);
        // A null pin ends the batch early without advancing the position; the pins already stored
        // are still returned.
        if (!pin) {
            break;
        }
        ++m_Position;
        ppPins[fetched] = pin;
        // Each pin handed out carries a reference that the caller releases.
        pin->AddRef();
        ++fetched;
    }
    if (pcFetched) {
        *pcFetched = fetched;
    }
    // With 3 pins and the position at 2, a request for 2 stores one pin and returns S_FALSE. A
    // request for 0 pins returns S_OK.
    return fetched == cPins ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG cPins) {
    if (OutOfSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    // Next stops at m_PinCount and Skip clamps to it, so the difference is not negative. Comparing
    // with what is left, before adding, keeps a huge cPins from overflowing the position.
    ULONG left = static_cast<ULONG>(m_PinCount - m_Position);
    if (cPins > left) {
        // Skipping 5 with 2 left parks the position at the end, so the following Next returns
        // S_FALSE with no pins.
        m_Position = m_PinCount;
        return S_FALSE;
    }
    m_Position += static_cast<int>(cPins);
    return S_OK;
}

STDMETHODIMP CEnumPins::Reset() {
    // Both parts of the snapshot must be renewed together, or OutOfSync would go on reporting a
    // change.
    m_Version = m_pFilter->GetPinVersion();
    m_PinCount = m_pFilter->GetPinCount();
    m_Position = 0;
    return S_OK;
}

STDMETHODIMP CEnumPins::Clone(IEnumPins** ppEnum) {
    if (!ppEnum) {
        return E_POINTER;
    }
    *ppEnum = nullptr;
    if (OutOfSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    *ppEnum = new (std::nothrow) CEnumPins(m_pFilter, this);
    return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pPin, const CEnumMediaTypes* pEnumMediaTypes)
    : m_pPin(pPin),
      m_Position(pEnumMediaTypes ? pEnumMediaTypes->m_Position : 0),
      m_Version(pEnumMediaTypes ? pEnumMediaTypes->m_Version : pPin->GetMediaTypeVersion()) {
    m_pPin->AddRef();
}

CEnumMediaTypes::~CEnumMediaTypes() {
    m_pPin->Release();
}

STDMETHODIMP CEnumMediaTypes::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IEnumMediaTypes) || IsEqualIID(riid, IID_IUnknown)) {
        *ppv = static_cast<IEnumMediaTypes*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEnumMediaTypes::AddRef() {
    return static_cast<ULONG>(m_cRef.fetch_add(1) + 1);
}

STDMETHODIMP_(ULONG) CEnumMediaTypes::Release() {
    LONG count = m_cRef.fetch_sub(1) - 1;
    if (count == 0) {
        delete this;
    }
    return static_cast<ULONG>(count);
}

bool CEnumMediaTypes::OutOfSync() {
    // Only the version is compared, so a changed type list goes unnoticed here unless the pin's
    // version changes with it.
    return m_pPin->GetMediaTypeVersion() != m_Version;
}

STDMETHODIMP CEnumMediaTypes::Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes,
                                   ULONG* pcFetched) {
    if (pcFetched) {
        *pcFetched = 0;
    }
    if (!ppMediaTypes) {
        return E_POINTER;
    }
    if (!pcFetched && cMediaTypes != 1) {
        return E_INVALIDARG;
    }
    if (OutOfSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    ULONG fetched = 0;
    while (fetched < cMediaTypes) {
        CMediaType type;
        // Any result but S_OK counts as the end of the list, a failure included.
        if (m_pPin->GetMediaType(m_Position, &type) != S_OK) {
            break;
        }
        // The caller gets a separate deep copy, because the local type frees its own format block
        // at the end of each pass.
        AM_MEDIA_TYPE* copy = CreateMediaType(&type);
        if (!copy) {
            // Hand back nothing rather than a partial batch the caller could not tell apart.
            for (ULONG i = 0; i < fetched; ++i) {
                DeleteMediaType(ppMediaTypes[i]);
                ppMediaTypes[i] = nullptr;
            }
            // Steps back over the types just freed, so a retry gets the same ones: starting at 2
            // with two fetched, the position goes from 4 back to 2.
            m_Position -= static_cast<int>(fetched);
            return E_OUTOFMEMORY;
        }
        ppMediaTypes[fetched++] = copy;
        ++m_Position;
    }
    if (pcFetched) {
        *pcFetched = fetched;
    }
    return fetched == cMediaTypes ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumMediaTypes::Skip(ULONG cMediaTypes) {
    if (OutOfSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    // The pin tells only one position at a time whether it holds a type.
    for (ULONG i = 0; i < cMediaTypes; ++i) {
        CMediaType type;
        if (m_pPin->GetMediaType(m_Position, &type) != S_OK) {
            // The position keeps the steps already made and rests on the first index without a
            // type.
            return S_FALSE;
        }
        ++m_Position;
    }
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Reset() {
    m_Version = m_pPin->GetMediaTypeVersion();
    m_Position = 0;
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Clone(IEnumMediaTypes** ppEnum) {
    if (!ppEnum) {
        return E_POINTER;
    }
    *ppEnum = nullptr;
    if (OutOfSync()) {
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    *ppEnum = new (std::nothrow) CEnumMediaTypes(m_pPin, this);
    return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

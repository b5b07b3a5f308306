// CBaseFilter: the filter's COM face, its state machine and the pins' part in state changes.
#include "platform/BaseFilter.h"

#include "platform/BasePin.h"
#include "platform/Enumerators.h"

#include <cwchar>
#include <new>

namespace {

// Copies at most capacity - 1 characters and always ends target with a zero; a null source gives
// an empty string. With capacity 4, "abcdef" becomes "abc" plus the zero. capacity must be at
// least 1, since the zero is written even when nothing is copied.
void CopyName(WCHAR* target, size_t capacity, LPCWSTR source) {
    size_t n = 0;
    if (source) {
        for (; n + 1 < capacity && source[n] != 0; ++n) {
            target[n] = source[n];
        }
    }
    target[n] = 0;
}

// The first failure of a series of calls, each of which is made regardless.
void KeepFirstFailure(HRESULT* result, HRESULT hr) {
    // Only real failures are kept, so S_FALSE from a pin does not count. The series S_OK, E_FAIL,
    // E_OUTOFMEMORY leaves E_FAIL.
    if (FAILED(hr) && SUCCEEDED(*result)) {
        *result = hr;
    }
}

}  // namespace

CBaseFilter::CBaseFilter(const char* pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid,
                         HRESULT* phr)
    : CUnknown(pName, pUnk, phr), m_clsid(clsid), m_pLock(pLock) {}

// Only the clock is released: m_pGraph and m_pSink hold no reference.
CBaseFilter::~CBaseFilter() {
    if (m_pClock) {
        m_pClock->Release();
        m_pClock = nullptr;
    }
}

STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) {
        return E_POINTER;
    }
    // IBaseFilter derives from IMediaFilter, which derives from IPersist, so one pointer serves
    // all three.
    if (IsEqualIID(riid, IID_IBaseFilter) || IsEqualIID(riid, IID_IMediaFilter) ||
        IsEqualIID(riid, IID_IPersist)) {
        return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    }
    if (IsEqualIID(riid, IID_IAMovieSetup)) {
        return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// rtStream is written only on success. In 100 ns units, a run start of 50,000,000 and a clock
// reading of 70,000,000 give 20,000,000, two seconds into the run.
HRESULT CBaseFilter::StreamTime(REFERENCE_TIME& rtStream) {
    CAutoLock lock(m_pLock);
    if (!m_pClock) {
        return VFW_E_NO_CLOCK;
    }
    REFERENCE_TIME now = 0;
    HRESULT hr = m_pClock->GetTime(&now);
    if (FAILED(hr)) {
        return hr;
    }
    rtStream = now - m_tStart;
    return S_OK;
}

LONG CBaseFilter::GetPinVersion() {
    return m_PinVersion.load();
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID* pClsID) {
    if (!pClsID) {
        return E_POINTER;
    }
    *pClsID = m_clsid;
    return S_OK;
}

STDMETHODIMP CBaseFilter::Stop() {
    CAutoLock lock(m_pLock);
    HRESULT result = S_OK;
    if (m_State != State_Stopped) {
        int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pin = GetPin(i);
            // Unconnected pins are left out because an output pin without an allocator answers
            // VFW_E_NO_ALLOCATOR, which would turn an unused pin into a failed state change.
            if (pin && pin->IsConnected()) {
                KeepFirstFailure(&result, pin->Inactive());
            }
        }
    }
    // Set last, so a pin that asks IsStopped from inside Inactive still gets the old answer. The
    // filter counts as stopped even when a pin reported a failure.
    m_State = State_Stopped;
    return result;
}

STDMETHODIMP CBaseFilter::Pause() {
    CAutoLock lock(m_pLock);
    // Pins are activated only when coming from stopped. From running, they are already active and
    // just the state changes.
    if (m_State == State_Stopped) {
        HRESULT result = S_OK;
        int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                KeepFirstFailure(&result, pin->Active());
            }
        }
        if (FAILED(result)) {
            // Stay stopped with every pin inactive again: a stopped filter's Stop does
            // nothing, so active pins left behind here would never be deactivated.
            for (int i = 0; i < count; ++i) {
                CBasePin* pin = GetPin(i);
                if (pin && pin->IsConnected()) {
                    // The result is dropped because the caller needs the Active failure that led
                    // here. The pin whose Active failed is called too, so Inactive must cope with
                    // a pin that did not fully activate.
                    pin->Inactive();
                }
            }
            return result;
        }
    }
    m_State = State_Paused;
    return S_OK;
}

// Stores the start time before anything else, so StreamTime is already based on it when the pins'
// Run is called. Calling Run while running moves that base without calling the pins again.
STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME tStart) {
    CAutoLock lock(m_pLock);
    m_tStart = tStart;
    if (m_State == State_Stopped) {
        // Pause takes m_pLock again on this thread, so the lock must be re-entrant. On success the
        // state is State_Paused and the block below still runs: a pin gets Active first, then Run.
        HRESULT hr = Pause();
        if (FAILED(hr)) {
            return hr;
        }
    }
    HRESULT result = S_OK;
    if (m_State != State_Running) {
        int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                KeepFirstFailure(&result, pin->Run(tStart));
            }
        }
    }
    // Set even when a pin's Run failed: the pins are active by now, and a later Stop deactivates
    // them only if the state is not stopped.
    m_State = State_Running;
    return result;
}

// The timeout is ignored because the state changes finish before they return. The atomic state is
// read without the lock, so a caller does not wait for a change in progress.
STDMETHODIMP CBaseFilter::GetState(DWORD /*dwMSecs*/, FILTER_STATE* State) {
    if (!State) {
        return E_POINTER;
    }
    *State = m_State;
    return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* pClock) {
    CAutoLock lock(m_pLock);
    // The new clock is referenced before the old one is released; setting the same clock again
    // could otherwise destroy it in between.
    if (pClock) {
        pClock->AddRef();
    }
    if (m_pClock) {
        m_pClock->Release();
    }
    m_pClock = pClock;
    return S_OK;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** pClock) {
    if (!pClock) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    *pClock = m_pClock;
    // Having no clock is not an error: the caller gets null and S_OK. Otherwise the caller owns
    // the added reference.
    if (m_pClock) {
        m_pClock->AddRef();
    }
    return S_OK;
}

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** ppEnum) {
    if (!ppEnum) {
        return E_POINTER;
    }
    *ppEnum = new (std::nothrow) CEnumPins(this, nullptr);
    return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBaseFilter::FindPin(LPCWSTR Id, IPin** ppPin) {
    if (!ppPin) {
        return E_POINTER;
    }
    *ppPin = nullptr;
    if (!Id) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
        CBasePin* pin = GetPin(i);
        // Compares with the full pin name, the same text QueryId hands out, so an id from there
        // finds its pin here. Case matters, and the first match wins.
        if (pin && std::wcscmp(pin->Name(), Id) == 0) {
            *ppPin = pin;
            pin->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo) {
    if (!pInfo) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    CopyName(pInfo->achName, MAX_FILTER_NAME, m_achName);
    pInfo->pGraph = m_pGraph;
    // The caller must release pGraph if it is not null.
    if (m_pGraph) {
        m_pGraph->AddRef();
    }
    return S_OK;
}

STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) {
    CAutoLock lock(m_pLock);
    IMediaEventSink* sink = nullptr;
    if (pGraph &&
        SUCCEEDED(pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink))) &&
        sink) {
        sink->Release();  // the graph holds the filter: a reference back would be a cycle
    }
    {
        // Waits for a NotifyEvent in progress, after which the previous sink is no longer used.
        // The lock order is m_pLock, then m_SinkLock, so code running under m_SinkLock must not
        // wait for m_pLock.
        CAutoLock sinkLock(&m_SinkLock);
        m_pSink = sink;
    }
    m_pGraph = pGraph;
    // Leaving the graph clears the name, whatever pName holds.
    CopyName(m_achName, MAX_FILTER_NAME, pGraph ? pName : nullptr);
    return S_OK;
}

HRESULT CBaseFilter::NotifyEvent(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) {
    // Held across Notify and not just for reading the pointer: the sink is not referenced, so the
    // lock is what keeps JoinFilterGraph from returning while it is in use.
    CAutoLock lock(&m_SinkLock);
    return m_pSink ? m_pSink->Notify(EventCode, EventParam1, EventParam2) : E_NOTIMPL;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR* pVendorInfo) {
    if (pVendorInfo) {
        *pVendorInfo = nullptr;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CBaseFilter::Register() {
    // S_FALSE passes a SUCCEEDED test, while E_NOTIMPL does not.
    return GetSetupData() ? E_NOTIMPL : S_FALSE;
}

STDMETHODIMP CBaseFilter::Unregister() {
    return GetSetupData() ? E_NOTIMPL : S_FALSE;
}

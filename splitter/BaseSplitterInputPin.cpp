/*
 * Holds the peer's IAsyncReader from CompleteConnect until BreakConnect and drives the life of the
 * filter's output pins from those two calls. CheckConnect merely probes for the interface;
 * CompleteConnect queries it again and keeps the reference. The reader is stored before the filter
 * builds its pins and released after they are retired.
 */
#include "splitter/BaseSplitterInputPin.h"

#include "splitter/BaseSplitter.h"

CBaseSplitterInputPin::CBaseSplitterInputPin(const char* pObjectName, CBaseSplitter* pFilter,
                                             CCritSec* pLock, HRESULT* phr, LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_INPUT) {}

CBaseSplitterInputPin::~CBaseSplitterInputPin() {
    ReleaseReader();
}

CBaseSplitter* CBaseSplitterInputPin::Splitter() const {
    return static_cast<CBaseSplitter*>(m_pFilter);
}

void CBaseSplitterInputPin::ReleaseReader() {
    if (AsyncReader) {
        AsyncReader->Release();
        AsyncReader = nullptr;
    }
}

STDMETHODIMP CBaseSplitterInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) {
        return E_POINTER;
    }
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseSplitterInputPin::CheckMediaType(const CMediaType*) {
    return S_OK;
}

HRESULT CBaseSplitterInputPin::CheckConnect(IPin* pPin) {
    // A null peer has no reader; the base check would have to dereference it.
    if (!pPin) {
        return E_NOINTERFACE;
    }
    HRESULT hr = CBasePin::CheckConnect(pPin);
    if (FAILED(hr)) {
        return hr;
    }
    IAsyncReader* reader = nullptr;
    if (FAILED(pPin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&reader))) ||
        !reader) {
        return E_NOINTERFACE;
    }
    // Gives back the probe's reference; nothing is kept before the connection completes.
    reader->Release();
    return S_OK;
}

HRESULT CBaseSplitterInputPin::CompleteConnect(IPin* pReceivePin) {
    HRESULT hr = CBasePin::CompleteConnect(pReceivePin);
    if (FAILED(hr)) {
        return hr;
    }
    if (!pReceivePin) {
        return E_POINTER;
    }
    IAsyncReader* reader = nullptr;
    if (FAILED(pReceivePin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&reader))) ||
        !reader) {
        return E_NOINTERFACE;
    }
    ReleaseReader();
    // The reference from QueryInterface becomes the pin's own. It must be in place before the next
    // call, since the filter is handed this pin and gets the reader through GetAsyncReader.
    AsyncReader = reader;
    hr = Splitter()->OnInputConnected(this);
    // A failure leaves the reader held until BreakConnect, another CompleteConnect or the
    // destructor releases it. Other success codes become S_OK.
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CBaseSplitterInputPin::BreakConnect() {
    HRESULT hr = CBasePin::BreakConnect();
    if (FAILED(hr)) {
        return hr;
    }
    // The result is not examined: the reader is released whatever it is.
    Splitter()->DeleteOutputPins();
    ReleaseReader();
    return S_OK;
}

STDMETHODIMP CBaseSplitterInputPin::BeginFlush() {
    return E_UNEXPECTED;
}

STDMETHODIMP CBaseSplitterInputPin::EndFlush() {
    return E_UNEXPECTED;
}

STDMETHODIMP CBaseSplitterInputPin::EndOfStream() {
    return S_OK;
}

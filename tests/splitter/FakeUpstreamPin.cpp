#include "tests/splitter/FakeUpstreamPin.h"

ComRef<FakeUpstreamPin> FakeUpstreamPin::Create(PIN_DIRECTION direction, IAsyncReader* reader) {
    return ComRef<FakeUpstreamPin>::Adopt(new FakeUpstreamPin(direction, reader));
}

FakeUpstreamPin::FakeUpstreamPin(PIN_DIRECTION direction, IAsyncReader* reader)
    : Direction(direction), Reader(reader) {
    if (Reader) {
        Reader->AddRef();
    }
}

FakeUpstreamPin::~FakeUpstreamPin() {
    if (Reader) {
        Reader->Release();
    }
}

STDMETHODIMP FakeUpstreamPin::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPin)) {
        *ppv = static_cast<IPin*>(this);
        AddRef();
        return S_OK;
    }
    if (IsEqualIID(riid, IID_IAsyncReader) && Reader) {
        *ppv = Reader;
        Reader->AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) FakeUpstreamPin::Release() {
    const ULONG count = --RefCount;
    if (count == 0) {
        delete this;
    }
    return count;
}

STDMETHODIMP FakeUpstreamPin::ConnectedTo(IPin** pPin) {
    if (!pPin) {
        return E_POINTER;
    }
    *pPin = nullptr;
    return VFW_E_NOT_CONNECTED;
}

STDMETHODIMP FakeUpstreamPin::QueryPinInfo(PIN_INFO* pInfo) {
    if (!pInfo) {
        return E_POINTER;
    }
    pInfo->pFilter = nullptr;
    pInfo->dir = Direction;
    pInfo->achName[0] = 0;
    return S_OK;
}

STDMETHODIMP FakeUpstreamPin::QueryDirection(PIN_DIRECTION* pPinDir) {
    if (!pPinDir) {
        return E_POINTER;
    }
    *pPinDir = Direction;
    return S_OK;
}

AM_MEDIA_TYPE StreamType(const GUID& subtype) {
    AM_MEDIA_TYPE mt = {};
    mt.majortype = MEDIATYPE_Stream;
    mt.subtype = subtype;
    mt.bFixedSizeSamples = TRUE;
    mt.lSampleSize = 1;
    mt.formattype = GUID_NULL;
    return mt;
}

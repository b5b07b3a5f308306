// An upstream pin for connecting the splitter's input pin directly: it has a direction of its
// own choosing and hands out an IAsyncReader only when given one. Reference counted; Create hands
// out the first reference.
#pragma once

#include "platform/platform.h"
#include "host/ComRef.h"

#include <atomic>

class FakeUpstreamPin : public IPin {
public:
    // reader: offered through QueryInterface when not null; one reference held.
    static ComRef<FakeUpstreamPin> Create(PIN_DIRECTION direction, IAsyncReader* reader);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++RefCount; }
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP Disconnect() override { return S_OK; }
    STDMETHODIMP ConnectedTo(IPin** pPin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE*) override { return VFW_E_NOT_CONNECTED; }
    STDMETHODIMP QueryPinInfo(PIN_INFO* pInfo) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* pPinDir) override;
    STDMETHODIMP QueryId(LPWSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return S_OK; }
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP EndOfStream() override { return E_UNEXPECTED; }
    STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
    STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

    ULONG References() const { return RefCount.load(); }

private:
    FakeUpstreamPin(PIN_DIRECTION direction, IAsyncReader* reader);
    virtual ~FakeUpstreamPin();

    std::atomic<ULONG> RefCount{1};
    PIN_DIRECTION Direction;
    IAsyncReader* Reader;
};

// A stream type as a file source offers it; the subtype is left to the caller.
AM_MEDIA_TYPE StreamType(const GUID& subtype);

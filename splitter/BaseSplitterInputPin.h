// The filter's single input pin. It connects to a pull source that offers IAsyncReader and keeps
// that reader for the filter; it carries no samples. Connecting it makes the filter build its
// output pins, disconnecting it retires them. Owned by its CBaseSplitter; its reference count is
// the filter's.
#pragma once

#include "platform/BasePin.h"

class CBaseSplitter;

class CBaseSplitterInputPin : public CBasePin {
public:
    // pFilter and pLock (the filter's FilterLock) are not owned and must outlive the pin.
    CBaseSplitterInputPin(const char* pObjectName, CBaseSplitter* pFilter, CCritSec* pLock,
                          HRESULT* phr, LPCWSTR pName);
    // Releases the reader if one is still held.
    ~CBaseSplitterInputPin() override;

    // E_POINTER for a null out pointer; otherwise the platform pin's.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // Every type is accepted: what matters is the reader interface.
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    // E_NOINTERFACE for a peer without IAsyncReader.
    HRESULT CheckConnect(IPin* pPin) override;
    // Keeps the peer's reader and lets the filter build its output pins; their failure fails the
    // connection.
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    // Retires the output pins and releases the reader.
    HRESULT BreakConnect() override;

    // A pull source never flushes or ends this pin.
    STDMETHODIMP BeginFlush() override;   // E_UNEXPECTED
    STDMETHODIMP EndFlush() override;     // E_UNEXPECTED
    STDMETHODIMP EndOfStream() override;  // S_OK, nothing done

    // The upstream reader while connected, else null. Not AddRef'd for the caller.
    IAsyncReader* GetAsyncReader() const { return AsyncReader; }

private:
    CBaseSplitter* Splitter() const;
    void ReleaseReader();

    IAsyncReader* AsyncReader = nullptr;  // one reference held
};

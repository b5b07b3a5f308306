// The output pin of a SourceFilter: a plain pin (no samples are pushed) whose IAsyncReader
// forwards every call to the reader it was given. The reader interface is a nested object whose
// IUnknown is the pin's, so QueryInterface follows the COM rules and IPin::BeginFlush stays apart
// from IAsyncReader::BeginFlush. Created and owned by SourceFilter; its references count on the
// filter.
#pragma once

#include "platform/BasePin.h"

class SourceOutputPin : public CBasePin {
public:
    // reader: one reference held for the pin's life; must not be null.
    SourceOutputPin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr, IAsyncReader* reader,
                    const GUID& subtype);
    ~SourceOutputPin() override;

    // IAsyncReader besides the pin's own interfaces.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // CBasePin: proposes MEDIATYPE_Stream with the subtype; accepts it, and a proposal whose
    // subtype is GUID_NULL.
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;

    // IPin: nothing flows into an output pin.
    STDMETHODIMP BeginFlush() override;  // E_UNEXPECTED
    STDMETHODIMP EndFlush() override;    // E_UNEXPECTED

    IAsyncReader* Reader() const { return Target; }  // not AddRef'd

private:
    class ReaderInterface final : public IAsyncReader {
    public:
        explicit ReaderInterface(SourceOutputPin* pin) : Pin(pin) {}
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
        STDMETHODIMP RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                                      IMemAllocator** ppActual) override;
        STDMETHODIMP Request(IMediaSample* pSample, DWORD_PTR dwUser) override;
        STDMETHODIMP WaitForNext(DWORD dwTimeout, IMediaSample** ppSample,
                                 DWORD_PTR* pdwUser) override;
        STDMETHODIMP SyncReadAligned(IMediaSample* pSample) override;
        STDMETHODIMP SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) override;
        STDMETHODIMP Length(LONGLONG* pTotal, LONGLONG* pAvailable) override;
        STDMETHODIMP BeginFlush() override;
        STDMETHODIMP EndFlush() override;

    private:
        SourceOutputPin* Pin;
    };

    IAsyncReader* Target;
    GUID Subtype;
    ReaderInterface AsyncReader{this};
};

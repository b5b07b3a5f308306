// The input pin of a SinkFilter: CBasePin with IMemInputPin. It offers our own CMemAllocator,
// keeps the allocator upstream notifies it of, and passes every stream call to its filter, which
// records it. Created and owned by SinkFilter; its references count on the filter.
#pragma once

#include "platform/BasePin.h"
#include "platform/MemAllocator.h"

class SinkFilter;

class SinkInputPin : public CBasePin, public IMemInputPin {
public:
    SinkInputPin(SinkFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name);
    ~SinkInputPin() override;

    DECLARE_IUNKNOWN
    // IMemInputPin besides the pin's own interfaces.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // CBasePin: any type, or only the configured one; the connection is recorded on completion;
    // breaking it releases the notified allocator.
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT BreakConnect() override;

    // IPin stream calls, recorded.
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    // IMemInputPin. GetAllocatorRequirements is E_NOTIMPL (no requirements); ReceiveCanBlock
    // is S_OK (the sink may be told to block).
    STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP ReceiveMultiple(IMediaSample** pSamples, LONG nSamples,
                                 LONG* nSamplesProcessed) override;
    STDMETHODIMP ReceiveCanBlock() override;

    // The allocator in use (AddRef'd, or null) and whether it is ours.
    IMemAllocator* NotifiedAllocator() const;
    bool UsesOwnAllocator() const;

private:
    SinkFilter* Sink;
    CMemAllocator* OwnAllocator = nullptr;  // one reference held; created on first use
    IMemAllocator* Notified = nullptr;      // one reference held while connected
    mutable CCritSec AllocatorLock;         // guards the two pointers
};

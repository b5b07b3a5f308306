// Pin bases: CBasePin (IPin and IQualityControl, with the connection protocol) and
// CBaseOutputPin (allocator negotiation and delivery to a connected IMemInputPin).
#pragma once
#include "platform/BaseFilter.h"
#include "platform/MediaType.h"

#include <string>

// A pin's reference count is its filter's: pins live as long as the filter that owns them.
class CBasePin : public CUnknown, public IPin, public IQualityControl {
public:
    // pFilter and pLock are not owned and must outlive the pin; pName is copied.
    CBasePin(const char* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
             LPCWSTR pName, PIN_DIRECTION dir);
    ~CBasePin() override;
    DECLARE_IUNKNOWN
    // IPin, IQualityControl, IUnknown.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // Forwarded to the filter.
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

    // The pin's own virtual operations, in this order.
    virtual LONG GetMediaTypeVersion();
    virtual HRESULT Active();                    // S_OK
    virtual HRESULT Inactive();                  // S_OK
    virtual HRESULT Run(REFERENCE_TIME tStart);  // S_OK
    virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
    virtual HRESULT SetMediaType(const CMediaType* pmt);  // stores the connection type
    virtual HRESULT CheckConnect(IPin* pPin);             // the peer must have the other direction
    virtual HRESULT BreakConnect();                       // S_OK
    virtual HRESULT CompleteConnect(IPin* pReceivePin);   // S_OK
    // The pin's own proposals, from position 0 on; E_UNEXPECTED by default (none).
    virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType);

    // IPin. Connect tries the given type when it is complete; for a null or partial type (one
    // of major type, subtype, format type GUID_NULL) each type of the receiver, then each of
    // ours, that fits it. VFW_E_ALREADY_CONNECTED / VFW_E_NOT_STOPPED come before any check.
    // Any failure after an attempt began undoes it and calls BreakConnect. A refused type is
    // VFW_E_TYPE_NOT_ACCEPTED; when no enumerated type connects, VFW_E_NO_ACCEPTABLE_TYPES,
    // unless an attempt failed for a reason that is not about the type (that reason is
    // returned). Connections are made and broken under m_pLock, which the hooks may take again.
    STDMETHODIMP Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** pPin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* pInfo) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* pPinDir) override;
    STDMETHODIMP QueryId(LPWSTR* Id) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    STDMETHODIMP QueryInternalConnections(IPin** apPin, ULONG* nPin) override;  // E_NOTIMPL
    STDMETHODIMP EndOfStream() override;                                        // S_OK
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
    // BeginFlush and EndFlush stay abstract: every pin decides.

    // IQualityControl
    STDMETHODIMP Notify(IBaseFilter* pSelf, Quality q) override;  // E_NOTIMPL
    STDMETHODIMP SetSink(IQualityControl* piqc) override;

    BOOL IsConnected() const { return m_Connected != nullptr; }
    IPin* GetConnected() const { return m_Connected; }  // not AddRef'd
    const CMediaType& CurrentMediaType() const { return m_mt; }
    BOOL IsStopped() const { return m_pFilter->IsStopped(); }
    LPCWSTR Name() const { return m_pName.c_str(); }
    CBaseFilter* Filter() const { return m_pFilter; }

    // Called when the list GetMediaType offers changes, so enumerators see they are out of date.
    void IncrementTypeVersion() { ++m_TypeVersion; }

protected:
    // Releases the peer and clears the connection type, without calling BreakConnect.
    // S_FALSE when not connected.
    HRESULT DisconnectInternal();

    std::wstring m_pName;
    IPin* m_Connected = nullptr;  // one reference held while connected
    PIN_DIRECTION m_dir;
    CCritSec* m_pLock;
    CBaseFilter* m_pFilter;
    CMediaType m_mt;  // the connection type
    REFERENCE_TIME m_tStart = 0;
    REFERENCE_TIME m_tStop = 0;
    double m_dRate = 1.0;
    IQualityControl* m_pQSink = nullptr;  // not AddRef'd
    std::atomic<LONG> m_TypeVersion{1};

private:
    // The output side of Connect, m_pLock held: the given complete type, else every type of
    // the receiver and then of ours that fits the partial (or null) type.
    HRESULT AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt);
    HRESULT TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum);
    // One attempt with one complete type; undone (BreakConnect included) when it fails.
    HRESULT AttemptConnection(IPin* pReceivePin, const CMediaType* pmt);
    // Undoes a connection made so far and calls BreakConnect.
    void AbandonConnection();
};

// An output pin delivering samples from an allocator to the connected IMemInputPin.
class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(const char* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                   LPCWSTR pName);
    ~CBaseOutputPin() override;

    // CBasePin: the peer must offer IMemInputPin; completing the connection decides the
    // allocator; breaking it releases both. Active commits the allocator (VFW_E_NO_ALLOCATOR
    // without one), Inactive decommits it.
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // The output pin's own virtual operations, in this order.
    // Takes the peer's allocator or our own (InitAllocator), sizes it with DecideBufferSize
    // from the peer's requirements, and notifies the peer.
    virtual HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** pAlloc);
    virtual HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) = 0;
    // E_NOINTERFACE without an allocator.
    virtual HRESULT GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime,
                                      REFERENCE_TIME* pEndTime, DWORD dwFlags);
    // Receive on the connected pin; VFW_E_NOT_CONNECTED when none.
    virtual HRESULT Deliver(IMediaSample* pSample);
    virtual HRESULT InitAllocator(IMemAllocator** ppAlloc);  // a new CMemAllocator
    // EndOfStream / BeginFlush / EndFlush / NewSegment on the connected pin;
    // VFW_E_NOT_CONNECTED when none.
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

    // IPin: an output pin receives no stream calls; E_UNEXPECTED.
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    IMemAllocator* Allocator() const { return m_pAllocator; }     // not AddRef'd
    IMemInputPin* ConnectedInput() const { return m_pInputPin; }  // not AddRef'd

protected:
    IMemAllocator* m_pAllocator = nullptr;  // one reference held while connected
    IMemInputPin* m_pInputPin = nullptr;    // one reference held while connected
};

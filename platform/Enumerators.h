// Enumerators over a filter's pins and a pin's media types. Each holds a reference to what it
// enumerates and reports VFW_E_ENUM_OUT_OF_SYNC from Next, Skip and Clone once the pin set or
// type list has changed; Reset brings it back in step. Created with one reference.
#pragma once
#include "platform/BasePin.h"

class CEnumPins : public IEnumPins {
public:
    // Takes a reference to the filter. pEnumPins: the enumerator being cloned, or null.
    CEnumPins(CBaseFilter* pFilter, const CEnumPins* pEnumPins);
    virtual ~CEnumPins();
    CEnumPins(const CEnumPins&) = delete;
    CEnumPins& operator=(const CEnumPins&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override;
    STDMETHODIMP Skip(ULONG cPins) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumPins** ppEnum) override;

private:
    bool OutOfSync();

    std::atomic<LONG> m_cRef{1};
    CBaseFilter* m_pFilter;  // one reference held
    int m_Position = 0;
    LONG m_Version;
    int m_PinCount;  // a changed count means a changed pin set even without a new version
};

class CEnumMediaTypes : public IEnumMediaTypes {
public:
    // Takes a reference to the pin. pEnumMediaTypes: the enumerator being cloned, or null.
    CEnumMediaTypes(CBasePin* pPin, const CEnumMediaTypes* pEnumMediaTypes);
    virtual ~CEnumMediaTypes();
    CEnumMediaTypes(const CEnumMediaTypes&) = delete;
    CEnumMediaTypes& operator=(const CEnumMediaTypes&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // Types come from the pin's GetMediaType, as task-memory copies the caller frees with
    // DeleteMediaType.
    STDMETHODIMP Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) override;
    STDMETHODIMP Skip(ULONG cMediaTypes) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumMediaTypes** ppEnum) override;

private:
    bool OutOfSync();

    std::atomic<LONG> m_cRef{1};
    CBasePin* m_pPin;  // one reference held
    int m_Position = 0;
    LONG m_Version;
};

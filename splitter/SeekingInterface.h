// What the filter and its output pins share of their IMediaSeeking face: the list of its
// members, which both declare (the filter carries out each call, a pin passes it to the filter),
// and the interface query, which both answer alike before their platform base.
#pragma once

#include "platform/platform.h"

#include <optional>

// Declares every IMediaSeeking member as an override, inside the class body of an implementer.
#define DECLARE_IMEDIASEEKING_MEMBERS                                                             \
    STDMETHODIMP GetCapabilities(DWORD* pCapabilities) override;                                  \
    STDMETHODIMP CheckCapabilities(DWORD* pCapabilities) override;                                \
    STDMETHODIMP IsFormatSupported(const GUID* pFormat) override;                                 \
    STDMETHODIMP QueryPreferredFormat(GUID* pFormat) override;                                    \
    STDMETHODIMP GetTimeFormat(GUID* pFormat) override;                                           \
    STDMETHODIMP IsUsingTimeFormat(const GUID* pFormat) override;                                 \
    STDMETHODIMP SetTimeFormat(const GUID* pFormat) override;                                     \
    STDMETHODIMP GetDuration(LONGLONG* pDuration) override;                                       \
    STDMETHODIMP GetStopPosition(LONGLONG* pStop) override;                                       \
    STDMETHODIMP GetCurrentPosition(LONGLONG* pCurrent) override;                                 \
    STDMETHODIMP ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source, \
                                   const GUID* pSourceFormat) override;                           \
    STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,          \
                              DWORD dwStopFlags) override;                                        \
    STDMETHODIMP GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;                      \
    STDMETHODIMP GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;                   \
    STDMETHODIMP SetRate(double dRate) override;                                                  \
    STDMETHODIMP GetRate(double* pdRate) override;                                                \
    STDMETHODIMP GetPreroll(LONGLONG* pllPreroll) override;

// The part of NonDelegatingQueryInterface that comes before the platform base: E_POINTER for a
// null ppv, IMediaSeeking as `seeking`, E_NOINTERFACE for IPropertyBag and IPropertyBag2 (no
// properties are held). Nothing, with *ppv null, when the base is to be asked.
std::optional<HRESULT> QuerySeekingInterface(IMediaSeeking* seeking, REFIID riid, void** ppv);

/*
 * Offers a single stream type and exposes the wrapped reader through the nested AsyncReader
 * object. A query for IID_IAsyncReader returns that object; its identity and reference count lead
 * back to the pin, while its data calls go straight to Target, which is held from constructor to
 * destructor. The pin's own flush calls refuse, whereas those of the reader interface reach
 * Target.
 */
#include "host/graph/SourceOutputPin.h"

SourceOutputPin::SourceOutputPin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                                 IAsyncReader* reader, const GUID& subtype)
    : CBasePin("SourceOutputPin", filter, lock, phr, L"Out", PINDIR_OUTPUT),
      Target(reader),
      Subtype(subtype) {
    Target->AddRef();
}

SourceOutputPin::~SourceOutputPin() {
    Target->Release();
}

STDMETHODIMP SourceOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) {
        return E_POINTER;
    }
    // GetInterface adds its reference through AsyncReader.AddRef, which counts on the pin, so the
    // nested object needs no count of its own.
    if (riid == IID_IAsyncReader) {
        return GetInterface(&AsyncReader, ppv);
    }
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT SourceOutputPin::CheckMediaType(const CMediaType* pmt) {
    if (!pmt) {
        return E_POINTER;
    }
    // With Subtype X, Stream/X and Stream/GUID_NULL pass, while Stream/Y and other major types
    // fail.
    if (pmt->majortype != MEDIATYPE_Stream ||
        (pmt->subtype != Subtype && pmt->subtype != GUID_NULL)) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

HRESULT SourceOutputPin::GetMediaType(int iPosition, CMediaType* pMediaType) {
    if (!pMediaType) {
        return E_POINTER;
    }
    if (iPosition < 0) {
        return E_INVALIDARG;
    }
    // Position 0 is the whole list. The end is reported with a success code, so a caller that
    // enumerates must test for S_OK, not SUCCEEDED; pMediaType is left unwritten.
    if (iPosition > 0) {
        return VFW_S_NO_MORE_ITEMS;
    }
    CMediaType type;
    type.SetType(&MEDIATYPE_Stream);
    type.SetSubtype(&Subtype);
    *pMediaType = type;
    return S_OK;
}

STDMETHODIMP SourceOutputPin::BeginFlush() {
    return E_UNEXPECTED;
}

STDMETHODIMP SourceOutputPin::EndFlush() {
    return E_UNEXPECTED;
}

// The reader interface: IUnknown is the pin's, everything else goes to the reader.

STDMETHODIMP SourceOutputPin::ReaderInterface::QueryInterface(REFIID riid, void** ppv) {
    // Answering from the pin keeps COM identity: a query for IUnknown gives the same pointer here
    // as on the pin. Interfaces that only Target has cannot be reached this way.
    return Pin->QueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) SourceOutputPin::ReaderInterface::AddRef() {
    return Pin->AddRef();
}

STDMETHODIMP_(ULONG) SourceOutputPin::ReaderInterface::Release() {
    return Pin->Release();
}

STDMETHODIMP SourceOutputPin::ReaderInterface::RequestAllocator(IMemAllocator* pPreferred,
                                                                ALLOCATOR_PROPERTIES* pProps,
                                                                IMemAllocator** ppActual) {
    return Pin->Target->RequestAllocator(pPreferred, pProps, ppActual);
}

STDMETHODIMP SourceOutputPin::ReaderInterface::Request(IMediaSample* pSample, DWORD_PTR dwUser) {
    return Pin->Target->Request(pSample, dwUser);
}

STDMETHODIMP SourceOutputPin::ReaderInterface::WaitForNext(DWORD dwTimeout, IMediaSample** ppSample,
                                                           DWORD_PTR* pdwUser) {
    // No pin lock is taken around the forwarded calls, so a wait blocked here does not keep
    // BeginFlush on another thread from reaching Target.
    return Pin->Target->WaitForNext(dwTimeout, ppSample, pdwUser);
}

STDMETHODIMP SourceOutputPin::ReaderInterface::SyncReadAligned(IMediaSample* pSample) {
    return Pin->Target->SyncReadAligned(pSample);
}

STDMETHODIMP SourceOutputPin::ReaderInterface::SyncRead(LONGLONG llPosition, LONG lLength,
                                                        BYTE* pBuffer) {
    return Pin->Target->SyncRead(llPosition, lLength, pBuffer);
}

STDMETHODIMP SourceOutputPin::ReaderInterface::Length(LONGLONG* pTotal, LONGLONG* pAvailable) {
    return Pin->Target->Length(pTotal, pAvailable);
}

STDMETHODIMP SourceOutputPin::ReaderInterface::BeginFlush() {
    return Pin->Target->BeginFlush();
}

STDMETHODIMP SourceOutputPin::ReaderInterface::EndFlush() {
    return Pin->Target->EndFlush();
}

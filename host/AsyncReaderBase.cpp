/*
 * Implements reference counting and interface lookup for readers, and refuses the allocator,
 * queued-request and flush calls. A successful QueryInterface adds a reference that the caller
 * must release; an unknown interface sets the result to null.
 */
#include "host/AsyncReaderBase.h"

STDMETHODIMP AsyncReaderBase::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) {
        return E_POINTER;
    }
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IAsyncReader)) {
        *ppv = static_cast<IAsyncReader*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) AsyncReaderBase::AddRef() {
    return ++RefCountValue;
}

STDMETHODIMP_(ULONG) AsyncReaderBase::Release() {
    // Kept in a local because the member is gone after the delete, and because another thread may
    // change the counter before the return.
    ULONG count = --RefCountValue;
    if (count == 0) {
        delete this;
    }
    return count;
}

STDMETHODIMP AsyncReaderBase::RequestAllocator(IMemAllocator*, ALLOCATOR_PROPERTIES*,
                                               IMemAllocator**) {
    return E_NOTIMPL;
}

STDMETHODIMP AsyncReaderBase::Request(IMediaSample*, DWORD_PTR) {
    return E_NOTIMPL;
}

STDMETHODIMP AsyncReaderBase::WaitForNext(DWORD, IMediaSample**, DWORD_PTR*) {
    return E_NOTIMPL;
}

STDMETHODIMP AsyncReaderBase::SyncReadAligned(IMediaSample*) {
    return E_NOTIMPL;
}

STDMETHODIMP AsyncReaderBase::BeginFlush() {
    return E_NOTIMPL;
}

STDMETHODIMP AsyncReaderBase::EndFlush() {
    return E_NOTIMPL;
}

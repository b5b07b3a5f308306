// The COM part that the host's file reader and the tests' readers share: IUnknown over
// IAsyncReader, an atomic reference count that starts at 1 (the creator's reference) and deletes
// the object at the last Release, and E_NOTIMPL for the asynchronous methods, which no reader here
// offers. A derived class implements SyncRead and Length.
#pragma once

#include "platform/platform.h"

#include <atomic>

class AsyncReaderBase : public IAsyncReader {
public:
    AsyncReaderBase(const AsyncReaderBase&) = delete;
    AsyncReaderBase& operator=(const AsyncReaderBase&) = delete;

    // IUnknown: IUnknown and IAsyncReader.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IAsyncReader: all E_NOTIMPL but SyncRead and Length.
    STDMETHODIMP RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* props,
                                  IMemAllocator** actual) override;
    STDMETHODIMP Request(IMediaSample* sample, DWORD_PTR user) override;
    STDMETHODIMP WaitForNext(DWORD timeout, IMediaSample** sample, DWORD_PTR* user) override;
    STDMETHODIMP SyncReadAligned(IMediaSample* sample) override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

protected:
    AsyncReaderBase() = default;
    virtual ~AsyncReaderBase() = default;

    ULONG RefCount() const { return RefCountValue.load(); }

private:
    std::atomic<ULONG> RefCountValue{1};
};

// A memory allocator and its media samples, for our own input pins and sinks (the in-process
// graph). Buffers are allocated at Commit and freed at Decommit once every sample is back.
#pragma once
#include "platform/ComBase.h"
#include "platform/Sync.h"

#include <vector>

class CMemAllocator;

// One buffer of a CMemAllocator. Its reference count returns it to the allocator at zero (a
// sample made without an allocator deletes itself instead).
class CMediaSample : public IMediaSample {
public:
    CMediaSample(CMemAllocator* allocator, BYTE* buffer, LONG size);
    virtual ~CMediaSample();
    CMediaSample(const CMediaSample&) = delete;
    CMediaSample& operator=(const CMediaSample&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP GetPointer(BYTE** ppBuffer) override;
    STDMETHODIMP_(LONG) GetSize() override;
    STDMETHODIMP GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
    STDMETHODIMP SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
    STDMETHODIMP IsSyncPoint() override;
    STDMETHODIMP SetSyncPoint(BOOL bIsSyncPoint) override;
    STDMETHODIMP IsPreroll() override;
    STDMETHODIMP SetPreroll(BOOL bIsPreroll) override;
    STDMETHODIMP_(LONG) GetActualDataLength() override;
    STDMETHODIMP SetActualDataLength(LONG lLen) override;
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* pMediaType) override;
    STDMETHODIMP IsDiscontinuity() override;
    STDMETHODIMP SetDiscontinuity(BOOL bDiscontinuity) override;
    STDMETHODIMP GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;
    STDMETHODIMP SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;

    // Clears times, flags, media type and data length (when the sample is handed out again).
    void ResetProperties();

private:
    friend class CMemAllocator;
    std::atomic<LONG> m_cRef{0};
    CMemAllocator* m_allocator;  // not owned; outlives its samples
    BYTE* m_buffer;              // owned by the allocator
    LONG m_size;
    LONG m_actual = 0;
    DWORD m_flags = 0;
    REFERENCE_TIME m_start = 0, m_end = 0;
    LONGLONG m_mediaStart = 0, m_mediaEnd = 0;
    AM_MEDIA_TYPE* m_mediaType = nullptr;  // owned, task memory
};

// An IMemAllocator over heap buffers. GetBuffer blocks while every buffer is out, and returns
// VFW_E_NOT_COMMITTED once decommitted (releasing blocked callers).
class CMemAllocator : public CUnknown, public IMemAllocator {
public:
    CMemAllocator(const char* name, LPUNKNOWN pUnk, HRESULT* phr);
    ~CMemAllocator() override;
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest,
                               ALLOCATOR_PROPERTIES* pActual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
    STDMETHODIMP Commit() override;
    STDMETHODIMP Decommit() override;
    STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime,
                           REFERENCE_TIME* pEndTime, DWORD dwFlags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override;

    // Test hook: the largest buffer size SetProperties grants (0 = no limit), so a sink can
    // grant smaller buffers than asked for.
    void SetMaxBufferSize(LONG maxSize);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// CMediaSample: one buffer of a CMemAllocator with its times, flags and media type.
#include "platform/MediaType.h"
#include "platform/MemAllocator.h"

namespace {

// Holds the state of one media buffer as it passes between an allocator and its users. The bits in
// m_flags serve both as properties of the sample and as marks of which time fields hold a value,
// so clearing a bit is enough to withdraw a time. When the last reference goes, Release hands the
// sample to the allocator's ReleaseBuffer, and the allocator's GetBuffer calls ResetProperties
// before lending it out again. The attached media type is a private deep copy that the sample
// frees itself.
enum SampleFlag : DWORD {
    kSyncPoint = 0x1,
    kPreroll = 0x2,
    kDiscontinuity = 0x4,
    // Says that m_start is set. GetTime looks at this bit before kStopValid.
    kTimeValid = 0x8,
    // Says that m_end is set; SetTime sets it only together with kTimeValid.
    kStopValid = 0x10,
    // One bit covers both media times, since SetMediaTime stores them only as a pair.
    kMediaTimeValid = 0x20,
};

}  // namespace

CMediaSample::CMediaSample(CMemAllocator* allocator, BYTE* buffer, LONG size)
    : m_allocator(allocator), m_buffer(buffer), m_size(size) {}

CMediaSample::~CMediaSample() {
    DeleteMediaType(m_mediaType);
}

STDMETHODIMP CMediaSample::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IMediaSample) || IsEqualIID(riid, IID_IUnknown)) {
        *ppv = static_cast<IMediaSample*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CMediaSample::AddRef() {
    return static_cast<ULONG>(m_cRef.fetch_add(1) + 1);
}

STDMETHODIMP_(ULONG) CMediaSample::Release() {
    // The count is kept in a local because the sample may no longer exist when the return
    // statement runs.
    LONG count = m_cRef.fetch_sub(1) - 1;
    if (count == 0) {
        // Back to the allocator, which may free this sample before the call returns. A sample
        // made without one belongs to nobody else.
        if (m_allocator) {
            m_allocator->ReleaseBuffer(this);
        } else {
            delete this;
        }
    }
    return static_cast<ULONG>(count);
}

STDMETHODIMP CMediaSample::GetPointer(BYTE** ppBuffer) {
    if (!ppBuffer) {
        return E_POINTER;
    }
    *ppBuffer = m_buffer;
    return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetSize() {
    return m_size;
}

STDMETHODIMP CMediaSample::GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
    if (!pTimeStart || !pTimeEnd) {
        return E_POINTER;
    }
    if (!(m_flags & kTimeValid)) {
        return VFW_E_SAMPLE_TIME_NOT_SET;
    }
    *pTimeStart = m_start;
    // A start without a stop still yields a usable range: a start of 5000 gives an end of 5001,
    // and the success code VFW_S_NO_STOP_TIME tells the caller that the end is made up.
    if (!(m_flags & kStopValid)) {
        *pTimeEnd = m_start + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *pTimeEnd = m_end;
    return S_OK;
}

STDMETHODIMP CMediaSample::SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
    // Both bits go first, so a null start clears the times even when an end is passed, and a null
    // end leaves no stop time from an earlier call.
    m_flags &= ~(kTimeValid | kStopValid);
    if (pTimeStart) {
        m_start = *pTimeStart;
        m_flags |= kTimeValid;
        if (pTimeEnd) {
            m_end = *pTimeEnd;
            m_flags |= kStopValid;
        }
    }
    return S_OK;
}

STDMETHODIMP CMediaSample::IsSyncPoint() {
    // S_FALSE is a success code too, so callers must compare with S_OK; SUCCEEDED would be true
    // for both answers. IsPreroll and IsDiscontinuity answer the same way.
    return (m_flags & kSyncPoint) ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetSyncPoint(BOOL bIsSyncPoint) {
    m_flags = bIsSyncPoint ? (m_flags | kSyncPoint) : (m_flags & ~kSyncPoint);
    return S_OK;
}

STDMETHODIMP CMediaSample::IsPreroll() {
    return (m_flags & kPreroll) ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetPreroll(BOOL bIsPreroll) {
    m_flags = bIsPreroll ? (m_flags | kPreroll) : (m_flags & ~kPreroll);
    return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetActualDataLength() {
    return m_actual;
}

STDMETHODIMP CMediaSample::SetActualDataLength(LONG lLen) {
    // Keeps 0 <= m_actual <= m_size. For a 4096-byte buffer 4096 is accepted, while 4097 is
    // refused and leaves the old length in place.
    if (lLen < 0 || lLen > m_size) {
        return VFW_E_BUFFER_OVERFLOW;
    }
    m_actual = lLen;
    return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType) {
    if (!ppMediaType) {
        return E_POINTER;
    }
    *ppMediaType = nullptr;
    // No type attached is reported as S_FALSE with a null pointer, which differs from the
    // E_OUTOFMEMORY of a failed copy.
    if (!m_mediaType) {
        return S_FALSE;
    }
    *ppMediaType = CreateMediaType(m_mediaType);
    return *ppMediaType ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CMediaSample::SetMediaType(AM_MEDIA_TYPE* pMediaType) {
    AM_MEDIA_TYPE* copy = nullptr;
    if (pMediaType) {
        // Copying before the old type is freed keeps that type when memory runs out, and lets a
        // caller pass the very type the sample holds. A null argument just removes the type.
        copy = CreateMediaType(pMediaType);
        if (!copy) {
            return E_OUTOFMEMORY;
        }
    }
    DeleteMediaType(m_mediaType);
    m_mediaType = copy;
    return S_OK;
}

STDMETHODIMP CMediaSample::IsDiscontinuity() {
    return (m_flags & kDiscontinuity) ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetDiscontinuity(BOOL bDiscontinuity) {
    m_flags = bDiscontinuity ? (m_flags | kDiscontinuity) : (m_flags & ~kDiscontinuity);
    return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
    if (!pTimeStart || !pTimeEnd) {
        return E_POINTER;
    }
    if (!(m_flags & kMediaTimeValid)) {
        return VFW_E_MEDIA_TIME_NOT_SET;
    }
    *pTimeStart = m_mediaStart;
    *pTimeEnd = m_mediaEnd;
    return S_OK;
}

STDMETHODIMP CMediaSample::SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
    // A null start withdraws the media times whatever pTimeEnd is. A start without an end is
    // refused below, before anything changes.
    if (!pTimeStart) {
        m_flags &= ~kMediaTimeValid;
        return S_OK;
    }
    if (!pTimeEnd) {
        return E_POINTER;
    }
    m_mediaStart = *pTimeStart;
    m_mediaEnd = *pTimeEnd;
    m_flags |= kMediaTimeValid;
    return S_OK;
}

// Removes what the previous user left, so that no time, flag or type leaks into the next use. The
// buffer's bytes are not touched.
void CMediaSample::ResetProperties() {
    m_flags = 0;
    m_actual = 0;
    m_start = m_end = 0;
    m_mediaStart = m_mediaEnd = 0;
    DeleteMediaType(m_mediaType);
    // Without this the destructor or the next SetMediaType would free the same type again.
    m_mediaType = nullptr;
}

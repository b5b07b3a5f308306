// CMemAllocator: a fixed set of heap buffers handed out as CMediaSamples.
#include "platform/MemAllocator.h"

#include <cstdint>
#include <new>

// Lends out a fixed pool of aligned buffers and blocks callers while none is free. SetProperties
// fixes the sizes, Commit allocates the pool, GetBuffer lends samples, and a sample whose last
// reference is dropped comes back through ReleaseBuffer. Decommit stops the lending at once, but
// the memory stays until the last sample is back. One lock guards the shared state, and the event
// only tells waiting threads to look at it again. Each sample out also holds a reference to the
// allocator, so the pool cannot vanish beneath its users.
struct CMemAllocator::Impl {
    struct Buffer {
        CMediaSample* sample;
        BYTE* block;  // prefix, alignment slack and data
        bool out;
    };

    CCritSec lock;  // everything below
    // Manual reset, set while a waiting GetBuffer has something to find: a free buffer, or the
    // news that the allocator is decommitted.
    CAMEvent available{TRUE};
    ALLOCATOR_PROPERTIES props = {};  // as granted
    bool propsSet = false;
    bool committed = false;
    LONG maxBufferSize = 0;
    std::vector<Buffer> buffers;  // empty while no buffers exist
    // Samples ready to lend, a subset of buffers. It is empty while decommitted, even if some
    // buffers are not out.
    std::vector<CMediaSample*> idle;
    // Number of buffers with out set; the pool may be freed by Decommit or ReleaseBuffer only when
    // this is 0.
    LONG outstanding = 0;

    // Must be called with the lock held after each change to committed or idle; otherwise a waiter
    // could sleep on with a buffer free, or spin on an event that stays set.
    void UpdateAvailable() {
        if (!committed || !idle.empty()) {
            available.Set();
        } else {
            available.Reset();
        }
    }

    void FreeBuffers() {
        for (Buffer& buffer : buffers) {
            delete buffer.sample;
            delete[] buffer.block;
        }
        buffers.clear();
        idle.clear();
    }

    HRESULT AllocateBuffers(CMemAllocator* owner) {
        // Room for the worst alignment shift, which is cbAlign - 1 bytes. Prefix 4, buffer 100 and
        // alignment 16 make 119 bytes.
        const size_t blockSize = static_cast<size_t>(props.cbPrefix) +
                                 static_cast<size_t>(props.cbBuffer) +
                                 static_cast<size_t>(props.cbAlign) - 1;
        const auto align = static_cast<uintptr_t>(props.cbAlign);
        buffers.reserve(static_cast<size_t>(props.cBuffers));
        for (LONG i = 0; i < props.cBuffers; ++i) {
            auto* block = new (std::nothrow) BYTE[blockSize];
            if (!block) {
                // Drops the buffers made so far, so buffers is empty again and a later Commit
                // starts afresh.
                FreeBuffers();
                return E_OUTOFMEMORY;
            }
            // The data pointer is aligned; the prefix lies before it.
            auto start =
                reinterpret_cast<uintptr_t>(block) + static_cast<uintptr_t>(props.cbPrefix);
            // Rounds up to the next multiple of align, which works only for powers of two. With
            // prefix 4 and alignment 16, a block at 0x1008 gives start 0x100C and aligned 0x1010,
            // so the data begins 8 bytes into the block.
            uintptr_t aligned = (start + align - 1) & ~(align - 1);
            BYTE* data = block + (aligned - reinterpret_cast<uintptr_t>(block));
            auto* sample = new (std::nothrow) CMediaSample(owner, data, props.cbBuffer);
            if (!sample) {
                delete[] block;
                FreeBuffers();
                return E_OUTOFMEMORY;
            }
            buffers.push_back({sample, block, false});
            idle.push_back(sample);
        }
        return S_OK;
    }
};

CMemAllocator::CMemAllocator(const char* name, LPUNKNOWN pUnk, HRESULT* phr)
    : CUnknown(name, pUnk, phr), m_impl(std::make_unique<Impl>()) {}

CMemAllocator::~CMemAllocator() {
    CAutoLock lock(&m_impl->lock);
    m_impl->committed = false;
    m_impl->FreeBuffers();
}

STDMETHODIMP CMemAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IMemAllocator)) {
        return GetInterface(static_cast<IMemAllocator*>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest,
                                          ALLOCATOR_PROPERTIES* pActual) {
    if (!pRequest || !pActual) {
        return E_POINTER;
    }
    CAutoLock lock(&m_impl->lock);
    if (m_impl->committed) {
        return VFW_E_ALREADY_COMMITTED;
    }
    // Buffers left over from a Decommit still have the old sizes, and Commit would reuse them, so
    // new properties must wait until they are gone.
    if (m_impl->outstanding > 0 || !m_impl->buffers.empty()) {
        return VFW_E_BUFFERS_OUTSTANDING;
    }
    const LONG align = pRequest->cbAlign;
    // A power of two shares no bit with its predecessor: 16 & 15 is 0, while 12 & 11 is 8 and is
    // refused. An alignment of 1 means no constraint.
    if (align <= 0 || (align & (align - 1)) != 0) {
        return VFW_E_BADALIGN;
    }
    if (pRequest->cBuffers < 0 || pRequest->cbBuffer < 0 || pRequest->cbPrefix < 0) {
        return E_INVALIDARG;
    }
    ALLOCATOR_PROPERTIES granted = *pRequest;
    // An oversized request is cut to the limit and not refused, so callers must read the granted
    // size from pActual.
    if (m_impl->maxBufferSize > 0 && granted.cbBuffer > m_impl->maxBufferSize) {
        granted.cbBuffer = m_impl->maxBufferSize;
    }
    // One buffer's block must stay countable in a LONG.
    const int64_t block = int64_t{granted.cbPrefix} + granted.cbBuffer + granted.cbAlign - 1;
    if (block > INT32_MAX) {
        return E_INVALIDARG;
    }
    m_impl->props = granted;
    m_impl->propsSet = true;
    *pActual = granted;
    return S_OK;
}

STDMETHODIMP CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps) {
    if (!pProps) {
        return E_POINTER;
    }
    CAutoLock lock(&m_impl->lock);
    *pProps = m_impl->props;
    return S_OK;
}

STDMETHODIMP CMemAllocator::Commit() {
    CAutoLock lock(&m_impl->lock);
    if (m_impl->committed) {
        return S_OK;
    }
    if (!m_impl->buffers.empty()) {
        // Decommitted with samples still out: take the same buffers back into service.
        m_impl->idle.clear();
        // With 3 buffers and 1 still out, idle gets 2. The third joins it through ReleaseBuffer,
        // which sees committed set again.
        for (Impl::Buffer& buffer : m_impl->buffers) {
            if (!buffer.out) {
                m_impl->idle.push_back(buffer.sample);
            }
        }
    } else {
        // SetProperties accepts zero counts and sizes, so a pool that could never lend anything is
        // caught here.
        if (!m_impl->propsSet || m_impl->props.cBuffers <= 0 || m_impl->props.cbBuffer <= 0) {
            return VFW_E_SIZENOTSET;
        }
        HRESULT hr = m_impl->AllocateBuffers(this);
        if (FAILED(hr)) {
            return hr;
        }
    }
    m_impl->committed = true;
    m_impl->UpdateAvailable();
    return S_OK;
}

STDMETHODIMP CMemAllocator::Decommit() {
    CAutoLock lock(&m_impl->lock);
    if (!m_impl->committed) {
        return S_OK;
    }
    m_impl->committed = false;
    // Nothing more may be lent, and FreeBuffers may be about to delete these samples.
    m_impl->idle.clear();
    if (m_impl->outstanding == 0) {
        m_impl->FreeBuffers();
    }
    m_impl->UpdateAvailable();  // releases every blocked GetBuffer
    return S_OK;
}

STDMETHODIMP CMemAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* /*pStartTime*/,
                                      REFERENCE_TIME* /*pEndTime*/, DWORD /*dwFlags*/) {
    if (!ppBuffer) {
        return E_POINTER;
    }
    *ppBuffer = nullptr;
    CMediaSample* sample = nullptr;
    // The event wakes every waiter, and another thread may take the buffer first, so each pass
    // checks the state again under the lock.
    while (!sample) {
        {
            CAutoLock lock(&m_impl->lock);
            if (!m_impl->committed) {
                return VFW_E_NOT_COMMITTED;
            }
            if (!m_impl->idle.empty()) {
                // The sample returned last is lent first.
                sample = m_impl->idle.back();
                m_impl->idle.pop_back();
                for (Impl::Buffer& buffer : m_impl->buffers) {
                    if (buffer.sample == sample) {
                        buffer.out = true;
                    }
                }
                ++m_impl->outstanding;
                m_impl->UpdateAvailable();
                sample->ResetProperties();
                sample->AddRef();
            }
        }
        if (!sample) {
            // Waits outside the lock, since ReleaseBuffer and Decommit need it to set the event.
            m_impl->available.Wait();
        }
    }
    AddRef();  // every sample out keeps its allocator alive
    *ppBuffer = sample;
    return S_OK;
}

STDMETHODIMP CMemAllocator::ReleaseBuffer(IMediaSample* pBuffer) {
    if (!pBuffer) {
        return E_POINTER;
    }
    {
        CAutoLock lock(&m_impl->lock);
        Impl::Buffer* found = nullptr;
        for (Impl::Buffer& buffer : m_impl->buffers) {
            // Compared as interface pointers, the form in which the caller holds the sample.
            if (static_cast<IMediaSample*>(buffer.sample) == pBuffer) {
                found = &buffer;
            }
        }
        // Refuses a sample of another allocator and one that is already back, either of which
        // would upset the outstanding count.
        if (!found || !found->out) {
            return E_INVALIDARG;
        }
        found->out = false;
        --m_impl->outstanding;
        if (m_impl->committed) {
            m_impl->idle.push_back(found->sample);
        } else if (m_impl->outstanding == 0) {
            // This deletes the returned sample itself and clears the entry found points to, so
            // neither may be used afterwards.
            m_impl->FreeBuffers();  // the Decommit that waited for this buffer
        }
        m_impl->UpdateAvailable();
    }
    // Gives back the reference GetBuffer took. It must come after the lock's scope ends, because
    // the destructor takes that lock and then destroys it.
    Release();  // may destroy the allocator
    return S_OK;
}

void CMemAllocator::SetMaxBufferSize(LONG maxSize) {
    CAutoLock lock(&m_impl->lock);
    // Zero or a negative value removes the limit. It takes effect at the next SetProperties; sizes
    // already granted stay.
    m_impl->maxBufferSize = maxSize > 0 ? maxSize : 0;
}

// CMediaType and the media-type free functions. Format blocks live in task memory so that
// types can cross to COM callers (IEnumMediaTypes::Next, ConnectionMediaType) unchanged.
#include "platform/MediaType.h"

#include <cstring>
#include <utility>

namespace {

// Copies, compares and frees media types whose format block and pUnk reference belong to the
// record holding them. CopyFormat does the allocating for both copy paths: CMediaType::Set, which
// first secures the new block and then frees the old contents, and CopyMediaType, which overwrites
// its target without freeing. FreeMediaType is the common release step behind the destructor,
// assignment and DeleteMediaType. CMediaType's constructors run the default one first, because Set
// and move assignment free whatever the object holds and so need valid pointers or nulls there.
void InitMediaType(AM_MEDIA_TYPE& mt) {
    std::memset(&mt, 0, sizeof(mt));
    mt.bFixedSizeSamples = TRUE;
    mt.lSampleSize = 1;
}

// A copy of the source's format block, or null with *ok false when it cannot be allocated.
// A record that claims a length but holds no block is read as having none.
BYTE* CopyFormat(const AM_MEDIA_TYPE& src, ULONG* length, bool* ok) {
    *ok = true;
    *length = 0;
    // Reporting length 0 here also corrects a copy whose source claims, say, 40 bytes but has no
    // block.
    if (src.cbFormat == 0 || !src.pbFormat) {
        return nullptr;
    }
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(src.cbFormat));
    if (!block) {
        *ok = false;
        return nullptr;
    }
    std::memcpy(block, src.pbFormat, src.cbFormat);
    *length = src.cbFormat;
    return block;
}

bool FormatsEqual(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
    if (a.cbFormat != b.cbFormat) {
        return false;
    }
    if (a.cbFormat == 0) {
        return true;
    }
    // Equal non-zero lengths without bytes to compare: two missing blocks count as equal, one
    // missing block does not. This also keeps null away from memcmp.
    if (!a.pbFormat || !b.pbFormat) {
        return a.pbFormat == b.pbFormat;
    }
    return std::memcmp(a.pbFormat, b.pbFormat, a.cbFormat) == 0;
}

}  // namespace

CMediaType::CMediaType() : AM_MEDIA_TYPE() {
    InitMediaType(*this);
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& mt) : CMediaType() {
    Set(mt);
}

CMediaType::CMediaType(const CMediaType& mt) : CMediaType() {
    Set(mt);
}

CMediaType& CMediaType::operator=(const CMediaType& mt) {
    Set(mt);
    return *this;
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& mt) {
    Set(mt);
    return *this;
}

CMediaType::CMediaType(CMediaType&& mt) noexcept : CMediaType() {
    *this = std::move(mt);
}

CMediaType& CMediaType::operator=(CMediaType&& mt) noexcept {
    // Self-move must be skipped, as the free below would destroy the very contents being moved.
    if (this != &mt) {
        FreeMediaType(*this);
        static_cast<AM_MEDIA_TYPE&>(*this) = mt;
        // The block and the pUnk reference now belong to this object. Resetting the source keeps
        // its destructor from releasing them a second time.
        InitMediaType(mt);
    }
    return *this;
}

CMediaType::~CMediaType() {
    FreeMediaType(*this);
}

bool CMediaType::operator==(const CMediaType& mt) const {
    return MediaTypesEqual(*this, mt);
}

void CMediaType::SetSampleSize(ULONG size) {
    lSampleSize = size;
    // The two members move together: size 188 gives fixed-size samples, size 0 variable-size ones.
    bFixedSizeSamples = size != 0 ? TRUE : FALSE;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!block) {
        return nullptr;
    }
    std::memset(block, 0, length);
    // The old block is freed only once the new one exists, so a failed allocation leaves the
    // format as it was.
    CoTaskMemFree(pbFormat);
    pbFormat = block;
    cbFormat = length;
    return block;
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length) {
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!block) {
        return nullptr;
    }
    // Bytes worth keeping: growing from 40 to 64 keeps 40 and zeroes 24, shrinking from 40 to 16
    // keeps 16 and zeroes none. Without an old block nothing is kept, whatever cbFormat says.
    ULONG kept = pbFormat ? (cbFormat < length ? cbFormat : length) : 0;
    if (kept) {
        std::memcpy(block, pbFormat, kept);
    }
    std::memset(block + kept, 0, length - kept);
    CoTaskMemFree(pbFormat);
    pbFormat = block;
    cbFormat = length;
    return block;
}

BOOL CMediaType::SetFormat(const BYTE* format, ULONG length) {
    // Length 0 means no format at all and succeeds even with a null pointer; for any other length
    // a null pointer gives FALSE and the old format stays.
    if (length == 0) {
        ResetFormatBuffer();
        return TRUE;
    }
    if (!format || !AllocFormatBuffer(length)) {
        return FALSE;
    }
    std::memcpy(pbFormat, format, length);
    return TRUE;
}

void CMediaType::ResetFormatBuffer() {
    CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& mt) {
    if (&mt == this) {
        return S_OK;
    }
    bool ok = false;
    ULONG length = 0;
    BYTE* block = CopyFormat(mt, &length, &ok);
    if (!ok) {
        return E_OUTOFMEMORY;
    }
    // The new reference is taken before the old one is dropped, because both types may hold the
    // same object and the release could otherwise destroy it.
    if (mt.pUnk) {
        mt.pUnk->AddRef();
    }
    FreeMediaType(*this);
    // Copies every member, including the source's block pointer, which the next two lines must
    // replace so that the two types never share a block.
    static_cast<AM_MEDIA_TYPE&>(*this) = mt;
    pbFormat = block;
    cbFormat = length;
    return S_OK;
}

bool CMediaType::IsPartiallySpecified() const {
    return majortype == GUID_NULL || subtype == GUID_NULL || formattype == GUID_NULL;
}

bool CMediaType::MatchesPartial(const AM_MEDIA_TYPE& partial) const {
    if (partial.majortype != GUID_NULL && partial.majortype != majortype) {
        return false;
    }
    if (partial.subtype != GUID_NULL && partial.subtype != subtype) {
        return false;
    }
    // The format block is compared only when the partial type names a format type. With GUID_NULL
    // there, its block is ignored, and with cbFormat 0 any block of the named format fits.
    if (partial.formattype != GUID_NULL) {
        if (partial.formattype != formattype) {
            return false;
        }
        if (partial.cbFormat != 0 && !FormatsEqual(partial, *this)) {
            return false;
        }
    }
    return true;
}

bool MediaTypesEqual(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
    return a.majortype == b.majortype && a.subtype == b.subtype && a.formattype == b.formattype &&
           FormatsEqual(a, b);
}

void FreeMediaType(AM_MEDIA_TYPE& mt) {
    if (mt.pbFormat) {
        CoTaskMemFree(mt.pbFormat);
    }
    mt.pbFormat = nullptr;
    mt.cbFormat = 0;
    if (mt.pUnk) {
        IUnknown* unk = mt.pUnk;
        // Cleared before the call, so the record no longer points at the object while Release
        // runs.
        mt.pUnk = nullptr;
        unk->Release();
    }
}

void DeleteMediaType(AM_MEDIA_TYPE* pmt) {
    if (pmt) {
        FreeMediaType(*pmt);
        CoTaskMemFree(pmt);
    }
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* pmtTarget, const AM_MEDIA_TYPE* pmtSource) {
    if (!pmtTarget || !pmtSource) {
        return E_POINTER;
    }
    if (pmtTarget == pmtSource) {
        return S_OK;
    }
    bool ok = false;
    ULONG length = 0;
    BYTE* block = CopyFormat(*pmtSource, &length, &ok);
    *pmtTarget = *pmtSource;
    pmtTarget->pbFormat = block;
    pmtTarget->cbFormat = length;
    // The member-wise copy duplicated the pointer, so the target needs a reference of its own.
    // This happens even when the format copy failed, which leaves a record that FreeMediaType can
    // clean up.
    if (pmtTarget->pUnk) {
        pmtTarget->pUnk->AddRef();
    }
    return ok ? S_OK : E_OUTOFMEMORY;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* pSrc) {
    if (!pSrc) {
        return nullptr;
    }
    auto* pmt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!pmt) {
        return nullptr;
    }
    if (FAILED(CopyMediaType(pmt, pSrc))) {
        // After a failed format copy the record may still hold a pUnk reference, so it goes
        // through DeleteMediaType and not plain CoTaskMemFree.
        DeleteMediaType(pmt);
        return nullptr;
    }
    return pmt;
}

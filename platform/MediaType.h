// Media-type support: a deep-copying AM_MEDIA_TYPE and the free functions that COM callers use
// for types travelling in task memory.
#pragma once
#include "platform/platform.h"

// An AM_MEDIA_TYPE that owns its format block (task memory) and copies it deeply.
// A new CMediaType has bFixedSizeSamples TRUE, lSampleSize 1 and everything else zero.
class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    explicit CMediaType(const AM_MEDIA_TYPE& mt);  // deep copy
    CMediaType(const CMediaType& mt);
    CMediaType& operator=(const CMediaType& mt);
    CMediaType& operator=(const AM_MEDIA_TYPE& mt);
    CMediaType(CMediaType&& mt) noexcept;
    CMediaType& operator=(CMediaType&& mt) noexcept;
    ~CMediaType();

    // Equal when major type, subtype and format type are equal, the format lengths are equal,
    // and the length is 0 or the format bytes are identical.
    bool operator==(const CMediaType& mt) const;
    bool operator!=(const CMediaType& mt) const { return !(*this == mt); }

    const GUID* Type() const { return &majortype; }
    void SetType(const GUID* type) { majortype = *type; }
    const GUID* Subtype() const { return &subtype; }
    void SetSubtype(const GUID* type) { subtype = *type; }
    const GUID* FormatType() const { return &formattype; }
    void SetFormatType(const GUID* type) { formattype = *type; }
    void SetSampleSize(ULONG size);  // 0 makes the samples variable-size
    ULONG GetSampleSize() const { return lSampleSize; }
    void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }
    BOOL IsFixedSize() const { return bFixedSizeSamples; }

    ULONG FormatLength() const { return cbFormat; }
    BYTE* Format() const { return pbFormat; }
    // Replaces the format block by a zeroed one of the given length; null on failure.
    BYTE* AllocFormatBuffer(ULONG length);
    // Resizes the format block keeping its first bytes; new bytes are zero. Null on failure
    // (the old block then stays).
    BYTE* ReallocFormatBuffer(ULONG length);
    // Copies length bytes into a new format block. FALSE on allocation failure.
    BOOL SetFormat(const BYTE* format, ULONG length);
    void ResetFormatBuffer();
    // Deep copy of another type into this one. E_OUTOFMEMORY on failure (this one unchanged).
    HRESULT Set(const AM_MEDIA_TYPE& mt);

    // A partial type leaves major type, subtype or format type as GUID_NULL: "any".
    bool IsPartiallySpecified() const;
    // This (complete) type fits the partial one: every member the partial type names is equal,
    // and the format block too when the partial type carries one.
    bool MatchesPartial(const AM_MEDIA_TYPE& partial) const;
};

// The equality of CMediaType::operator== for plain records.
bool MediaTypesEqual(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b);

// Frees the format block (and the pUnk reference) of a type, leaving it without a format.
void FreeMediaType(AM_MEDIA_TYPE& mt);
// Frees a type allocated in task memory with CreateMediaType, format block included.
void DeleteMediaType(AM_MEDIA_TYPE* pmt);
// Deep copy into a caller's record, which is overwritten without being freed. E_OUTOFMEMORY
// when the format block cannot be allocated (the target then has no format block).
HRESULT CopyMediaType(AM_MEDIA_TYPE* pmtTarget, const AM_MEDIA_TYPE* pmtSource);
// A deep copy in task memory (for IEnumMediaTypes::Next), or null.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* pSrc);

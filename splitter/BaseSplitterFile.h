// Cached big-endian byte reader over an upstream IAsyncReader: the one through which container
// parsers read their input. Holds one reference to the reader for its lifetime and owns a
// 2048-byte read cache. Used by one thread at a time; it has no lock.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <memory>

class CBaseSplitterFile {
public:
    // Takes a reference to `reader`, measures the source and allocates the cache. `hr` receives
    // the outcome: E_UNEXPECTED for a null reader, E_FAIL for a source whose length is unknown,
    // zero or still growing, E_OUTOFMEMORY when the cache cannot be had, S_OK otherwise. An object
    // whose outcome is a failure is only fit to be destroyed.
    CBaseSplitterFile(IAsyncReader* reader, HRESULT& hr);
    virtual ~CBaseSplitterFile();

    CBaseSplitterFile(const CBaseSplitterFile&) = delete;
    CBaseSplitterFile& operator=(const CBaseSplitterFile&) = delete;

    // Moves the read position, clamped to 0..TotalLength(), and drops the look-ahead. The cache
    // stays: a later read inside the cached window is served from memory.
    virtual void Seek(LONGLONG position);
    // Delivers `count` bytes from the physical position. S_OK when all came, S_FALSE when the end
    // of the source came first (the bytes before it are delivered), otherwise the upstream failure,
    // unchanged. E_POINTER for a null buffer even when `count` is 0.
    [[nodiscard]] virtual HRESULT Read(BYTE* buffer, LONGLONG count);

    // Logical position: the physical one less the bytes held by a look-ahead.
    LONGLONG Tell() const;
    LONGLONG TotalLength() const { return SourceLength; }
    // The upstream reader, for a second reader over the same source; not AddRef'd, valid while
    // this object lives.
    IAsyncReader* Source() const { return AsyncReader; }
    LONGLONG BytesLeft() const;
    // For a read that would run past the end: the position at the end, as such a read would
    // leave it, and S_FALSE, as it would return.
    HRESULT EndOfFile();

    // Seek(Tell()) then Read: the read parsers use, harmless after a look-ahead.
    [[nodiscard]] HRESULT ReadBytes(BYTE* buffer, LONGLONG count);
    // Big-endian integers; the value is meaningful only when the result is S_OK.
    [[nodiscard]] HRESULT ReadU8(BYTE& value);
    [[nodiscard]] HRESULT ReadU16BE(WORD& value);
    [[nodiscard]] HRESULT ReadU32BE(DWORD& value);
    // The next four bytes as a big-endian value without moving the logical position; 0 when fewer
    // than four can be read.
    DWORD PeekU32BE();

    // The bytes the upstream reads delivered so far: what a bounded search may spend.
    LONGLONG BytesFetched() const { return Fetched; }

private:
    uint64_t BitBuffer = 0;
    int32_t BitCount = 0;
    IAsyncReader* AsyncReader = nullptr;  // one reference held
    std::unique_ptr<BYTE[]> CacheBuffer;  // owned, CacheCapacity bytes
    LONGLONG CacheStart = 0;
    LONGLONG CacheFill = 0;
    LONGLONG CacheCapacity = 0;
    LONGLONG Position = 0;
    LONGLONG SourceLength = 0;
    LONGLONG Fetched = 0;
};

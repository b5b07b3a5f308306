/*
 * Reads bytes from a pull source through a single cached window and assembles big-endian integers
 * from them. The typed reads go through ReadBytes, which first gives back bytes held by a
 * look-ahead, and then through Read, which drains the cache, fetches large stretches directly and
 * refills the window for the rest. Position is where the next physical read starts, and it runs
 * ahead of Tell by the whole bytes counted in BitCount.
 */
#include "splitter/BaseSplitterFile.h"

#include <cstring>
#include <new>

namespace {

constexpr LONGLONG kCacheSize = 2048;

LONGLONG Smaller(LONGLONG a, LONGLONG b) {
    return a < b ? a : b;
}

}  // namespace

CBaseSplitterFile::CBaseSplitterFile(IAsyncReader* reader, HRESULT& hr) : AsyncReader(reader) {
    if (!AsyncReader) {
        hr = E_UNEXPECTED;
        return;
    }
    // Taken before the length check, so the destructor's Release has a matching reference on the
    // later failure paths too.
    AsyncReader->AddRef();

    LONGLONG total = 0;
    LONGLONG available = 0;
    HRESULT lengthResult = AsyncReader->Length(&total, &available);
    SourceLength = total;
    // A source that is still arriving cannot be parsed: the reader never waits for bytes.
    if (FAILED(lengthResult) || total <= 0 || total != available) {
        hr = E_FAIL;
        return;
    }

    CacheBuffer.reset(new (std::nothrow) BYTE[kCacheSize]);
    if (!CacheBuffer) {
        hr = E_OUTOFMEMORY;
        return;
    }
    CacheCapacity = kCacheSize;
    CacheFill = 0;
    hr = S_OK;
}

CBaseSplitterFile::~CBaseSplitterFile() {
    CacheBuffer.reset();
    if (AsyncReader) {
        AsyncReader->Release();
    }
}

void CBaseSplitterFile::Seek(LONGLONG position) {
    if (position < 0) {
        position = 0;
    } else if (position > SourceLength) {
        position = SourceLength;
    }
    Position = position;
    // Clearing the count is enough: old bits left in BitBuffer are shifted above the 32 that the
    // next peek returns.
    BitCount = 0;
}

HRESULT CBaseSplitterFile::Read(BYTE* buffer, LONGLONG count) {
    if (!AsyncReader) {
        return E_NOINTERFACE;
    }
    if (!buffer) {
        return E_POINTER;
    }

    // Whatever the cache holds from Position on goes first.
    if (CacheStart <= Position && Position < CacheStart + CacheFill) {
        // With a window of 2048 bytes at 1000 and Position 3000, a request for 100 takes 48 here
        // and leaves 52 for the loops below.
        LONGLONG n = Smaller(count, CacheStart + CacheFill - Position);
        std::memcpy(buffer, CacheBuffer.get() + (Position - CacheStart), static_cast<size_t>(n));
        buffer += n;
        Position += n;
        count -= n;
    }

    // Whole windows go straight into the caller's buffer so large payloads are copied once.
    while (count > CacheCapacity) {
        HRESULT hr = AsyncReader->SyncRead(Position, static_cast<LONG>(CacheCapacity), buffer);
        if (hr != S_OK) {
            return hr;
        }
        Fetched += CacheCapacity;
        buffer += CacheCapacity;
        Position += CacheCapacity;
        count -= CacheCapacity;
    }

    while (count > 0) {
        // Near the end the window shrinks: at 4000 of 5000 bytes, fill is 1000.
        LONGLONG fill = Smaller(TotalLength() - Position, CacheCapacity);
        LONGLONG n = Smaller(count, fill);
        if (n <= 0) {
            return S_FALSE;
        }
        // A failed fill may have overwritten part of the window: the cache is empty until the
        // call has succeeded.
        CacheFill = 0;
        HRESULT hr = AsyncReader->SyncRead(Position, static_cast<LONG>(fill), CacheBuffer.get());
        if (hr != S_OK) {
            return hr;
        }
        // Counts the whole window, even when the caller wanted one byte.
        Fetched += fill;
        CacheStart = Position;
        CacheFill = fill;
        std::memcpy(buffer, CacheBuffer.get(), static_cast<size_t>(n));
        buffer += n;
        Position += n;
        count -= n;
    }
    return S_OK;
}

LONGLONG CBaseSplitterFile::Tell() const {
    return Position - (BitCount >> 3);
}

LONGLONG CBaseSplitterFile::BytesLeft() const {
    LONGLONG left = TotalLength() - Tell();
    return left < 0 ? 0 : left;
}

HRESULT CBaseSplitterFile::EndOfFile() {
    Seek(TotalLength());
    return S_FALSE;
}

HRESULT CBaseSplitterFile::ReadBytes(BYTE* buffer, LONGLONG count) {
    // After a peek at 100, Position is 104 and BitCount 32; this returns to 100, usually still
    // inside the cache.
    Seek(Tell());
    return Read(buffer, count);
}

HRESULT CBaseSplitterFile::ReadU8(BYTE& value) {
    return ReadBytes(&value, 1);
}

HRESULT CBaseSplitterFile::ReadU16BE(WORD& value) {
    BYTE bytes[2] = {};
    HRESULT hr = ReadBytes(bytes, 2);
    value = static_cast<WORD>((bytes[0] << 8) | bytes[1]);
    return hr;
}

HRESULT CBaseSplitterFile::ReadU32BE(DWORD& value) {
    BYTE bytes[4] = {};
    HRESULT hr = ReadBytes(bytes, 4);
    // The casts keep the shift unsigned; a byte of 0x80 or more shifted by 24 as int would reach
    // the sign bit.
    value = (static_cast<DWORD>(bytes[0]) << 24) | (static_cast<DWORD>(bytes[1]) << 16) |
            (static_cast<DWORD>(bytes[2]) << 8) | bytes[3];
    return hr;
}

DWORD CBaseSplitterFile::PeekU32BE() {
    // A repeated peek finds 32 bits held and reads nothing. If the source ends early, the bytes
    // already taken stay counted, so Tell does not move.
    while (BitCount < 32) {
        BYTE next = 0;
        if (Read(&next, 1) != S_OK) {
            return 0;
        }
        BitBuffer = (BitBuffer << 8) | next;
        BitCount += 8;
    }
    return static_cast<DWORD>(BitBuffer >> (BitCount - 32));
}

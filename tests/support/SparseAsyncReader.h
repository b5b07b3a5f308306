// An IAsyncReader over a SparseFile, for tests of files beyond 4 GiB. The file does not change
// once the reader is made, so reads are thread safe without a lock; they are counted. Reference
// counted like any COM object (AsyncReaderBase): Create hands out the first reference and the
// object deletes itself at the last Release.
#pragma once

#include "platform/platform.h"
#include "host/AsyncReaderBase.h"
#include "host/ComRef.h"
#include "tests/support/SparseFile.h"

#include <atomic>
#include <cstdint>

class SparseAsyncReader : public AsyncReaderBase {
public:
    static ComRef<SparseAsyncReader> Create(rmtest::SparseFile file);

    // The file's bytes at `position`: S_OK when all `length` came, S_FALSE when the file ended
    // first (the bytes before its end are copied), E_INVALIDARG for a negative position or
    // length, E_POINTER for a null buffer.
    STDMETHODIMP SyncRead(LONGLONG position, LONG length, BYTE* buffer) override;
    // The file's size for both counts.
    STDMETHODIMP Length(LONGLONG* total, LONGLONG* available) override;

    // What the SyncRead calls so far delivered, in bytes.
    uint64_t BytesRead() const { return Delivered.load(); }

private:
    explicit SparseAsyncReader(rmtest::SparseFile file) : File(std::move(file)) {}
    ~SparseAsyncReader() override = default;

    const rmtest::SparseFile File;
    std::atomic<uint64_t> Delivered{0};
};

/*
 * Clamps each request to the file's size before handing it to the SparseFile, whose Read does no
 * bounds check of its own.
 */
#include "tests/support/SparseAsyncReader.h"

ComRef<SparseAsyncReader> SparseAsyncReader::Create(rmtest::SparseFile file) {
    return ComRef<SparseAsyncReader>::Adopt(new SparseAsyncReader(std::move(file)));
}

STDMETHODIMP SparseAsyncReader::SyncRead(LONGLONG position, LONG length, BYTE* buffer) {
    if (position < 0 || length < 0) {
        return E_INVALIDARG;
    }
    if (!buffer) {
        return E_POINTER;
    }
    // At or past the end nothing is left: with Size 100, 30 bytes from 90 copy 10 and give
    // S_FALSE.
    const LONGLONG left = position < File.Size ? File.Size - position : 0;
    const LONGLONG count = left < length ? left : length;
    if (count > 0) {
        File.Read(position, static_cast<size_t>(count), buffer);
        Delivered += static_cast<uint64_t>(count);
    }
    return count == length ? S_OK : S_FALSE;
}

STDMETHODIMP SparseAsyncReader::Length(LONGLONG* total, LONGLONG* available) {
    if (!total || !available) {
        return E_POINTER;
    }
    *total = *available = File.Size;
    return S_OK;
}

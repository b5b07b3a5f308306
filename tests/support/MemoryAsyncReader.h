// An IAsyncReader over bytes in memory, for tests. Records every SyncRead and can be told to fail
// or shorten a chosen call, or to report other lengths. Reference counted like any COM object
// (AsyncReaderBase): Create hands out the first reference and the object deletes itself at the
// last Release. All methods are thread safe (one mutex), so a streaming thread may read while a
// test inspects it.
#pragma once

#include "platform/platform.h"
#include "host/AsyncReaderBase.h"
#include "host/ComRef.h"

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <vector>

class MemoryAsyncReader : public AsyncReaderBase {
public:
    struct SyncReadCall {
        LONGLONG Position = 0;
        LONG Length = 0;
        HRESULT Result = S_OK;

        bool operator==(const SyncReadCall&) const = default;
        friend void PrintTo(const SyncReadCall& call, std::ostream* os) {
            *os << "{" << call.Position << ", " << call.Length << ", 0x" << std::hex
                << static_cast<uint32_t>(call.Result) << std::dec << "}";
        }
    };

    static ComRef<MemoryAsyncReader> Create(std::vector<BYTE> data);

    // IAsyncReader. Only SyncRead and Length do anything; the rest return E_NOTIMPL.
    // Copies the bytes at `position`: S_OK when all `length` came, S_FALSE when the data ended
    // first (the bytes before the end are copied), E_INVALIDARG for a negative position or
    // length, E_POINTER for a null buffer; or what a rule below says.
    STDMETHODIMP SyncRead(LONGLONG position, LONG length, BYTE* buffer) override;
    // The data size for both counts unless SetReportedLength or FailLength says otherwise.
    STDMETHODIMP Length(LONGLONG* total, LONGLONG* available) override;

    // Rules, keyed by the 0-based number of the SyncRead call counted from creation.
    // The call returns `result`; with `scribble` it first overwrites the whole buffer with 0xEE,
    // as a source that failed half-way may.
    void FailSyncRead(size_t call, HRESULT result, bool scribble = false);
    // Every call from `call` on returns `result`.
    void FailSyncReadsFrom(size_t call, HRESULT result);
    // The call copies at most `delivered` bytes and returns S_FALSE.
    void ShortenSyncRead(size_t call, LONG delivered);

    void SetReportedLength(LONGLONG total, LONGLONG available);
    void FailLength(HRESULT result);

    std::vector<SyncReadCall> Calls() const;
    size_t CallCount() const;
    void ClearCalls();  // forgets the record; call numbering goes on
    using AsyncReaderBase::RefCount;
    size_t Size() const { return Data.size(); }

private:
    explicit MemoryAsyncReader(std::vector<BYTE> data);
    ~MemoryAsyncReader() override = default;

    const std::vector<BYTE> Data;
    mutable std::mutex Lock;
    std::vector<SyncReadCall> Recorded;
    size_t NextCall = 0;
    std::map<size_t, std::pair<HRESULT, bool>> Failures;
    std::optional<std::pair<size_t, HRESULT>> FailFrom;
    std::map<size_t, LONG> ShortReads;
    std::optional<std::pair<LONGLONG, LONGLONG>> ReportedLength;
    HRESULT LengthResult = S_OK;
};

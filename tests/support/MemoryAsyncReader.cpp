/*
 * Serves reads from memory while a test scripts failures, short reads and false lengths. Each
 * SyncRead takes the next call number, looks it up in the scripted tables, and otherwise copies
 * from Data; the outcome is recorded either way. One mutex covers the script, the numbering and
 * the record, so reads on several threads run one after another.
 */
#include "tests/support/MemoryAsyncReader.h"

#include <cstring>

ComRef<MemoryAsyncReader> MemoryAsyncReader::Create(std::vector<BYTE> data) {
    return ComRef<MemoryAsyncReader>::Adopt(new MemoryAsyncReader(std::move(data)));
}

MemoryAsyncReader::MemoryAsyncReader(std::vector<BYTE> data) : Data(std::move(data)) {}

STDMETHODIMP MemoryAsyncReader::SyncRead(LONGLONG position, LONG length, BYTE* buffer) {
    std::lock_guard<std::mutex> guard(Lock);
    const size_t call = NextCall++;
    HRESULT result = S_OK;
    // A failure set for this exact call wins over the open-ended one, and both come before the
    // argument checks.
    if (auto failure = Failures.find(call); failure != Failures.end()) {
        result = failure->second.first;
        if (failure->second.second && buffer && length > 0) {
            // Overwrites the caller's buffer, so that code which uses it after a failed read gets
            // wrong bytes instead of plausible old ones.
            std::memset(buffer, 0xEE, static_cast<size_t>(length));
        }
    } else if (FailFrom && call >= FailFrom->first) {
        result = FailFrom->second;
    } else if (position < 0 || length < 0) {
        result = E_INVALIDARG;
    } else if (!buffer) {
        result = E_POINTER;
    } else {
        const LONGLONG size = static_cast<LONGLONG>(Data.size());
        LONGLONG count = position < size ? size - position : 0;
        if (count > length) {
            count = length;
        }
        // The script can only lower the count: with 100 bytes asked and available, a limit of 40
        // copies 40 and returns S_FALSE, while a limit of 200 changes nothing. A negative limit
        // delivers none.
        if (auto shortRead = ShortReads.find(call);
            shortRead != ShortReads.end() && count > shortRead->second) {
            count = shortRead->second < 0 ? 0 : shortRead->second;
        }
        if (count > 0) {
            std::memcpy(buffer, Data.data() + position, static_cast<size_t>(count));
        }
        result = count == length ? S_OK : S_FALSE;
    }
    Recorded.push_back({position, length, result});
    return result;
}

STDMETHODIMP MemoryAsyncReader::Length(LONGLONG* total, LONGLONG* available) {
    if (!total || !available) {
        return E_POINTER;
    }
    std::lock_guard<std::mutex> guard(Lock);
    // A failure leaves both out-parameters untouched; a success code other than S_OK still fills
    // them and is returned below.
    if (FAILED(LengthResult)) {
        return LengthResult;
    }
    if (ReportedLength) {
        *total = ReportedLength->first;
        *available = ReportedLength->second;
    } else {
        *total = *available = static_cast<LONGLONG>(Data.size());
    }
    return LengthResult;
}

void MemoryAsyncReader::FailSyncRead(size_t call, HRESULT result, bool scribble) {
    std::lock_guard<std::mutex> guard(Lock);
    Failures[call] = {result, scribble};
}

void MemoryAsyncReader::FailSyncReadsFrom(size_t call, HRESULT result) {
    std::lock_guard<std::mutex> guard(Lock);
    FailFrom = std::make_pair(call, result);
}

void MemoryAsyncReader::ShortenSyncRead(size_t call, LONG delivered) {
    std::lock_guard<std::mutex> guard(Lock);
    ShortReads[call] = delivered;
}

void MemoryAsyncReader::SetReportedLength(LONGLONG total, LONGLONG available) {
    std::lock_guard<std::mutex> guard(Lock);
    // Changes just what Length reports; SyncRead still ends at the real size of Data.
    ReportedLength = std::make_pair(total, available);
}

void MemoryAsyncReader::FailLength(HRESULT result) {
    std::lock_guard<std::mutex> guard(Lock);
    LengthResult = result;
}

std::vector<MemoryAsyncReader::SyncReadCall> MemoryAsyncReader::Calls() const {
    std::lock_guard<std::mutex> guard(Lock);
    return Recorded;
}

size_t MemoryAsyncReader::CallCount() const {
    std::lock_guard<std::mutex> guard(Lock);
    return Recorded.size();
}

void MemoryAsyncReader::ClearCalls() {
    std::lock_guard<std::mutex> guard(Lock);
    // NextCall is not reset, so scripted call numbers go on counting from the reader's earlier
    // reads.
    Recorded.clear();
}

// The whole index of a file in memory (tests/support/WholeIndexRun.h), for the tests of the scan
// beside playback and of the search of the data.
#pragma once

#include "tests/support/MemoryAsyncReader.h"
#include "tests/support/WholeIndexRun.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace rmsplittest {

using rmtest::WholeScan;

inline WholeScan ScanOnThisThread(const std::vector<BYTE>& bytes) {
    auto reader = MemoryAsyncReader::Create(bytes);
    HRESULT hr = E_FAIL;
    CRMFile file(reader.Get(), hr);
    EXPECT_TRUE(SUCCEEDED(hr));
    return rmtest::ScanWholeFile(file);
}

inline bool SameEntries(const std::vector<RMIndexEntry>& a, const std::vector<RMIndexEntry>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.TimestampMs == y.TimestampMs && x.FileOffset == y.FileOffset &&
               x.PacketNumber == y.PacketNumber;
    });
}

}  // namespace rmsplittest

inline void PrintTo(const DemuxStart& start, std::ostream* os) {
    *os << "{chunk " << (start.Chunk ? static_cast<long long>(*start.Chunk) : -1LL) << ", at "
        << start.ResumePos << "}";
}

// What the whole index of a file without an index chunk says: the entries and the duration of
// one scan of every packet header on the test's thread (ScanRMIndex), and where a run to a time
// starts with them (FindDemuxStart). The reference the scan beside playback and the search of the
// data are held to.
#pragma once

#include "realmedia/container/RMFile.h"
#include "realmedia/container/RMIndexScan.h"
#include "realmedia/splitter/DemuxStart.h"
#include "tests/support/MemoryAsyncReader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace rmsplittest {

struct WholeScan : RMIndexScanObserver {
    bool OnPacket(const RMMediaPacket&, const RMIndexEntry* entry) override {
        if (entry) {
            Entries.push_back(*entry);
        }
        return true;
    }
    std::vector<RMIndexEntry> Entries;
    std::vector<RMDataChunkInfo> Chunks;
    REFERENCE_TIME Duration = 0;

    DemuxStart StartAt(REFERENCE_TIME target) const {
        return FindDemuxStart(Chunks, Entries, target);
    }
};

inline WholeScan ScanOnThisThread(const std::vector<BYTE>& bytes) {
    auto reader = MemoryAsyncReader::Create(bytes);
    HRESULT hr = E_FAIL;
    CRMFile file(reader.Get(), hr);
    EXPECT_TRUE(SUCCEEDED(hr));
    WholeScan scan;
    scan.Chunks = file.DataChunks;
    scan.Duration =
        REFERENCE_TIME{ScanRMIndex(file, file.DataChunks, file.FindIndexStream(), scan)} * 10000;
    return scan;
}

inline bool SameEntries(const std::vector<RMIndexEntry>& a, const std::vector<RMIndexEntry>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.TimestampMs == y.TimestampMs && x.FileOffset == y.FileOffset &&
               x.PacketNumber == y.PacketNumber;
    });
}

}  // namespace rmsplittest

inline bool operator==(const DemuxStart& a, const DemuxStart& b) {
    return a.Chunk == b.Chunk && a.ChunkPacketIndex == b.ChunkPacketIndex &&
           a.ResumePos == b.ResumePos && a.ChunkEnd == b.ChunkEnd;
}

inline void PrintTo(const DemuxStart& start, std::ostream* os) {
    *os << "{chunk " << (start.Chunk ? static_cast<long long>(*start.Chunk) : -1LL) << ", packet "
        << start.ChunkPacketIndex << ", at " << start.ResumePos;
    if (start.ChunkEnd) {
        *os << ", up to " << *start.ChunkEnd;
    }
    *os << "}";
}

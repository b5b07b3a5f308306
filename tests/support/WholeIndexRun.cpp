#include "tests/support/WholeIndexRun.h"

#include <algorithm>

namespace rmtest {

bool WholeScan::OnPacket(const RMMediaPacket&, const RMIndexEntry* entry) {
    if (entry) {
        Entries.push_back(*entry);
    }
    return true;
}

DemuxStart WholeScan::StartAt(REFERENCE_TIME target) const {
    return FindDemuxStart(Chunks, Entries, target);
}

WholeScan ScanWholeFile(CRMFile& file) {
    WholeScan scan;
    scan.Chunks = file.DataChunks;
    scan.Duration =
        REFERENCE_TIME{ScanRMIndex(file, file.DataChunks, file.FindIndexStream(), scan)} * 10000;
    return scan;
}

std::vector<LONGLONG> FirstChunkRun(CRMFile& file, const DemuxStart& start) {
    std::vector<LONGLONG> positions;
    if (!start.Chunk || *start.Chunk >= file.DataChunks.size()) {
        return positions;
    }
    const RMDataChunkInfo& chunk = file.DataChunks[*start.Chunk];
    const LONGLONG end =
        start.ChunkEnd ? *start.ChunkEnd : DataChunkEnd(file.DataChunks, *start.Chunk);
    const DWORD count = chunk.PacketCount - std::min(start.ChunkPacketIndex, chunk.PacketCount);
    file.Seek(start.ResumePos ? start.ResumePos : chunk.FirstPacketPos);
    RMMediaPacket packet;
    for (DWORD j = 0; (start.ChunkEnd || j < count) && file.Tell() < end; ++j) {
        const LONGLONG at = file.Tell();
        if (file.ReadPacket(packet, false) != S_OK) {
            break;
        }
        positions.push_back(at);
    }
    return positions;
}

}  // namespace rmtest

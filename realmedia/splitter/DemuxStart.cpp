#include "realmedia/splitter/DemuxStart.h"

#include "realmedia/container/RMIndexScan.h"

namespace {

DemuxStart StartOfData(const std::vector<RMDataChunkInfo>& chunks) {
    DemuxStart result;
    if (!chunks.empty()) {
        result.Chunk = 0;
        result.ResumePos = chunks.front().FirstPacketPos;
    }
    return result;
}

}  // namespace

DemuxStart FindDemuxStart(const std::vector<RMDataChunkInfo>& chunks,
                          const std::vector<RMIndexEntry>& index, REFERENCE_TIME start) {
    if (start <= 0) {
        return StartOfData(chunks);
    }
    const LONGLONG ms = start / 10000;
    for (auto it = index.rbegin(); it != index.rend(); ++it) {
        if (it->TimestampMs > ms) {
            continue;
        }
        // A position outside the data is no place to read packets from.
        const std::optional<size_t> c = DataChunkHolding(chunks, it->FileOffset);
        if (!c) {
            continue;
        }
        DWORD before = 0;
        for (size_t i = 0; i < *c; ++i) {
            before += chunks[i].PacketCount;
        }
        DemuxStart result;
        result.Chunk = *c;
        result.ChunkPacketIndex = it->PacketNumber - before;
        result.ResumePos = it->FileOffset;
        if (result.ChunkPacketIndex >= chunks[*c].PacketCount) {
            result.ChunkPacketIndex = 0;
            result.ResumePos = chunks[*c].FirstPacketPos;
        }
        return result;
    }
    return StartOfData(chunks);
}

DemuxStart DemuxStartAt(const RMSeekPoint& point) {
    DemuxStart start;
    start.Chunk = point.Chunk;
    start.ChunkPacketIndex = point.ChunkPacketIndex.value_or(0);
    start.ResumePos = point.Position;
    if (!point.ChunkPacketIndex) {
        start.ChunkEnd = point.ChunkEnd;
    }
    return start;
}

/*
 * Maps a start time to a chunk and file position by walking the index from its end, falling back
 * to the first chunk's first packet.
 */
#include "realmedia/splitter/DemuxStart.h"

#include "realmedia/container/RMPacketCursor.h"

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
    // Rounds down to the index's milliseconds: 15,009,999 units give 1500, so an entry at 1500
    // still qualifies.
    const LONGLONG ms = start / kReferenceTimePerMs;
    for (auto it = index.rbegin(); it != index.rend(); ++it) {
        if (it->TimestampMs > ms) {
            continue;
        }
        // A position outside the data is no place to read packets from.
        const std::optional<size_t> c = DataChunkHolding(chunks, it->FileOffset);
        // A rejected entry only moves the search on to an earlier one.
        if (c) {
            return {*c, it->FileOffset};
        }
    }
    return StartOfData(chunks);
}

DemuxStart DemuxStartAt(const RMSeekPoint& point) {
    return {point.Chunk, point.Position};
}

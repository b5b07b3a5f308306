/*
 * Collects a scan's index entries together with the data chunks, so that start positions can be
 * computed from them later, and lists the packets read from such a start.
 */
#include "tests/support/WholeIndexRun.h"

#include "realmedia/container/RMPacketCursor.h"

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
    // The scan is its own observer: OnPacket fills Entries during this call, and the returned
    // milliseconds become Duration.
    scan.Duration =
        RMMsToTime(ScanRMIndex(file, PacketLayoutOf(file), file.FindIndexStream(), scan));
    return scan;
}

std::vector<LONGLONG> FirstChunkRun(CRMFile& file, const DemuxStart& start) {
    std::vector<LONGLONG> positions;
    if (!start.Chunk || *start.Chunk >= file.DataChunks.size()) {
        return positions;
    }
    const RMPacketLayout layout = PacketLayoutOf(file);
    RMPacketCursor cursor(file, layout);
    cursor.Seek({*start.Chunk, start.ResumePos});
    RMMediaPacket packet;
    // Ends at the first packet of another chunk, which is read but not listed, or at any step that
    // yields no packet.
    while (cursor.Next(packet, RMPacketRead::HeaderOnly) == RMPacketCursor::Step::Packet &&
           cursor.PacketPlace().Chunk == *start.Chunk) {
        positions.push_back(cursor.PacketPlace().Pos);
    }
    return positions;
}

}  // namespace rmtest

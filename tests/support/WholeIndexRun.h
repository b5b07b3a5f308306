// What the whole index of a file without an index chunk says, as the reference for the index
// scan beside playback and for the search of the data: the entries and the largest time of one
// scan of every packet header on the calling thread (ScanRMIndex), where a run to a time starts
// with them (FindDemuxStart), and which packets such a run reads in its first chunk.
#pragma once

#include "realmedia/container/RMFile.h"
#include "realmedia/container/RMIndexScan.h"
#include "realmedia/splitter/DemuxStart.h"

#include <vector>

namespace rmtest {

struct WholeScan : RMIndexScanObserver {
    bool OnPacket(const RMMediaPacket& packet, const RMIndexEntry* entry) override;
    DemuxStart StartAt(REFERENCE_TIME target) const;

    std::vector<RMIndexEntry> Entries;
    std::vector<RMDataChunkInfo> Chunks;
    REFERENCE_TIME Duration = 0;  // the largest packet time, in 100 ns
};

// Scans `file` from its first data chunk; its position moves.
WholeScan ScanWholeFile(CRMFile& file);

// The positions of the packets a run from `start` reads in its first chunk, through the packet
// cursor as the splitter's run reads them. The position of `file` moves.
std::vector<LONGLONG> FirstChunkRun(CRMFile& file, const DemuxStart& start);

}  // namespace rmtest

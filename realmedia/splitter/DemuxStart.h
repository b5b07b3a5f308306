// Where a demultiplexing run starts reading for a given time: the data chunk, the number of its
// packets that lie before the starting packet, and the file position to read from. A pure
// function of the container's data chunks and index.
#pragma once

#include "platform/platform.h"
#include "realmedia/container/RMRecords.h"
#include "realmedia/container/RMSeekSearch.h"

#include <cstddef>
#include <optional>
#include <vector>

struct DemuxStart {
    std::optional<size_t> Chunk;  // index into the data chunks; none when the file has none
    DWORD ChunkPacketIndex = 0;
    LONGLONG ResumePos = 0;  // 0 means the chunk's first packet
    // Set when the packets of the chunk before the start are not known (a search of the data
    // found it): the chunk is then read up to this position instead of by its packet count.
    std::optional<LONGLONG> ChunkEnd;
};

// The start of the data for times at or before 0; otherwise the latest index entry at or before
// the time (searched from the last entry back) whose packet lies inside a chunk's data
// (DataChunkHolding), in that chunk. Without such an entry, the start of the data. An entry whose
// packet number does not lie inside its chunk (an index that disagrees with the data) starts at
// that chunk's first packet instead.
DemuxStart FindDemuxStart(const std::vector<RMDataChunkInfo>& chunks,
                          const std::vector<RMIndexEntry>& index, REFERENCE_TIME start);

// The start at a place a search of the data found.
DemuxStart DemuxStartAt(const RMSeekPoint& point);

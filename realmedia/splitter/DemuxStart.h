// Where a demultiplexing run starts reading for a given time: the data chunk and the file
// position to read from. A pure function of the container's data chunks and index.
#pragma once

#include "platform/platform.h"
#include "realmedia/container/RMRecords.h"
#include "realmedia/container/RMSeekSearch.h"

#include <cstddef>
#include <optional>
#include <vector>

struct DemuxStart {
    std::optional<size_t> Chunk;  // index into the data chunks; none when the file has none
    // Where the first packet should begin (0: the chunk's first packet). The run reads its
    // chunk from there up to where its packets end; where no packet begins there, it starts at
    // the next one the packet cursor finds.
    LONGLONG ResumePos = 0;

    bool operator==(const DemuxStart&) const = default;
};

// The start of the data for times at or before 0; otherwise the latest index entry at or before
// the time (searched from the last entry back) whose position lies inside a chunk's data
// (DataChunkHolding), in that chunk. Without such an entry, the start of the data.
DemuxStart FindDemuxStart(const std::vector<RMDataChunkInfo>& chunks,
                          const std::vector<RMIndexEntry>& index, REFERENCE_TIME start);

// The start at a place a search of the data found.
DemuxStart DemuxStartAt(const RMSeekPoint& point);

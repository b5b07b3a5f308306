// Where a run to a time starts in a file whose index is not (yet) there, found from the data
// alone: a search on the packet times at a few positions of the data chunks (interpolating and
// bisecting their byte range), then a read of the packet headers forward to the key frame of the
// index stream at or before the time. On a file whose times rise it lands where the whole index
// would (ScanRMIndex's entries, chosen as FindDemuxStart chooses); what it reads is bounded
// whatever the file's size. Where the bytes it reads do not decide the place, it says so, and the
// caller asks the scan instead.
//
// Packets are read through the packet cursor, so the search steps over damaged bytes as a run
// does, and finds packet boundaries from any byte position as the cursor resynchronises.
#pragma once

#include "realmedia/container/RMPacketCursor.h"
#include "realmedia/container/RMRecords.h"
#include "splitter/BaseSplitterFile.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

class CRMFile;

// The start of a run: the packet of the index entry the whole index would choose, or the first
// packet of the data when it would choose none.
struct RMSeekPoint {
    size_t Chunk = 0;       // index into the data chunks
    LONGLONG Position = 0;  // the header of the run's first packet
};

enum class RMSeekOutcome {
    Found,
    // What was read does not decide the place: no key frame within the bound, a packet place
    // that a walk over the packets does not meet, a failed read.
    Undecided,
    // The times go back where the search read: the whole index's choice (its latest entry at or
    // before the target) may lie anywhere in the file.
    TimesGoBack,
    Interrupted,  // the caller's `interrupted` said so between two reads
};

struct RMSeekResult {
    RMSeekOutcome Outcome = RMSeekOutcome::Undecided;
    RMSeekPoint Point;  // Found only
};

// What the search knows of the file besides its bytes.
struct RMSeekLayout {
    RMPacketLayout Packets;
    WORD IndexStream = 0;  // CRMFile::FindIndexStream
};

// The most bytes one search fetches from the source (CBaseSplitterFile::BytesFetched), on files
// of any size.
inline constexpr LONGLONG kRMSeekMaxBytes = 512 * 1024;

// The layout of `file`; none when it has no index stream (there is nothing to search for).
std::optional<RMSeekLayout> RMSeekLayoutOf(const CRMFile& file);

// The start of a run to `targetMs` (> 0), searched through `file`, any reader over the
// container's source: its position moves. `interrupted`, when given, is asked before every read;
// true ends the search at once.
[[nodiscard]] RMSeekResult SearchRMSeekPoint(CBaseSplitterFile& file, const RMSeekLayout& layout,
                                             LONGLONG targetMs,
                                             const std::function<bool()>& interrupted = {});

#include "realmedia/container/RMSeekSearch.h"

#include "realmedia/container/RMFile.h"
#include "realmedia/container/RMIndexScan.h"

#include <algorithm>
#include <array>
#include <new>

namespace {

constexpr LONGLONG kHeaderSize = 12;
// No packet is longer, so undamaged data has a packet boundary within this of any position.
constexpr LONGLONG kLongestPacket = 0xFFFF;
constexpr LONGLONG kSyncWindow = kLongestPacket + kHeaderSize;
// A header counts once this many (it included) hold together, or the chain reaches its chunk's
// end. Neighbouring packets of an interleaved file lie this close in time at most.
constexpr int kChainHeaders = 4;
constexpr LONGLONG kChainStepMs = 60000;
// The search narrows the range down to this before it reads forward.
constexpr LONGLONG kNearBytes = 64 * 1024;
constexpr LONGLONG kTailBytes = 64 * 1024;
// Places evenly spread over the data whose times must rise with their place: a file whose times
// start again (parts joined one after the other) is told apart from one whose times rise.
constexpr LONGLONG kGridCells = 4;
// The first step back when the key frame lies before the place found; it doubles.
constexpr LONGLONG kFirstStepBack = 64 * 1024;
constexpr int kMostProbes = 64;
constexpr size_t kScanBlock = 4096;
// More than any one read fetches (a scan block, or a header through the reader's cache).
constexpr LONGLONG kReadReserve = 8 * 1024;

WORD U16At(const BYTE* bytes) {
    return static_cast<WORD>((bytes[0] << 8) | bytes[1]);
}

DWORD U32At(const BYTE* bytes) {
    return (static_cast<DWORD>(bytes[0]) << 24) | (static_cast<DWORD>(bytes[1]) << 16) |
           (static_cast<DWORD>(bytes[2]) << 8) | bytes[3];
}

// A place in the data: a packet header, or past the data (Chunk == the number of chunks).
struct Cursor {
    size_t Chunk = 0;
    LONGLONG Pos = 0;
    std::optional<DWORD> Ordinal;  // the chunk's packets before Pos, when counted from its start

    bool SamePlace(const Cursor& other) const { return Chunk == other.Chunk && Pos == other.Pos; }
    bool After(const Cursor& other) const {
        return Chunk > other.Chunk || (Chunk == other.Chunk && Pos > other.Pos);
    }
};

struct KeyFrame {
    Cursor At;
    DWORD Ms = 0;
};

// What a walk over a stretch of packets saw of the index stream.
struct Stretch {
    std::optional<DWORD> FirstMs;
    std::optional<DWORD> LastMs;
    // The first key frame of the latest time at or before the target.
    std::optional<KeyFrame> Best;
    // A packet of the index stream earlier in the stretch has an earlier time than Best: with
    // rising times no key frame of Best's time lies before the stretch.
    bool Proven = false;
};

// A probed place: its boundary, its offset in the data, and the time of the index stream's first
// packet from there (none: no such packet follows).
struct Probe {
    Cursor At;
    LONGLONG G = 0;
    std::optional<DWORD> Ms;
};

// The bytes of one data chunk in which its packets lie, and where they begin in the data as a
// whole (the chunks one after the other).
struct Segment {
    LONGLONG Begin = 0;
    LONGLONG End = 0;
    LONGLONG G = 0;
};

enum class Until { FirstIndexPacket, PastTarget, Place };
enum class Noted { GoOn, Reached, TimesGoBack };

class Search {
public:
    Search(CBaseSplitterFile& file, const RMSeekLayout& layout, LONGLONG targetMs,
           const std::function<bool()>& interrupted)
        : File(file),
          Layout(layout),
          TargetMs(targetMs),
          Interrupted(interrupted),
          FetchedAtStart(file.BytesFetched()) {}

    RMSeekResult Run();

private:
    bool MapData();
    LONGLONG ExtentOf(size_t c) const;
    bool Narrow(Probe& lo, Probe& hi);
    bool Bracket(Probe& lo, Probe& hi);
    bool ProbeAt(LONGLONG g, Probe& probe);
    bool Settle(const Probe& lo, Cursor& start);
    bool SyncAt(LONGLONG g, Cursor& at);
    bool ScanForHeader(const Segment& seg, size_t chunk, LONGLONG from, LONGLONG end, Cursor& at,
                       bool& found);
    bool ChainHolds(const Segment& seg, LONGLONG p, bool& holds);
    bool Walk(Cursor at, Until until, const Cursor& place, Stretch& out);
    bool Plausible(const Cursor& at, const RMMediaPacket& packet);
    Noted Note(const Cursor& at, const RMMediaPacket& packet, Until until, Stretch& out) const;
    bool Merge(const Stretch& left, Stretch& right);
    bool Affordable();
    bool TimesGoBack() {
        Why = RMSeekOutcome::TimesGoBack;
        return false;
    }
    bool LooksLikeHeader(const BYTE* header) const;
    bool Known(WORD stream) const;

    Cursor ChunkStart(size_t c) const { return {c, Layout.Chunks[c].FirstPacketPos, 0}; }
    Cursor End() const { return {Layout.Chunks.size(), 0, std::nullopt}; }
    Cursor NextChunk(const Cursor& at) const {
        return at.Chunk + 1 < Layout.Chunks.size() ? ChunkStart(at.Chunk + 1) : End();
    }
    bool AtDataStart(const Cursor& at) const { return at.Ordinal == 0u && OffsetOf(at) == 0; }
    bool ChunkDone(const Cursor& at) const;
    LONGLONG OffsetOf(const Cursor& at) const;
    RMSeekResult Found(const Cursor& at) const;

    CBaseSplitterFile& File;
    const RMSeekLayout& Layout;
    const LONGLONG TargetMs;
    const std::function<bool()>& Interrupted;
    const LONGLONG FetchedAtStart;
    RMSeekOutcome Why = RMSeekOutcome::Undecided;
    std::vector<Segment> Segments;  // one per chunk
    LONGLONG Total = 0;             // the data's bytes
    LONGLONG LongestSeen = 0;       // the longest packet the search read
};

RMSeekResult Search::Run() {
    try {
        if (!MapData()) {
            return {Why, {}};
        }
        Probe lo{ChunkStart(0), 0, std::nullopt};
        Stretch first;
        if (!Walk(lo.At, Until::FirstIndexPacket, End(), first)) {
            return {Why, {}};
        }
        lo.Ms = first.FirstMs;
        // Without a packet of the index stream the whole index is empty: the data's start.
        if (!lo.Ms) {
            return Found(lo.At);
        }
        Probe hi{End(), Total, std::nullopt};
        Cursor start;
        if ((*lo.Ms < TargetMs && !Narrow(lo, hi)) || !Settle(lo, start)) {
            return {Why, {}};
        }
        return Found(start);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

RMSeekResult Search::Found(const Cursor& at) const {
    const RMDataChunkInfo& chunk = Layout.Chunks[at.Chunk];
    if (!at.Ordinal) {
        // A count below the packets its distance from the chunk's start needs, at the longest a
        // packet can be, says the whole index stops before it.
        const LONGLONG longest =
            Layout.LongestPacket == 0
                ? kLongestPacket
                : std::min(kLongestPacket, std::max<LONGLONG>(Layout.LongestPacket, LongestSeen));
        const LONGLONG before = (at.Pos - chunk.FirstPacketPos + longest - 1) / longest;
        if (before >= LONGLONG{chunk.PacketCount}) {
            return {};
        }
    }
    return {RMSeekOutcome::Found, {at.Chunk, at.Pos, at.Ordinal, Segments[at.Chunk].End}};
}

// --- The data's extent ------------------------------------------------------------------------

bool Search::MapData() {
    const std::vector<RMDataChunkInfo>& chunks = Layout.Chunks;
    if (chunks.empty()) {
        return false;
    }
    LONGLONG previous = -1;
    for (size_t c = 0; c < chunks.size(); ++c) {
        // Chunks out of order leave no byte range to search.
        if (chunks[c].FirstPacketPos <= previous) {
            return false;
        }
        previous = chunks[c].FirstPacketPos;
        const LONGLONG end = std::max(ExtentOf(c), chunks[c].FirstPacketPos);
        Segments.push_back({chunks[c].FirstPacketPos, end, Total});
        Total += end - chunks[c].FirstPacketPos;
    }
    return true;
}

// Where chunk c's packets end: the extent the header walk gave it (a size that runs past the
// file, as ffmpeg's does, or that holds only the low 32 bits of a larger chunk's, taken there),
// and never past the end of the file.
LONGLONG Search::ExtentOf(size_t c) const {
    return std::min(DataChunkEnd(Layout.Chunks, c), File.TotalLength());
}

LONGLONG Search::OffsetOf(const Cursor& at) const {
    if (at.Chunk >= Segments.size()) {
        return Total;
    }
    const Segment& seg = Segments[at.Chunk];
    return seg.G + (std::min(at.Pos, seg.End) - seg.Begin);
}

bool Search::ChunkDone(const Cursor& at) const {
    // Counted from the chunk's start, as the scan reads it; otherwise up to its packets' end.
    if (at.Ordinal) {
        return *at.Ordinal >= Layout.Chunks[at.Chunk].PacketCount ||
               at.Pos >= DataChunkEnd(Layout.Chunks, at.Chunk);
    }
    return at.Pos >= Segments[at.Chunk].End;
}

bool Search::Affordable() {
    if (Interrupted && Interrupted()) {
        Why = RMSeekOutcome::Interrupted;
        return false;
    }
    return File.BytesFetched() - FetchedAtStart + kReadReserve <= kRMSeekMaxBytes;
}

// --- Narrowing the range ----------------------------------------------------------------------

// Brackets the target between lo (an index time before it) and hi (one at or after it, or none)
// among the start, places evenly spread over the data and its tail, whose times must rise with
// their place; then narrows the bracket, interpolating on the times while that halves it, else
// bisecting.
bool Search::Narrow(Probe& lo, Probe& hi) {
    if (!Bracket(lo, hi)) {
        return false;
    }
    bool interpolate = true;
    for (int probes = 0; hi.G - lo.G > kNearBytes; ++probes) {
        const LONGLONG span = hi.G - lo.G;
        LONGLONG g = lo.G + span / 2;
        if (interpolate && hi.Ms && *hi.Ms > *lo.Ms) {
            const double share = static_cast<double>(TargetMs - *lo.Ms) / (*hi.Ms - *lo.Ms);
            g = std::clamp(lo.G + static_cast<LONGLONG>(share * static_cast<double>(span)),
                           lo.G + span / 16, hi.G - span / 16);
        }
        Probe p;
        if (probes == kMostProbes || !ProbeAt(g, p)) {
            return false;
        }
        if (p.G >= hi.G) {
            hi.G = g;  // no boundary between g and hi: g is as far as hi
        } else if (!p.Ms) {
            hi = {p.At, g, std::nullopt};  // no index packet follows
        } else if (*p.Ms < *lo.Ms || (hi.Ms && *p.Ms > *hi.Ms)) {
            return TimesGoBack();
        } else if (*p.Ms < TargetMs) {
            lo = p;
        } else {
            hi = {p.At, g, p.Ms};
        }
        interpolate = hi.G - lo.G <= span / 2;
    }
    return true;
}

bool Search::Bracket(Probe& lo, Probe& hi) {
    if (Total - lo.G <= kNearBytes) {
        return true;
    }
    std::vector<LONGLONG> places;
    for (LONGLONG k = 1; k < kGridCells; ++k) {
        places.push_back(Total / kGridCells * k);
    }
    places.push_back(Total - kTailBytes);
    Probe previous = lo;
    bool bracketed = false;
    for (LONGLONG g : places) {
        if (g <= previous.G) {
            continue;
        }
        Probe p;
        if (!ProbeAt(g, p)) {
            return false;
        }
        // A place without a later index packet is followed by none either.
        if (previous.Ms ? (p.Ms && *p.Ms < *previous.Ms) : p.Ms.has_value()) {
            return TimesGoBack();
        }
        if (!bracketed && p.Ms && *p.Ms < TargetMs) {
            lo = p;
        } else if (!bracketed) {
            hi = {p.At, g, p.Ms};
            bracketed = true;
        }
        previous = p;
    }
    return true;
}

bool Search::ProbeAt(LONGLONG g, Probe& probe) {
    if (!SyncAt(g, probe.At)) {
        return false;
    }
    probe.G = OffsetOf(probe.At);
    Stretch seen;
    if (!Walk(probe.At, Until::FirstIndexPacket, End(), seen)) {
        return false;
    }
    probe.Ms = seen.FirstMs;
    return true;
}

// --- Reading forward to the key frame ---------------------------------------------------------

// From lo to the first index packet past the target; then, while that does not show the whole
// index's entry, back a doubling step at a time, each stretch read up to the one after it.
bool Search::Settle(const Probe& lo, Cursor& start) {
    Stretch seen;
    if (!Walk(lo.At, Until::PastTarget, End(), seen)) {
        return false;
    }
    Cursor from = lo.At;
    LONGLONG back = kFirstStepBack;
    for (;;) {
        if (seen.Best && (seen.Proven || AtDataStart(from))) {
            start = seen.Best->At;
            return true;
        }
        if (AtDataStart(from)) {
            start = ChunkStart(0);  // no key frame at or before the target
            return true;
        }
        const LONGLONG g = OffsetOf(from);
        Cursor earlier;
        if (!SyncAt(std::max<LONGLONG>(0, g - back), earlier)) {
            return false;
        }
        back = std::min(back * 2, Total);
        if (OffsetOf(earlier) >= g) {
            continue;  // no boundary in between: further back
        }
        Stretch left;
        if (!Walk(earlier, Until::Place, from, left) || !Merge(left, seen)) {
            return false;
        }
        from = earlier;
    }
}

// `right` becomes the stretch of both, `left` lying just before it.
bool Search::Merge(const Stretch& left, Stretch& right) {
    if (left.LastMs && right.FirstMs && *left.LastMs > *right.FirstMs) {
        return TimesGoBack();
    }
    if (right.Best && (!left.Best || right.Best->Ms > left.Best->Ms)) {
        right.Proven = right.Proven || (left.FirstMs && *left.FirstMs < right.Best->Ms);
    } else {
        right.Best = left.Best;
        right.Proven = left.Proven;
    }
    right.FirstMs = left.FirstMs ? left.FirstMs : right.FirstMs;
    right.LastMs = right.LastMs ? right.LastMs : left.LastMs;
    return true;
}

// Reads packet headers from `at` as the index scan does (payloads skipped, a chunk left at its
// end or at a header cut by the end of the file), until `until`. False when the bytes are not a
// clean run of packets, the budget is spent, or Why says otherwise.
bool Search::Walk(Cursor at, Until until, const Cursor& place, Stretch& out) {
    RMMediaPacket packet;
    bool positioned = false;
    for (;;) {
        if (until == Until::Place && at.SamePlace(place)) {
            return true;
        }
        if (until == Until::Place && at.After(place)) {
            return false;  // read over it: not a boundary on this chain
        }
        if (at.Chunk >= Layout.Chunks.size()) {
            return until != Until::Place;
        }
        if (ChunkDone(at)) {
            at = NextChunk(at);
            positioned = false;
            continue;
        }
        if (!Affordable()) {
            return false;
        }
        if (!positioned) {
            File.Seek(at.Pos);
            positioned = true;
        }
        const HRESULT hr = ReadRMPacket(File, packet, false);
        if (FAILED(hr)) {
            return false;
        }
        if (hr != S_OK) {
            at = NextChunk(at);
            positioned = false;
            continue;
        }
        if (!Plausible(at, packet)) {
            return false;
        }
        LongestSeen = std::max<LONGLONG>(LongestSeen, packet.PacketLength);
        if (packet.StreamNumber == Layout.IndexStream) {
            const Noted noted = Note(at, packet, until, out);
            if (noted == Noted::TimesGoBack) {
                return TimesGoBack();
            }
            if (noted == Noted::Reached) {
                return true;
            }
        }
        at.Pos = File.Tell();
        if (at.Ordinal) {
            ++*at.Ordinal;
        }
    }
}

bool Search::Plausible(const Cursor& at, const RMMediaPacket& packet) {
    // Two bytes moved: no header there at all.
    if (File.Tell() - at.Pos == 2 || !Known(packet.StreamNumber) ||
        packet.PacketLength < kHeaderSize) {
        return false;
    }
    // Across the end of its chunk only where the file was cut.
    const LONGLONG end = Segments[at.Chunk].End;
    return at.Pos + packet.PacketLength <= end || end == File.TotalLength();
}

Noted Search::Note(const Cursor& at, const RMMediaPacket& packet, Until until, Stretch& out) const {
    const DWORD ms = packet.TimestampMs;
    if (out.LastMs && ms < *out.LastMs) {
        return Noted::TimesGoBack;
    }
    if (until == Until::PastTarget && LONGLONG{ms} > TargetMs) {
        return Noted::Reached;
    }
    out.FirstMs = out.FirstMs ? out.FirstMs : ms;
    out.LastMs = ms;
    if (packet.IsKeyFrame() && LONGLONG{ms} <= TargetMs && (!out.Best || ms > out.Best->Ms)) {
        out.Best = KeyFrame{at, ms};
        out.Proven = *out.FirstMs < ms;
    }
    return until == Until::FirstIndexPacket ? Noted::Reached : Noted::GoOn;
}

// --- Packet boundaries from any position ------------------------------------------------------

// The first packet boundary at or after offset g of the data: a header whose chain holds, or the
// first packet of the next chunk (or past the data) when none comes before the chunk's end.
// False when a whole window holds none (damaged data).
bool Search::SyncAt(LONGLONG g, Cursor& at) {
    if (g >= Total) {
        at = End();
        return true;
    }
    size_t c = 0;
    while (c + 1 < Segments.size() && Segments[c + 1].G <= g) {
        ++c;
    }
    const Segment& seg = Segments[c];
    const LONGLONG x = seg.Begin + (g - seg.G);
    if (x == seg.Begin) {
        at = ChunkStart(c);
        return true;
    }
    const LONGLONG end = std::min(seg.End, x + kSyncWindow);
    bool found = false;
    if (!ScanForHeader(seg, c, x, end, at, found)) {
        return false;
    }
    if (!found && end < seg.End) {
        return false;
    }
    if (!found) {
        at = NextChunk({c, x, std::nullopt});
    }
    return true;
}

bool Search::ScanForHeader(const Segment& seg, size_t chunk, LONGLONG from, LONGLONG end,
                           Cursor& at, bool& found) {
    std::array<BYTE, kScanBlock + kHeaderSize - 1> block{};
    for (LONGLONG blockStart = from; blockStart < end; blockStart += kScanBlock) {
        if (!Affordable()) {
            return false;
        }
        const LONGLONG size = std::min<LONGLONG>(block.size(), seg.End - blockStart);
        File.Seek(blockStart);
        if (File.ReadBytes(block.data(), size) != S_OK) {
            return false;
        }
        const LONGLONG last = std::min(blockStart + static_cast<LONGLONG>(kScanBlock), end);
        for (LONGLONG p = blockStart; p < last && p + kHeaderSize <= blockStart + size; ++p) {
            bool holds = false;
            if (LooksLikeHeader(block.data() + (p - blockStart)) && !ChainHolds(seg, p, holds)) {
                return false;
            }
            if (holds) {
                at = {chunk, p, std::nullopt};
                found = true;
                return true;
            }
        }
    }
    return true;
}

// Whether the headers from p on hold together for kChainHeaders packets, or up to the chunk's end
// (its packets' end, or past the end of a cut file after a whole packet). False only when the
// search must end.
bool Search::ChainHolds(const Segment& seg, LONGLONG p, bool& holds) {
    holds = false;
    std::optional<DWORD> previousMs;
    LONGLONG pos = p;
    for (int i = 0; i < kChainHeaders; ++i) {
        if (!Affordable()) {
            return false;
        }
        BYTE header[kHeaderSize] = {};
        File.Seek(pos);
        const HRESULT hr = File.ReadBytes(header, kHeaderSize);
        if (hr != S_OK) {
            // A header cut by the end of a cut file ends the chain there.
            holds = hr == S_FALSE && i > 0 && seg.End == File.TotalLength();
            return SUCCEEDED(hr);
        }
        const DWORD ms = U32At(header + 6);
        if (!LooksLikeHeader(header) ||
            (previousMs && std::max(ms, *previousMs) - std::min(ms, *previousMs) > kChainStepMs)) {
            return true;
        }
        previousMs = ms;
        pos += U16At(header + 2);
        if (pos >= seg.End) {
            holds = pos == seg.End || (i > 0 && seg.End == File.TotalLength());
            return true;
        }
    }
    holds = true;
    return true;
}

bool Search::LooksLikeHeader(const BYTE* header) const {
    const WORD version = U16At(header);
    return (version == 0 || version == 1) && U16At(header + 2) >= kHeaderSize &&
           Known(U16At(header + 4));
}

bool Search::Known(WORD stream) const {
    return std::find(Layout.Streams.begin(), Layout.Streams.end(), stream) != Layout.Streams.end();
}

}  // namespace

std::optional<RMSeekLayout> RMSeekLayoutOf(const CRMFile& file) {
    const int32_t index = file.FindIndexStream();
    if (index < 0) {
        return std::nullopt;
    }
    RMSeekLayout layout;
    layout.Chunks = file.DataChunks;
    layout.IndexStream = static_cast<WORD>(index);
    for (const auto& stream : file.Streams) {
        layout.Streams.push_back(stream->StreamNumber);
        layout.LongestPacket = std::max(layout.LongestPacket, stream->MaxPacketSize);
    }
    return layout;
}

RMSeekResult SearchRMSeekPoint(CBaseSplitterFile& file, const RMSeekLayout& layout,
                               LONGLONG targetMs, const std::function<bool()>& interrupted) {
    return Search(file, layout, targetMs, interrupted).Run();
}

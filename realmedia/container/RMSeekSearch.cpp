#include "realmedia/container/RMSeekSearch.h"

#include "realmedia/container/RMFile.h"

#include <algorithm>
#include <new>

namespace {

// The search narrows the range down to this before it reads forward.
constexpr LONGLONG kNearBytes = 64 * 1024;
constexpr LONGLONG kTailBytes = 64 * 1024;
// Places evenly spread over the data whose times must rise with their place: a file whose times
// start again (parts joined one after the other) is told apart from one whose times rise.
constexpr LONGLONG kGridCells = 4;
// The first step back when the key frame lies before the place found; it doubles.
constexpr LONGLONG kFirstStepBack = 64 * 1024;
constexpr int kMostProbes = 64;
// More than the reads between two of the cursor's questions fetch (a block of a
// resynchronisation and the chain of headers checked in it, or a header through the cache).
constexpr LONGLONG kReadReserve = 16 * 1024;

using Place = RMDataPlace;

struct KeyFrame {
    Place At;
    DWORD Ms = 0;
};

// What a walk over a stretch of packets saw of the index stream.
struct Stretch {
    std::optional<DWORD> FirstAnyMs;  // the first packet's, of any stream
    std::optional<DWORD> FirstMs;
    std::optional<DWORD> LastMs;
    // The first key frame of the latest time at or before the target.
    std::optional<KeyFrame> Best;
    // A packet of the index stream earlier in the stretch has an earlier time than Best: with
    // rising times no key frame of Best's time lies before the stretch.
    bool Proven = false;
};

// A probed place: its boundary, its offset in the data, and the time of the index stream's first
// packet from there (none: no such packet follows) and of the first packet of any stream.
struct Probe {
    Place At;
    LONGLONG DataOffset = 0;
    std::optional<DWORD> IndexMs;
    std::optional<DWORD> AnyMs;
};

// The bytes of one data chunk in which its packets lie, and where they begin in the data as a
// whole (the chunks one after the other).
struct Segment {
    LONGLONG Begin = 0;
    LONGLONG End = 0;
    LONGLONG DataOffset = 0;
};

enum class Until { FirstIndexPacket, PastTarget, ThePlace };
// What a walk does after a packet of the index stream.
enum class NextStep { WalkOn, Arrived, TimesGoBack };

class Search {
public:
    Search(CBaseSplitterFile& file, const RMSeekLayout& layout, LONGLONG targetMs,
           const std::function<bool()>& interrupted)
        : File(file),
          Layout(layout),
          TargetMs(targetMs),
          Interrupted(interrupted),
          FetchedAtStart(file.BytesFetched()),
          Cursor(file, layout.Packets, [this] { return Affordable(); }) {}

    RMSeekResult Run();

private:
    const std::vector<RMDataChunkInfo>& Chunks() const { return Layout.Packets.Chunks; }
    bool MapData();
    bool Narrow(Probe& lo, Probe& hi);
    void LowerToTheSilence(Probe& hi) const;
    void NoteSilence(const Place& from, std::optional<DWORD> ms);
    bool Bracket(Probe& lo, Probe& hi);
    bool ProbeAt(LONGLONG offset, Probe& probe);
    bool Settle(const Probe& lo, Place& start);
    bool SyncAt(LONGLONG offset, Place& at);
    bool Walk(const Place& at, Until until, const Place& place, Stretch& out);
    NextStep Note(const Place& at, const RMMediaPacket& packet, Until until, Stretch& out) const;
    bool Merge(const Stretch& left, Stretch& right);
    bool Affordable();
    bool TimesGoBack() {
        StopReason = RMSeekOutcome::TimesGoBack;
        return false;
    }

    Place ChunkStart(size_t c) const { return {c, Chunks()[c].FirstPacketPos}; }
    Place End() const { return {Chunks().size(), 0}; }
    bool AtDataStart(const Place& at) const { return OffsetOf(at) == 0; }
    LONGLONG OffsetOf(const Place& at) const;
    RMSeekResult Found(const Place& at) const { return {RMSeekOutcome::Found, {at.Chunk, at.Pos}}; }

    CBaseSplitterFile& File;
    const RMSeekLayout& Layout;
    const LONGLONG TargetMs;
    const std::function<bool()>& Interrupted;
    const LONGLONG FetchedAtStart;
    RMPacketCursor Cursor;
    RMSeekOutcome StopReason = RMSeekOutcome::Undecided;
    std::vector<Segment> Segments;  // one per chunk
    LONGLONG Total = 0;             // the data's bytes
    // The earliest place known from which no packet of the index stream follows (a walk from it
    // read every header to the data's end), and the time of the first packet there: the data
    // after it is read once, however many probes and walks reach it.
    std::optional<Probe> Silence;
};

RMSeekResult Search::Run() {
    try {
        if (!MapData()) {
            return {StopReason, {}};
        }
        Probe lo{ChunkStart(0), 0, std::nullopt};
        Stretch first;
        if (!Walk(lo.At, Until::FirstIndexPacket, End(), first)) {
            return {StopReason, {}};
        }
        lo.IndexMs = first.FirstMs;
        // Without a packet of the index stream the whole index is empty: the data's start.
        if (!lo.IndexMs) {
            return Found(lo.At);
        }
        Probe hi{End(), Total, std::nullopt};
        Place start;
        if ((*lo.IndexMs < TargetMs && !Narrow(lo, hi)) || !Settle(lo, start)) {
            return {StopReason, {}};
        }
        return Found(start);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// --- The data's extent ------------------------------------------------------------------------

bool Search::MapData() {
    const std::vector<RMDataChunkInfo>& chunks = Chunks();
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
        // Where the packet cursor ends the chunk: its extent, never past the end of the file.
        const LONGLONG end = std::max(std::min(DataChunkEnd(chunks, c), File.TotalLength()),
                                      chunks[c].FirstPacketPos);
        Segments.push_back({chunks[c].FirstPacketPos, end, Total});
        Total += end - chunks[c].FirstPacketPos;
    }
    return true;
}

LONGLONG Search::OffsetOf(const Place& at) const {
    if (at.Chunk >= Segments.size()) {
        return Total;
    }
    const Segment& seg = Segments[at.Chunk];
    return seg.DataOffset + (std::min(at.Pos, seg.End) - seg.Begin);
}

bool Search::Affordable() {
    if (Interrupted && Interrupted()) {
        StopReason = RMSeekOutcome::Interrupted;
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
    for (int probes = 0; LowerToTheSilence(hi), hi.DataOffset - lo.DataOffset > kNearBytes;
         ++probes) {
        const LONGLONG span = hi.DataOffset - lo.DataOffset;
        LONGLONG offset = lo.DataOffset + span / 2;
        // Where no index packet follows, the time of any stream's packet still says how far on
        // the data has come.
        const std::optional<DWORD> hiMs = hi.IndexMs ? hi.IndexMs : hi.AnyMs;
        if (interpolate && hiMs && *hiMs > *lo.IndexMs) {
            const double share =
                static_cast<double>(TargetMs - *lo.IndexMs) / (*hiMs - *lo.IndexMs);
            offset =
                std::clamp(lo.DataOffset + static_cast<LONGLONG>(share * static_cast<double>(span)),
                           lo.DataOffset + span / 16, hi.DataOffset - span / 16);
        }
        Probe p;
        if (probes == kMostProbes || !ProbeAt(offset, p)) {
            return false;
        }
        if (p.DataOffset >= hi.DataOffset) {
            hi.DataOffset = offset;  // no boundary between offset and hi: it is as far as hi
        } else if (!p.IndexMs) {
            hi = {p.At, offset, std::nullopt, p.AnyMs};  // no index packet follows
        } else if (*p.IndexMs < *lo.IndexMs || (hi.IndexMs && *p.IndexMs > *hi.IndexMs)) {
            return TimesGoBack();
        } else if (*p.IndexMs < TargetMs) {
            lo = p;
        } else {
            hi = {p.At, offset, p.IndexMs, p.AnyMs};
        }
        interpolate = hi.DataOffset - lo.DataOffset <= span / 2;
    }
    return true;
}

// No index packet follows the silence: an upper bound beyond it comes down to it.
void Search::LowerToTheSilence(Probe& hi) const {
    if (Silence && Silence->DataOffset < hi.DataOffset) {
        hi = *Silence;
    }
}

void Search::NoteSilence(const Place& from, std::optional<DWORD> ms) {
    const LONGLONG offset = OffsetOf(from);
    if (!Silence || offset < Silence->DataOffset) {
        Silence = Probe{from, offset, std::nullopt, ms};
    }
}

bool Search::Bracket(Probe& lo, Probe& hi) {
    if (Total - lo.DataOffset <= kNearBytes) {
        return true;
    }
    std::vector<LONGLONG> places;
    for (LONGLONG k = 1; k < kGridCells; ++k) {
        places.push_back(Total / kGridCells * k);
    }
    places.push_back(Total - kTailBytes);
    Probe previous = lo;
    bool bracketed = false;
    for (LONGLONG offset : places) {
        if (offset <= previous.DataOffset) {
            continue;
        }
        Probe p;
        if (!ProbeAt(offset, p)) {
            return false;
        }
        // A place without a later index packet is followed by none either.
        if (previous.IndexMs ? (p.IndexMs && *p.IndexMs < *previous.IndexMs)
                             : p.IndexMs.has_value()) {
            return TimesGoBack();
        }
        if (!bracketed && p.IndexMs && *p.IndexMs < TargetMs) {
            lo = p;
        } else if (!bracketed) {
            hi = {p.At, offset, p.IndexMs, p.AnyMs};
            bracketed = true;
        }
        previous = p;
    }
    return true;
}

bool Search::ProbeAt(LONGLONG offset, Probe& probe) {
    if (Silence && offset >= Silence->DataOffset) {
        probe = *Silence;  // known without a read: no index packet follows
        return true;
    }
    if (!SyncAt(offset, probe.At)) {
        return false;
    }
    probe.DataOffset = OffsetOf(probe.At);
    Stretch seen;
    if (!Walk(probe.At, Until::FirstIndexPacket, End(), seen)) {
        return false;
    }
    probe.IndexMs = seen.FirstMs;
    probe.AnyMs = seen.FirstAnyMs;
    return true;
}

// --- Reading forward to the key frame ---------------------------------------------------------

// From lo to the first index packet past the target; then, while that does not show the whole
// index's entry, back a doubling step at a time, each stretch read up to the one after it.
bool Search::Settle(const Probe& lo, Place& start) {
    Stretch seen;
    if (!Walk(lo.At, Until::PastTarget, End(), seen)) {
        return false;
    }
    Place from = lo.At;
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
        const LONGLONG offset = OffsetOf(from);
        Place earlier;
        if (!SyncAt(std::max<LONGLONG>(0, offset - back), earlier)) {
            return false;
        }
        back = std::min(back * 2, Total);
        if (OffsetOf(earlier) >= offset) {
            continue;  // no boundary in between: further back
        }
        Stretch left;
        if (!Walk(earlier, Until::ThePlace, from, left) || !Merge(left, seen)) {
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

// Reads packet headers from `at` through the packet cursor, as the index scan does, until
// `until`, or up to the silence (as to the data's end). False when the budget is spent, a read
// fails, a packet place that `until` names is passed over, or StopReason says otherwise. A walk
// that reaches the data's end notes where the silence begins.
bool Search::Walk(const Place& at, Until until, const Place& place, Stretch& out) {
    RMMediaPacket packet;
    Cursor.Seek(at);
    Place quietFrom = at;  // after the last index packet read
    std::optional<DWORD> quietMs;
    for (;;) {
        const Place where = Cursor.Where();
        if (until == Until::ThePlace && (where == place || where.After(place))) {
            return where == place;  // read over it: not a boundary on this walk
        }
        if (until != Until::ThePlace && Silence && where == Silence->At) {
            NoteSilence(quietFrom, quietMs);
            return true;
        }
        const RMPacketCursor::Step step = Cursor.Next(packet, RMPacketRead::HeaderOnly);
        if (step == RMPacketCursor::Step::End && until != Until::ThePlace) {
            NoteSilence(quietFrom, quietMs);
        }
        if (step != RMPacketCursor::Step::Packet) {
            return step == RMPacketCursor::Step::End && until != Until::ThePlace;
        }
        out.FirstAnyMs = out.FirstAnyMs ? out.FirstAnyMs : packet.TimestampMs;
        if (packet.StreamNumber != Layout.IndexStream) {
            quietMs = quietMs ? quietMs : packet.TimestampMs;
            continue;
        }
        const NextStep next = Note(Cursor.PacketPlace(), packet, until, out);
        if (next == NextStep::TimesGoBack) {
            return TimesGoBack();
        }
        if (next == NextStep::Arrived) {
            return true;
        }
        quietFrom = Cursor.Where();
        quietMs.reset();
    }
}

NextStep Search::Note(const Place& at, const RMMediaPacket& packet, Until until,
                      Stretch& out) const {
    const DWORD ms = packet.TimestampMs;
    if (out.LastMs && ms < *out.LastMs) {
        return NextStep::TimesGoBack;
    }
    if (until == Until::PastTarget && LONGLONG{ms} > TargetMs) {
        return NextStep::Arrived;
    }
    out.FirstMs = out.FirstMs ? out.FirstMs : ms;
    out.LastMs = ms;
    if (packet.IsKeyFrame() && LONGLONG{ms} <= TargetMs && (!out.Best || ms > out.Best->Ms)) {
        out.Best = KeyFrame{at, ms};
        out.Proven = *out.FirstMs < ms;
    }
    return until == Until::FirstIndexPacket ? NextStep::Arrived : NextStep::WalkOn;
}

// --- Packet boundaries from any position ------------------------------------------------------

// The first packet boundary at or after `offset` in the data, as the packet cursor finds it from
// any byte: in that chunk, or a later one, or past the data.
bool Search::SyncAt(LONGLONG offset, Place& at) {
    if (offset >= Total) {
        at = End();
        return true;
    }
    size_t c = 0;
    while (c + 1 < Segments.size() && Segments[c + 1].DataOffset <= offset) {
        ++c;
    }
    const Segment& seg = Segments[c];
    const LONGLONG pos = seg.Begin + (offset - seg.DataOffset);
    if (pos == seg.Begin) {
        at = ChunkStart(c);
        return true;
    }
    Cursor.Seek({c, pos}, RMPacketCursor::Sync::Anywhere);
    const RMPacketCursor::Step step = Cursor.FindBoundary();
    at = step == RMPacketCursor::Step::End ? End() : Cursor.Where();
    return step == RMPacketCursor::Step::Packet || step == RMPacketCursor::Step::End;
}

}  // namespace

std::optional<RMSeekLayout> RMSeekLayoutOf(const CRMFile& file) {
    const int32_t index = file.FindIndexStream();
    if (index < 0) {
        return std::nullopt;
    }
    return RMSeekLayout{PacketLayoutOf(file), static_cast<WORD>(index)};
}

RMSeekResult SearchRMSeekPoint(CBaseSplitterFile& file, const RMSeekLayout& layout,
                               LONGLONG targetMs, const std::function<bool()>& interrupted) {
    return Search(file, layout, targetMs, interrupted).Run();
}

#include "realmedia/container/RMPacketCursor.h"

#include "realmedia/codec/ByteOrder.h"
#include "realmedia/container/RMFile.h"

#include <algorithm>
#include <array>
#include <limits>

using rmbytes::U16BE;
using rmbytes::U32BE;

namespace {

constexpr LONGLONG kHeaderSize = kRMPacketHeaderSize;
// A boundary found by resynchronising counts once this many headers (it included) hold together,
// or the chain reaches its chunk's end. Neighbouring packets of an interleaved file lie this
// close in time at most.
constexpr int kChainHeaders = 4;
constexpr DWORD kChainStepMs = 60000;
// One read of a resynchronisation: the reader's cache, so that a guest of the source never has
// more than one such request under way.
constexpr LONGLONG kScanBlock = 2048;

}  // namespace

LONGLONG DataChunkEnd(const std::vector<RMDataChunkInfo>& chunks, size_t c) {
    const LONGLONG next = c + 1 < chunks.size()
                              ? chunks[c + 1].FirstPacketPos - kRMDataChunkHeaderSize
                              : std::numeric_limits<LONGLONG>::max();
    return std::min(chunks[c].End, next);
}

std::optional<size_t> DataChunkHolding(const std::vector<RMDataChunkInfo>& chunks,
                                       LONGLONG position) {
    // The chunks lie in file order: the last one that begins at or before the position is the
    // only one that can hold it.
    const auto after = std::upper_bound(
        chunks.begin(), chunks.end(), position,
        [](LONGLONG at, const RMDataChunkInfo& chunk) { return at < chunk.FirstPacketPos; });
    if (after == chunks.begin()) {
        return std::nullopt;
    }
    const size_t c = static_cast<size_t>(after - chunks.begin()) - 1;
    if (position >= DataChunkEnd(chunks, c)) {
        return std::nullopt;
    }
    return c;
}

RMPacketLayout PacketLayoutOf(const CRMFile& file) {
    RMPacketLayout layout;
    layout.Chunks = file.DataChunks;
    for (const auto& stream : file.Streams) {
        layout.Streams.push_back(stream->StreamNumber);
    }
    return layout;
}

RMPacketCursor::RMPacketCursor(CBaseSplitterFile& file, const RMPacketLayout& layout,
                               std::function<bool()> mayRead)
    : File(file), Layout(layout), MayRead(std::move(mayRead)) {
    SeekToChunk(0);
}

LONGLONG RMPacketCursor::ChunkStart(size_t c) const {
    return c < Layout.Chunks.size() ? Layout.Chunks[c].FirstPacketPos : 0;
}

LONGLONG RMPacketCursor::EndOf(size_t c) const {
    return std::min(DataChunkEnd(Layout.Chunks, c), File.TotalLength());
}

void RMPacketCursor::Seek(const RMDataPlace& place, Sync sync) {
    At = place;
    if (At.Chunk < Layout.Chunks.size()) {
        At.Pos = std::max(At.Pos, ChunkStart(At.Chunk));
    }
    InSync = sync == Sync::Boundary;
    PendingGap = false;
    Gap = false;
    Failure = S_OK;
}

void RMPacketCursor::NextChunk() {
    At = {At.Chunk + 1, ChunkStart(At.Chunk + 1)};
    InSync = true;
}

RMDataPlace RMPacketCursor::Where() const {
    RMDataPlace place = At;
    while (place.Chunk < Layout.Chunks.size() && EndOf(place.Chunk) - place.Pos < kHeaderSize) {
        place = {place.Chunk + 1, ChunkStart(place.Chunk + 1)};
    }
    if (place.Chunk >= Layout.Chunks.size()) {
        place = {Layout.Chunks.size(), 0};
    }
    return place;
}

// Moves past the chunks that have no room left for a packet header; false at the end of the data.
bool RMPacketCursor::RoomForAHeader() {
    while (At.Chunk < Layout.Chunks.size()) {
        if (EndOf(At.Chunk) - At.Pos >= kHeaderSize) {
            return true;
        }
        NextChunk();
    }
    return false;
}

// Looks for the next packet boundary from the cursor's place, reporting the bytes it skips.
std::optional<RMPacketCursor::Step> RMPacketCursor::ResyncHere() {
    const LONGLONG from = At.Pos;
    const Resynchronised found = Resync(from);
    ReportSkipped(from, found);
    return Resynced(found);
}

RMPacketCursor::Step RMPacketCursor::Next(RMMediaPacket& packet, RMPacketRead read) {
    for (;;) {
        if (!RoomForAHeader()) {
            return Step::End;
        }
        if (!Allowed()) {
            return Step::Stopped;
        }
        const std::optional<Step> step = Read(packet, read);
        if (!step) {
            continue;
        }
        if (*step == Step::Failed) {
            NextChunk();
            PendingGap = true;
        }
        // End here only says that this chunk has no more packets.
        if (*step != Step::End) {
            return *step;
        }
        NextChunk();
    }
}

RMPacketCursor::Step RMPacketCursor::FindBoundary() {
    for (;;) {
        if (!RoomForAHeader()) {
            return Step::End;
        }
        if (InSync) {
            return Step::Packet;
        }
        if (!Allowed()) {
            return Step::Stopped;
        }
        const std::optional<Step> step = ResyncHere();
        if (step == Step::End) {
            NextChunk();
        } else if (step) {
            return *step;
        }
    }
}

// One step at the cursor's place: the packet there (Packet), the chunk's end (End), a stop or a
// failure; none when the cursor moved on (past a chunk header, to the next packet boundary) and
// the next step begins there.
std::optional<RMPacketCursor::Step> RMPacketCursor::Read(RMMediaPacket& packet, RMPacketRead read) {
    const LONGLONG end = EndOf(At.Chunk);
    if (!InSync) {
        return ResyncHere();
    }
    Header header;
    const Follows here = WhatFollows(At.Pos, end, &header);
    switch (here) {
        case Follows::Failed:
            return Step::Failed;
        case Follows::End:
            return Step::End;
        case Follows::Cut:
            return AtCutPacket();
        case Follows::DataChunk:
            // A data chunk the header walk did not see (its extent ran on past it).
            At.Pos += kRMDataChunkHeaderSize;
            return std::nullopt;
        case Follows::Other:
            InSync = false;  // no packet where one should begin: the next one is looked for
            return std::nullopt;
        case Follows::Packet:
            break;
    }
    File.Seek(At.Pos);
    if ((Failure = ReadRMPacket(File, packet, read)) != S_OK) {
        return FAILED(Failure) ? Step::Failed : Step::End;
    }
    const LONGLONG after = At.Pos + header.Length;
    const Follows next = AfterPacket(after, end);
    if (next == Follows::Failed) {
        return Step::Failed;
    }
    if (next != Follows::Other) {
        return Taken(after);
    }
    // Its length leads to no packet: the packet is not trusted, and the next one is looked for
    // right after its first byte, in case the length itself was damaged.
    PendingGap = true;
    const LONGLONG packetAt = At.Pos;
    const Resynchronised found = Resync(packetAt + 1, packetAt + kHeaderSize);
    ReportSkipped(packetAt, found);
    return Resynced(found);
}

// A packet that the end of the file cuts ends the data, unless packets follow inside the bytes
// it claims: then its header was none, but bytes inside another's that a damaged length led to.
std::optional<RMPacketCursor::Step> RMPacketCursor::AtCutPacket() {
    const RMDataPlace cut = At;
    const LONGLONG skippedTo = SkippedTo;
    const bool pendingGap = PendingGap;
    const Resynchronised found = Resync(cut.Pos + 1, cut.Pos + kHeaderSize);
    if (found == Resynchronised::Found) {
        PendingGap = true;
        ReportSkipped(cut.Pos, found);
        return std::nullopt;
    }
    if (found != Resynchronised::Nowhere) {
        return Resynced(found);
    }
    At = cut;
    SkippedTo = skippedTo;
    PendingGap = pendingGap;
    return Step::End;
}

RMPacketCursor::Step RMPacketCursor::Taken(LONGLONG after) {
    Last = At;
    Gap = PendingGap;
    PendingGap = false;
    At.Pos = after;
    return Step::Packet;
}

std::optional<RMPacketCursor::Step> RMPacketCursor::Resynced(Resynchronised found) {
    switch (found) {
        case Resynchronised::Found:
            return std::nullopt;
        case Resynchronised::Nowhere:
            return Step::End;
        case Resynchronised::Stopped:
            return Step::Stopped;
        case Resynchronised::Failed:
            break;
    }
    return Step::Failed;
}

// From `from` to the chunk's end, the first place whose chain of headers holds: the cursor is
// left there, in step (Found), or at the chunk's end (Nowhere).
RMPacketCursor::Resynchronised RMPacketCursor::Resync(LONGLONG from, LONGLONG insideHeaderUntil) {
    const LONGLONG end = EndOf(At.Chunk);
    SkippedTo = from;
    // Each block also holds the bytes just before it, for the look at the header a candidate
    // may lie inside; a block is one read of the reader's cache.
    std::array<BYTE, kScanBlock> block{};
    for (LONGLONG blockStart = from; end - blockStart >= kHeaderSize;) {
        if (!Allowed()) {
            return Resynchronised::Stopped;
        }
        const LONGLONG readFrom = std::max(blockStart - kTimeOffset, ChunkStart(At.Chunk));
        const LONGLONG size = std::min<LONGLONG>(kScanBlock, end - readFrom);
        File.Seek(readFrom);
        if ((Failure = File.ReadBytes(block.data(), size)) != S_OK) {
            return FAILED(Failure) ? Resynchronised::Failed : Resynchronised::Nowhere;
        }
        for (LONGLONG p = blockStart; p + kHeaderSize <= readFrom + size; ++p) {
            const BYTE* bytes = block.data() + (p - readFrom);
            // A chunk header ends the packets before it, as when the cursor is in step.
            if (IsKnownRMChunkId(U32BE(bytes))) {
                return EndedByChunk(p, from, U32BE(bytes));
            }
            if (!IsRMPacketVersion(U16BE(bytes)) || U16BE(bytes + 2) < kHeaderSize ||
                !Known(U16BE(bytes + 4)) || p < insideHeaderUntil) {
                continue;
            }
            if (const std::optional<LONGLONG> after =
                    p - kTimeOffset >= readFrom ? HeaderOfTime(bytes - kTimeOffset, p, end)
                                                : std::nullopt) {
                if (!Allowed()) {
                    return Resynchronised::Stopped;
                }
                const Chain behind = WholeBefore(*after, end);
                if (behind == Chain::Failed) {
                    return Resynchronised::Failed;
                }
                if (behind == Chain::Holds) {
                    continue;  // the bytes at p are that header's time
                }
            }
            // Each chain reads a few headers: a source shared with playback, or a search's
            // budget, is asked before each.
            if (!Allowed()) {
                return Resynchronised::Stopped;
            }
            const Chain chain = ChainAt(p, end);
            if (chain == Chain::Failed) {
                return Resynchronised::Failed;
            }
            if (chain == Chain::Holds) {
                PendingGap = PendingGap || p != from;
                At.Pos = SkippedTo = p;
                InSync = true;
                return Resynchronised::Found;
            }
        }
        blockStart = readFrom + size - (kHeaderSize - 1);
    }
    // Bytes that could have held a packet were skipped: the data after them follows a gap.
    PendingGap = PendingGap || end - from >= kHeaderSize;
    At.Pos = SkippedTo = end;
    InSync = true;
    return Resynchronised::Nowhere;
}

std::optional<LONGLONG> RMPacketCursor::HeaderOfTime(const BYTE* header, LONGLONG p,
                                                     LONGLONG end) const {
    // A time below 131072 ms and the reserved and flag bytes after it read as a version, a
    // length and a stream of their own: the bytes at `p` may be that time when the length and
    // the stream of a header (of a declared stream, whose packet fits) lie just before them. Its
    // version is not asked for: damage that took a header's first bytes leaves its time.
    const LONGLONG q = p - kTimeOffset;
    const WORD length = U16BE(header + 2);
    if (length < kHeaderSize || length > end - q || !Known(U16BE(header + 4))) {
        return std::nullopt;
    }
    return q + length;
}

// Whether a packet that ends at `after` is followed as a whole packet is: by the chunk's end, a
// chunk header, a packet cut by the file's end, or a chain of headers. Bytes before a true
// header that merely read as a length and a stream lead nowhere.
RMPacketCursor::Chain RMPacketCursor::WholeBefore(LONGLONG after, LONGLONG end) {
    switch (WhatFollows(after, end)) {
        case Follows::Failed:
            return Chain::Failed;
        case Follows::Other:
            return Chain::Breaks;
        case Follows::Packet:
            return ChainAt(after, end);
        case Follows::End:
        case Follows::Cut:
        case Follows::DataChunk:
            break;
    }
    return Chain::Holds;
}

// A chunk header (Id `id`) at `p` met while resynchronising: a data chunk's packets follow it (the
// next step reads past its header), any other ends the packets.
RMPacketCursor::Resynchronised RMPacketCursor::EndedByChunk(LONGLONG p, LONGLONG from, DWORD id) {
    const bool data = id == kRMDataId;
    PendingGap = PendingGap || p != from;
    At.Pos = data ? p : EndOf(At.Chunk);
    SkippedTo = p;
    InSync = true;
    return data ? Resynchronised::Found : Resynchronised::Nowhere;
}

// A resynchronisation that ended (found a boundary, a chunk header or the chunk's end) passed
// over the bytes from `from` to there; one that stopped or failed goes on from `from` later.
void RMPacketCursor::ReportSkipped(LONGLONG from, Resynchronised found) const {
    if (SkipObserver && (found == Resynchronised::Found || found == Resynchronised::Nowhere) &&
        SkippedTo > from) {
        SkipObserver({At.Chunk, from, SkippedTo});
    }
}

RMPacketCursor::Follows RMPacketCursor::WhatFollows(LONGLONG at, LONGLONG end, Header* out) {
    if (end - at < kHeaderSize) {
        return Follows::End;  // the chunk's end, or bytes too few for a packet
    }
    BYTE bytes[kHeaderSize] = {};
    File.Seek(at);
    if ((Failure = File.ReadBytes(bytes, kHeaderSize)) != S_OK) {
        return FAILED(Failure) ? Follows::Failed : Follows::End;
    }
    // A chunk the parser reads ends the packets before it (a chunk Id never begins with a
    // packet's version); a data chunk's packets follow its header.
    const DWORD id = U32BE(bytes);
    if (IsKnownRMChunkId(id)) {
        return id == kRMDataId ? Follows::DataChunk : Follows::End;
    }
    const Header header{U16BE(bytes), U16BE(bytes + 2), U16BE(bytes + 4), U32BE(bytes + 6)};
    if (out) {
        *out = header;
    }
    // A packet cut by the end of the file ends the data: it is not delivered, the one before
    // it is whole. Only a chunk that runs to the end of the file can hold one, and only of a
    // stream the file declares: a damaged length would otherwise end the data early.
    if (IsRMPacketVersion(header.Version) && header.Length >= kHeaderSize &&
        end == File.TotalLength() && header.Length > end - at) {
        return Known(header.Stream) ? Follows::Cut : Follows::Other;
    }
    return Fits(header, at, end) ? Follows::Packet : Follows::Other;
}

RMPacketCursor::Chain RMPacketCursor::ChainAt(LONGLONG at, LONGLONG end) {
    std::optional<DWORD> previousMs;
    LONGLONG pos = at;
    for (int i = 0; i < kChainHeaders; ++i) {
        Header header;
        const Follows follows = WhatFollows(pos, end, &header);
        switch (follows) {
            case Follows::Failed:
                return Chain::Failed;
            case Follows::End:
            case Follows::DataChunk:
                return i > 0 ? Chain::Holds : Chain::Breaks;
            case Follows::Other:
                return Chain::Breaks;
            case Follows::Cut:
            case Follows::Packet:
                break;
        }
        const DWORD ms = header.TimestampMs;
        // The first header must be of a declared stream; those after it may be of any, as the
        // packets of a stream whose header was lost are.
        if ((i == 0 && !Known(header.Stream)) ||
            (previousMs && std::max(ms, *previousMs) - std::min(ms, *previousMs) > kChainStepMs)) {
            return Chain::Breaks;
        }
        // A packet that the end of the file cuts ends a chain that held up to it.
        if (follows == Follows::Cut) {
            return i > 0 ? Chain::Holds : Chain::Breaks;
        }
        previousMs = ms;
        pos += header.Length;
    }
    return Chain::Holds;
}

bool RMPacketCursor::Fits(const Header& header, LONGLONG at, LONGLONG end) const {
    return IsRMPacketVersion(header.Version) && header.Length >= kHeaderSize &&
           header.Length <= end - at;
}

bool RMPacketCursor::Known(WORD stream) const {
    return std::find(Layout.Streams.begin(), Layout.Streams.end(), stream) != Layout.Streams.end();
}

RMPacketCursor::Follows RMPacketCursor::AfterPacket(LONGLONG after, LONGLONG end) {
    // A packet ends where a chunk header begins, or where another packet does: a chunk Id that
    // begins in its last bytes or in the bytes of the header after it (a cut that ended there,
    // bytes of a chunk header that read as a packet's) says its bytes were cut or damaged.
    const LONGLONG from = std::max(after - kLookBehind, At.Pos + kHeaderSize);
    const LONGLONG to = std::min(after + kHeaderSize + 3, File.TotalLength());
    BYTE bytes[kLookBehind + kHeaderSize + 3] = {};
    if (to - from >= 4) {
        File.Seek(from);
        const HRESULT hr = File.ReadBytes(bytes, to - from);
        if (FAILED(hr)) {
            Failure = hr;
            return Follows::Failed;
        }
        for (LONGLONG q = from; hr == S_OK && q + 4 <= to; ++q) {
            if (q != after && IsKnownRMChunkId(U32BE(bytes + (q - from)))) {
                return Follows::Other;
            }
        }
    }
    return WhatFollows(after, end);
}

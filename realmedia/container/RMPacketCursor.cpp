#include "realmedia/container/RMPacketCursor.h"

#include "realmedia/container/RMFile.h"

#include <algorithm>
#include <array>
#include <limits>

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

WORD U16At(const BYTE* bytes) {
    return static_cast<WORD>((bytes[0] << 8) | bytes[1]);
}

DWORD U32At(const BYTE* bytes) {
    return (static_cast<DWORD>(bytes[0]) << 24) | (static_cast<DWORD>(bytes[1]) << 16) |
           (static_cast<DWORD>(bytes[2]) << 8) | bytes[3];
}

bool IsVersion(WORD version) {
    return version == 0 || version == 1;
}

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

RMPacketCursor::Step RMPacketCursor::Next(RMMediaPacket& packet, bool withPayload) {
    for (;;) {
        if (At.Chunk >= Layout.Chunks.size()) {
            return Step::End;
        }
        if (EndOf(At.Chunk) - At.Pos < kHeaderSize) {
            NextChunk();
            continue;
        }
        if (!Allowed()) {
            return Step::Stopped;
        }
        const Step step = Read(packet, withPayload);
        if (step == Step::Failed) {
            NextChunk();
            PendingGap = true;
        }
        // End here only says that this chunk has no more packets.
        if (step != Step::End) {
            return step;
        }
        NextChunk();
    }
}

// One attempt at the cursor's place: the packet there, or a resynchronisation, or the chunk's
// end (End). Packet and End leave the cursor where the next attempt begins.
RMPacketCursor::Step RMPacketCursor::Read(RMMediaPacket& packet, bool withPayload) {
    const LONGLONG end = EndOf(At.Chunk);
    if (!InSync) {
        bool found = false;
        const Step step = Resync(At.Pos, found);
        if (step != Step::Packet) {
            return step;
        }
        if (!found) {
            return Step::End;
        }
    }
    Follows here = Follows::Other;
    Header header;
    if (FAILED(Failure = WhatFollows(At.Pos, end, here, &header))) {
        return Step::Failed;
    }
    if (here == Follows::End) {
        return Step::End;
    }
    if (here == Follows::Other) {
        InSync = false;  // no packet at a place that should hold one: look for the next
        return Read(packet, withPayload);
    }
    File.Seek(At.Pos);
    if ((Failure = ReadRMPacket(File, packet, withPayload)) != S_OK) {
        return FAILED(Failure) ? Step::Failed : Step::End;
    }
    const LONGLONG after = At.Pos + header.Length;
    Follows next = Follows::Other;
    if (FAILED(Failure = WhatFollows(after, end, next))) {
        return Step::Failed;
    }
    if (next != Follows::Other || EndsAtStoredSize(after)) {
        // Bytes after a chunk's declared end are not its packets: they are read only if a
        // packet can be found among them.
        Last = At;
        Gap = PendingGap;
        PendingGap = false;
        At.Pos = after;
        InSync = next != Follows::Other;
        return Step::Packet;
    }
    // Its length leads to no packet: the packet is not trusted, and the next one is looked for
    // right after its header's first byte, in case the length itself was damaged.
    PendingGap = true;
    At.Pos += 1;
    InSync = false;
    return Read(packet, withPayload);
}

// From `from` to the chunk's end, the first place whose chain of headers holds; the cursor is
// left there (found) or at the chunk's end. Packet means the search ran its course.
RMPacketCursor::Step RMPacketCursor::Resync(LONGLONG from, bool& found) {
    found = false;
    const LONGLONG end = EndOf(At.Chunk);
    std::array<BYTE, kScanBlock> block{};
    for (LONGLONG blockStart = from; end - blockStart >= kHeaderSize;) {
        if (!Allowed()) {
            return Step::Stopped;
        }
        const LONGLONG size = std::min<LONGLONG>(kScanBlock, end - blockStart);
        File.Seek(blockStart);
        if (FAILED(Failure = File.ReadBytes(block.data(), size)) || Failure != S_OK) {
            return FAILED(Failure) ? Step::Failed : Step::End;
        }
        for (LONGLONG i = 0; i + kHeaderSize <= size; ++i) {
            const BYTE* bytes = block.data() + i;
            const LONGLONG p = blockStart + i;
            if (!IsVersion(U16At(bytes)) || U16At(bytes + 2) < kHeaderSize ||
                !Known(U16At(bytes + 4))) {
                continue;
            }
            bool holds = false;
            if (FAILED(Failure = ChainHolds(p, end, holds))) {
                return Step::Failed;
            }
            if (holds) {
                PendingGap = PendingGap || p != from;
                At.Pos = p;
                InSync = true;
                found = true;
                return Step::Packet;
            }
        }
        blockStart += size - (kHeaderSize - 1);
    }
    At.Pos = end;
    InSync = true;
    return Step::Packet;
}

HRESULT RMPacketCursor::WhatFollows(LONGLONG at, LONGLONG end, Follows& follows, Header* out) {
    follows = Follows::End;
    if (end - at < kHeaderSize) {
        return S_OK;  // the chunk's end, or bytes too few for a packet
    }
    BYTE bytes[kHeaderSize] = {};
    File.Seek(at);
    const HRESULT hr = File.ReadBytes(bytes, kHeaderSize);
    if (hr != S_OK) {
        return FAILED(hr) ? hr : S_OK;
    }
    // A chunk the parser reads ends the packets before it: a chunk Id never begins with a
    // packet's version.
    if (IsKnownRMChunkId(U32At(bytes))) {
        return S_OK;
    }
    const Header header{U16At(bytes), U16At(bytes + 2), U16At(bytes + 4), U32At(bytes + 6)};
    if (out) {
        *out = header;
    }
    // A packet cut by the end of the file ends the data: it is not delivered, the one before
    // it is whole.
    if (IsVersion(header.Version) && header.Length >= kHeaderSize &&
        header.Length > File.TotalLength() - at) {
        return S_OK;
    }
    follows = Fits(header, at, end) ? Follows::Packet : Follows::Other;
    return S_OK;
}

HRESULT RMPacketCursor::ChainHolds(LONGLONG at, LONGLONG end, bool& holds) {
    holds = false;
    std::optional<DWORD> previousMs;
    LONGLONG pos = at;
    for (int i = 0; i < kChainHeaders; ++i) {
        Follows follows = Follows::Other;
        Header header;
        const HRESULT hr = WhatFollows(pos, end, follows, &header);
        if (FAILED(hr)) {
            return hr;
        }
        if (follows == Follows::End) {
            holds = i > 0;
            return S_OK;
        }
        const DWORD ms = header.TimestampMs;
        if (follows == Follows::Other || !Known(header.Stream) ||
            (previousMs && std::max(ms, *previousMs) - std::min(ms, *previousMs) > kChainStepMs)) {
            return S_OK;
        }
        previousMs = ms;
        pos += header.Length;
    }
    holds = true;
    return S_OK;
}

bool RMPacketCursor::Fits(const Header& header, LONGLONG at, LONGLONG end) const {
    return IsVersion(header.Version) && header.Length >= kHeaderSize && header.Length <= end - at;
}

bool RMPacketCursor::Known(WORD stream) const {
    return std::find(Layout.Streams.begin(), Layout.Streams.end(), stream) != Layout.Streams.end();
}

bool RMPacketCursor::EndsAtStoredSize(LONGLONG at) const {
    // The size field holds the low 32 bits of a chunk of 4 GiB or more.
    const RMDataChunkInfo& chunk = Layout.Chunks[At.Chunk];
    const LONGLONG size = at - (chunk.FirstPacketPos - kRMDataChunkHeaderSize);
    return size >= kRMDataChunkHeaderSize && static_cast<DWORD>(size) == chunk.StoredSize;
}

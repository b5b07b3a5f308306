// Packet reading from any position: a read with its payload and one that skips it agree on the
// header and on where the next packet starts, and neither leaves the file. The data chunks are
// walked as playback and the index scan walk them, and a few more positions are taken from the
// last bytes of the input. The packet cursor walks the chunks from their starts and from those
// positions: every packet it finds is whole, inside its chunk, after the one before. Then the
// search of the data for a run's start, at targets taken from the input: it reads at most its
// bound and a place it finds lies inside a data chunk.
#include "fuzz/support/FuzzCheck.h"
#include "realmedia/container/RMFile.h"
#include "realmedia/container/RMPacketCursor.h"
#include "realmedia/container/RMSeekSearch.h"
#include "tests/support/MemoryAsyncReader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

constexpr LONGLONG kHeaderSize = 12;
constexpr int kPacketsPerPosition = 64;

bool SameHeader(const RMMediaPacket& a, const RMMediaPacket& b) {
    return a.PacketLength == b.PacketLength && a.StreamNumber == b.StreamNumber &&
           a.TimestampMs == b.TimestampMs && a.Reserved == b.Reserved && a.Flags == b.Flags;
}

// Reads one packet at `position` both ways. False when the walk cannot go on from there.
bool ReadBothWays(CRMFile& file, LONGLONG position, LONGLONG& next, RMMediaPacket& packet) {
    RMMediaPacket skipped;
    file.Seek(position);
    const HRESULT skipResult = file.ReadPacket(skipped, RMPacketRead::HeaderOnly);
    const LONGLONG afterSkip = file.Tell();
    file.Seek(position);
    const HRESULT readResult = file.ReadPacket(packet, RMPacketRead::WithPayload);
    const LONGLONG afterRead = file.Tell();

    FUZZ_CHECK(skipResult == S_OK || skipResult == S_FALSE);
    FUZZ_CHECK(readResult == S_OK || readResult == S_FALSE);
    FUZZ_CHECK(afterSkip <= file.TotalLength() && afterRead <= file.TotalLength());
    if (skipResult != S_OK) {
        // The header itself was cut: reading the payload cannot have done better.
        FUZZ_CHECK(readResult != S_OK);
        return false;
    }
    if (readResult != S_OK) {
        // Cut inside the payload: the skipping read stops at the end of the file.
        FUZZ_CHECK(afterSkip == file.TotalLength());
        return false;
    }
    FUZZ_CHECK(SameHeader(packet, skipped));
    FUZZ_CHECK(afterRead == afterSkip);
    const LONGLONG payload =
        packet.PacketLength > kHeaderSize ? packet.PacketLength - kHeaderSize : 0;
    if (afterRead - position != 2) {
        FUZZ_CHECK(afterRead - position == kHeaderSize + payload);
        FUZZ_CHECK(static_cast<LONGLONG>(packet.Payload.size()) == payload);
    } else {
        FUZZ_CHECK(packet.StreamNumber == 0xFFFF && packet.Payload.empty());
    }
    next = afterRead;
    return true;
}

void WalkFrom(CRMFile& file, LONGLONG position, DWORD count) {
    RMMediaPacket packet;
    for (DWORD i = 0; i < count; ++i) {
        LONGLONG next = 0;
        if (!ReadBothWays(file, position, next, packet)) {
            return;
        }
        FUZZ_CHECK(next > position);
        position = next;
    }
}

// The packet cursor from a place: every packet it finds lies inside its chunk's extent, whole,
// after the one before it, and the walk ends.
void CursorFrom(CRMFile& file, const RMPacketLayout& layout, const RMDataPlace& place,
                RMPacketCursor::Sync sync) {
    RMPacketCursor cursor(file, layout);
    cursor.Seek(place, sync);
    RMMediaPacket packet;
    std::optional<RMDataPlace> previous;
    for (int i = 0; i < kPacketsPerPosition; ++i) {
        const RMPacketCursor::Step step = cursor.Next(
            packet, (i & 1) != 0 ? RMPacketRead::WithPayload : RMPacketRead::HeaderOnly);
        FUZZ_CHECK(step != RMPacketCursor::Step::Stopped);
        if (step == RMPacketCursor::Step::End) {
            FUZZ_CHECK(cursor.Where().Chunk == layout.Chunks.size());
            return;
        }
        if (step == RMPacketCursor::Step::Failed) {
            continue;
        }
        const RMDataPlace at = cursor.PacketPlace();
        FUZZ_CHECK(at.Chunk < layout.Chunks.size());
        FUZZ_CHECK(at.Pos >= layout.Chunks[at.Chunk].FirstPacketPos);
        FUZZ_CHECK(packet.PacketLength >= kHeaderSize);
        FUZZ_CHECK(at.Pos + packet.PacketLength <=
                   std::min(DataChunkEnd(layout.Chunks, at.Chunk), file.TotalLength()));
        FUZZ_CHECK(!previous || at.After(*previous));
        FUZZ_CHECK((i & 1) == 0 ||
                   packet.Payload.size() == static_cast<size_t>(packet.PacketLength - kHeaderSize));
        previous = at;
    }
}

LONGLONG PositionFrom(const uint8_t* bytes, LONGLONG total) {
    const uint32_t value = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) |
                           (uint32_t{bytes[2]} << 8) | bytes[3];
    return static_cast<LONGLONG>(value % static_cast<uint64_t>(total + 1));
}

void SearchFrom(CRMFile& file, const uint8_t* bytes, size_t size) {
    const std::optional<RMSeekLayout> layout = RMSeekLayoutOf(file);
    if (!layout) {
        return;
    }
    for (size_t at = size >= 12 ? size - 12 : size; at + 4 <= size; at += 4) {
        const LONGLONG target = 1 + PositionFrom(bytes + at, 0xFFFFFF);
        const LONGLONG before = file.BytesFetched();
        const RMSeekResult result = SearchRMSeekPoint(file, *layout, target);
        FUZZ_CHECK(file.BytesFetched() - before <= kRMSeekMaxBytes);
        if (result.Outcome != RMSeekOutcome::Found) {
            continue;
        }
        const RMSeekPoint& p = result.Point;
        FUZZ_CHECK(p.Chunk < file.DataChunks.size());
        FUZZ_CHECK(p.Position >= file.DataChunks[p.Chunk].FirstPacketPos &&
                   p.Position <= file.TotalLength());
        // Inside the chunk's packets, or at its start (that of an empty chunk).
        FUZZ_CHECK(p.Position < DataChunkEnd(file.DataChunks, p.Chunk) ||
                   p.Position == file.DataChunks[p.Chunk].FirstPacketPos);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ComRef<MemoryAsyncReader> reader =
        MemoryAsyncReader::Create(std::vector<BYTE>(data, data + size));
    HRESULT hr = E_UNEXPECTED;
    CRMFile file(reader.Get(), hr);
    if (FAILED(hr)) {
        return 0;
    }
    // As playback reads them: every chunk from its first packet, at most PacketCount packets.
    for (const RMDataChunkInfo& chunk : file.DataChunks) {
        WalkFrom(file, chunk.FirstPacketPos, chunk.PacketCount);
    }
    for (const RMIndexEntry& entry : file.IndexEntries) {
        WalkFrom(file, entry.FileOffset, kPacketsPerPosition);
    }
    for (size_t at = size >= 16 ? size - 16 : size; at + 4 <= size; at += 4) {
        WalkFrom(file, PositionFrom(data + at, file.TotalLength()), kPacketsPerPosition);
    }
    const RMPacketLayout layout = PacketLayoutOf(file);
    for (size_t c = 0; c < layout.Chunks.size(); ++c) {
        CursorFrom(file, layout, {c, layout.Chunks[c].FirstPacketPos},
                   RMPacketCursor::Sync::Boundary);
    }
    for (size_t at = size >= 16 ? size - 16 : size; at + 4 <= size && !layout.Chunks.empty();
         at += 4) {
        const LONGLONG pos = PositionFrom(data + at, file.TotalLength());
        const std::optional<size_t> c = DataChunkHolding(layout.Chunks, pos);
        CursorFrom(
            file, layout, {c.value_or(0), pos},
            (data[at] & 1) ? RMPacketCursor::Sync::Anywhere : RMPacketCursor::Sync::Boundary);
    }
    SearchFrom(file, data, size);
    return 0;
}

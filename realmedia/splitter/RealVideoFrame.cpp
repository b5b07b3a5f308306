/*
 * Turns RealVideo sub-packets into decoder frames in two stages. For each sub-packet the header is
 * parsed first, then LocateVideoPart uses its fields and the bytes left to place the part in its
 * frame and tell whether the frame ends. The parts collected that way go to AssembledFramePacket,
 * whose constructor fixes the reach, slice count and data size once. ByteCount and CopyPayload
 * both rely on those values, so the segment list must not change in between.
 */
#include "realmedia/splitter/RealVideoFrame.h"

#include "realmedia/codec/ByteOrder.h"
#include "realmedia/codec/RealVideoNumber.h"

#include <algorithm>
#include <cstring>
#include <new>

using rmbytes::Fits;
using rmbytes::PutU32LE;

bool ParseVideoSubPacketHeader(const BYTE* data, size_t size, VideoSubPacketHeader& header) {
    header = VideoSubPacketHeader{};
    if (!data || size == 0) {
        return false;
    }
    header.HeaderByte = data[0];
    header.Kind = static_cast<VideoSubPacketKind>(data[0] >> 6);
    size_t pos = 1;
    if (header.Kind == VideoSubPacketKind::Whole) {
        if (!Fits(size, pos, 1)) {
            return false;
        }
        header.HeaderSize = 2;
        // A whole frame stores no length, so it takes the rest of the payload: 100 bytes left give
        // a frame of 98.
        header.FrameLength = static_cast<DWORD>(size - 2);
        return true;
    }
    if (header.Kind != VideoSubPacketKind::Multiple) {
        pos += 1;  // the extra byte of kinds 0 and 2
    }
    // Only peeks: pos stays put, because the same byte is also the start of the frame length read
    // next.
    header.SingleSlice = Fits(size, pos, 1) && (data[pos] & 0x80) != 0;
    if (!ReadRealVideoNumber(data, size, pos, header.FrameLength) ||
        !ReadRealVideoNumber(data, size, pos, header.Position) || !Fits(size, pos, 1)) {
        header.SingleSlice = false;
        return false;
    }
    // With a kind 0 header whose two numbers take two bytes each, pos is 6 here and the header is
    // 7 bytes.
    header.HeaderSize = pos + 1;  // the sequence byte
    return true;
}

bool LocateVideoPart(const VideoSubPacketHeader& header, size_t bytesAfterHeader, VideoPart& part) {
    part = VideoPart{};
    if (header.FrameLength > kMaxFrameLength) {
        return false;
    }
    switch (header.Kind) {
        case VideoSubPacketKind::Partial:
            part.Offset = header.Position;
            break;
        case VideoSubPacketKind::Last:
            // Keeps the unsigned subtraction below from wrapping. A length of 1000 and a position
            // of 300 put the part at offset 700.
            if (header.Position > header.FrameLength) {
                return false;
            }
            part.Offset = header.FrameLength - header.Position;
            break;
        case VideoSubPacketKind::Whole:
        case VideoSubPacketKind::Multiple:
            part.Offset = 0;
            break;
    }
    if (part.Offset > header.FrameLength) {
        return false;
    }
    // Clamped before narrowing, as a plain cast would drop the high bits of a larger size.
    const DWORD left = static_cast<DWORD>(std::min<size_t>(bytesAfterHeader, 0xFFFFFFFF));
    part.Size = std::min(left, header.FrameLength - part.Offset);
    // The top bit is set for kinds 2 and 3, which therefore end the frame even when cut short; a
    // kind 0 part ends it only by reaching the frame length.
    part.EndsFrame =
        (header.HeaderByte & 0x80) != 0 || part.Offset + part.Size >= header.FrameLength;
    return true;
}

AssembledFramePacket::AssembledFramePacket(const std::vector<Segment>& segments, bool singleSlice)
    : Parts(segments), SingleSlice(singleSlice) {
    // How far the frame data may reach: the decoder gains nothing from a frame that is almost all
    // zeros, and a few bytes of a damaged packet must not make one of megabytes.
    size_t collected = 0;
    for (const Segment& segment : Parts) {
        collected += segment.Size;
    }
    // Must be set before the loop below, since Kept compares against it. 100 bytes collected allow
    // 65536 + 6400 = 71936.
    Reach = kSparseFrameSlack + kSparseFrameGrowth * collected;
    size_t kept = 0;
    for (const Segment& segment : Parts) {
        if (!Kept(segment)) {
            continue;
        }
        // Compared before DataSize grows: parts at 0 and 100, the first 100 bytes long, follow on;
        // a second at 250 leaves a gap, and the flag stays false.
        Contiguous = Contiguous && segment.Offset == DataSize;
        DataSize = std::max(DataSize, size_t{segment.Offset} + size_t{segment.Size});
        ++kept;
    }
    Empty = kept == 0;
    Slices = SingleSlice ? 1 : std::min(kept, kMaxSlices);
}

bool AssembledFramePacket::Kept(const Segment& segment) const {
    return size_t{segment.Offset} + segment.Size <= Reach;
}

size_t AssembledFramePacket::ByteCount() const {
    return Empty ? 0 : 1 + 8 * Slices + DataSize;
}

void AssembledFramePacket::CopyPayload(BYTE* destination) const {
    if (Empty) {
        return;
    }
    // Stored as the count minus one, so that 256 slices fit in the byte as 255.
    destination[0] = SingleSlice ? 0 : static_cast<BYTE>(Slices - 1);
    BYTE* entry = destination + 1;
    if (SingleSlice) {
        PutU32LE(entry, 1);
        PutU32LE(entry + 4, 0);
    } else {
        size_t listed = 0;
        // Needs no end check: Slices never exceeds the number of kept segments, so the loop stops
        // within the list.
        for (auto segment = Parts.begin(); listed < Slices; ++segment) {
            if (Kept(*segment)) {
                PutU32LE(entry, 1);
                PutU32LE(entry + 4, segment->Offset);
                entry += 8;
                ++listed;
            }
        }
    }
    BYTE* data = destination + 1 + 8 * Slices;
    // Without a gap the copies below overwrite every byte, so clearing is needed only otherwise.
    if (!Contiguous) {
        std::memset(data, 0, DataSize);
    }
    for (const Segment& segment : Parts) {
        if (Kept(segment) && segment.Size > 0) {
            std::memcpy(data + segment.Offset, segment.Data, segment.Size);
        }
    }
}

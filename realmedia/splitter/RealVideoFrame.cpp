#include "realmedia/splitter/RealVideoFrame.h"

#include "realmedia/splitter/ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <new>

using rmbytes::Fits;
using rmbytes::PutU32LE;
using rmbytes::U16BE;

namespace {

// A frame length or position: 14 bits in one word when bit 14 is set, else 30 bits in two.
bool ReadVideoNumber(const BYTE* data, size_t size, size_t& pos, DWORD& value) {
    if (!Fits(size, pos, 2)) {
        return false;
    }
    const DWORD w = U16BE(data + pos);
    if (w & 0x4000) {
        value = w & 0x3FFF;
        pos += 2;
        return true;
    }
    if (!Fits(size, pos, 4)) {
        return false;
    }
    value = ((w << 16) | U16BE(data + pos + 2)) & 0x3FFFFFFF;
    pos += 4;
    return true;
}

}  // namespace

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
        header.FrameLength = static_cast<DWORD>(size - 2);
        return true;
    }
    if (header.Kind != VideoSubPacketKind::Multiple) {
        pos += 1;  // the extra byte of kinds 0 and 2
    }
    header.SingleSlice = Fits(size, pos, 1) && (data[pos] & 0x80) != 0;
    if (!ReadVideoNumber(data, size, pos, header.FrameLength) ||
        !ReadVideoNumber(data, size, pos, header.Position) || !Fits(size, pos, 1)) {
        header.SingleSlice = false;
        return false;
    }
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
    const DWORD left = static_cast<DWORD>(std::min<size_t>(bytesAfterHeader, 0xFFFFFFFF));
    part.Size = std::min(left, header.FrameLength - part.Offset);
    part.EndsFrame =
        (header.HeaderByte & 0x80) != 0 || part.Offset + part.Size >= header.FrameLength;
    return true;
}

namespace {

// True when the parts follow each other from offset 0 without a gap or an overlap, as the parts
// of a frame that arrived whole do: the frame data is then the parts one after another.
bool PartsAreContiguous(const std::vector<Segment>& segments) {
    size_t next = 0;
    for (const Segment& segment : segments) {
        if (segment.Offset != next) {
            return false;
        }
        next += segment.Data.size();
    }
    return true;
}

// How far the frame data of the collected parts may reach: the decoder gains nothing from a
// frame that is almost all zeros, and a few bytes of a damaged packet must not make one of
// megabytes.
size_t Reach(const std::vector<Segment>& segments) {
    size_t collected = 0;
    for (const Segment& segment : segments) {
        collected += segment.Data.size();
    }
    return kSparseFrameSlack + kSparseFrameGrowth * collected;
}

bool WithinReach(const Segment& segment, size_t reach) {
    return size_t{segment.Offset} + segment.Data.size() <= reach;
}

bool AssembleFrame(const std::vector<Segment>& segments, bool singleSlice,
                   std::vector<BYTE>& frame);

}  // namespace

bool BuildAssembledFrame(const std::vector<Segment>& segments, bool singleSlice,
                         std::vector<BYTE>& frame) {
    frame.clear();
    const size_t reach = Reach(segments);
    if (std::all_of(segments.begin(), segments.end(),
                    [&](const Segment& segment) { return WithinReach(segment, reach); })) {
        return AssembleFrame(segments, singleSlice, frame);
    }
    std::vector<Segment> kept;
    try {
        for (const Segment& segment : segments) {
            if (WithinReach(segment, reach)) {
                kept.push_back(segment);
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Nothing near the bytes collected: no frame, and no sample.
    return kept.empty() || AssembleFrame(kept, singleSlice, frame);
}

namespace {

bool AssembleFrame(const std::vector<Segment>& segments, bool singleSlice,
                   std::vector<BYTE>& frame) {
    const size_t slices = singleSlice ? 1 : std::min(segments.size(), kMaxSlices);
    size_t dataSize = 0;
    for (const Segment& segment : segments) {
        dataSize = std::max(dataSize, size_t{segment.Offset} + segment.Data.size());
    }
    const size_t tableSize = 8 * slices;
    // Contiguous parts are appended; any other layout is copied over a zeroed area, so that
    // bytes no part covers are 0 and later parts overwrite earlier ones.
    const bool contiguous = PartsAreContiguous(segments);
    try {
        if (contiguous) {
            frame.reserve(1 + tableSize + dataSize);
            frame.resize(1 + tableSize);
        } else {
            frame.assign(1 + tableSize + dataSize, 0);
        }
    } catch (const std::bad_alloc&) {
        frame.clear();
        return false;
    }
    frame[0] = singleSlice || slices == 0 ? 0 : static_cast<BYTE>(slices - 1);
    for (size_t i = 0; i < slices; ++i) {
        PutU32LE(&frame[1 + 8 * i], 1);
        PutU32LE(&frame[5 + 8 * i], singleSlice ? 0 : segments[i].Offset);
    }
    if (contiguous) {
        // Within the reserved capacity: no reallocation, nothing that can throw.
        for (const Segment& segment : segments) {
            frame.insert(frame.end(), segment.Data.begin(), segment.Data.end());
        }
        return true;
    }
    BYTE* data = frame.data() + 1 + tableSize;
    for (const Segment& segment : segments) {
        if (!segment.Data.empty()) {
            std::memcpy(data + segment.Offset, segment.Data.data(), segment.Data.size());
        }
    }
    return true;
}

}  // namespace

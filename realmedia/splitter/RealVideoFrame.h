// RealVideo frames as they travel in data packets (sub-packets carrying whole frames or parts of
// one) and as decoders take them (a slice count, a slice table, then the frame bytes). Pure
// functions and the packet of an assembled frame; the output pin keeps the frame being collected
// and calls these.
#pragma once

#include "platform/platform.h"
#include "splitter/Packet.h"

#include <cstddef>
#include <vector>

// One part of the frame being collected: where its bytes are and where they lie in the frame.
// The bytes stay in the packet they came in, which the collection keeps while the part is in it.
struct Segment {
    const BYTE* Data = nullptr;  // not owned
    DWORD Size = 0;
    DWORD Offset = 0;
};

// The kind of a sub-packet: the top two bits of its first byte.
enum class VideoSubPacketKind : BYTE { Partial = 0, Whole = 1, Last = 2, Multiple = 3 };

struct VideoSubPacketHeader {
    BYTE HeaderByte = 0;
    VideoSubPacketKind Kind = VideoSubPacketKind::Whole;
    size_t HeaderSize = 0;  // bytes before the part's data
    // Kinds 0, 2 and 3: as stored (14 or 30 bits). Kind 1: the bytes after its 2-byte header.
    DWORD FrameLength = 0;
    // Kind 0: the part's offset; kind 2: its distance from the frame's end; kind 3: the frame's
    // time in milliseconds. 0 for kind 1.
    DWORD Position = 0;
    bool SingleSlice = false;  // bit 15 of the frame length's first word
};

// Reads the header of the sub-packet at `data`, with `size` bytes left in the payload. False when
// the header does not fit in them.
[[nodiscard]] bool ParseVideoSubPacketHeader(const BYTE* data, size_t size,
                                             VideoSubPacketHeader& header);

struct VideoPart {
    DWORD Offset = 0;  // where the part's bytes go in the frame
    DWORD Size = 0;    // how many of the bytes after the header belong to it
    bool EndsFrame = false;
};

// The longest frame a part may belong to. The 30-bit frame length would let a few bytes of a
// damaged packet claim a frame of up to 1 GiB, all of it zeros but for those bytes; no real
// RealVideo frame comes near this (an uncompressed 4K picture is 12 MiB).
inline constexpr DWORD kMaxFrameLength = 16u << 20;

// Where the part of a parsed sub-packet lies, given the bytes left after its header. False when
// its offset lies beyond the frame length (a position that fits no frame) or the frame length
// is beyond kMaxFrameLength.
bool LocateVideoPart(const VideoSubPacketHeader& header, size_t bytesAfterHeader, VideoPart& part);

// The most slices the one-byte count can describe.
inline constexpr size_t kMaxSlices = 256;

// The frame data of a frame may reach kSparseFrameSlack bytes plus kSparseFrameGrowth times the
// bytes collected for it: far more than a frame that lost parts needs (its parts still tell
// where they go), and little enough that a few bytes cannot make megabytes of zeros.
inline constexpr size_t kSparseFrameSlack = 64 * 1024;
inline constexpr size_t kSparseFrameGrowth = 64;

// The packet of one assembled frame, in the decoder layout: count byte, slice table of (1, offset)
// pairs as 32-bit little-endian numbers, frame data. With `singleSlice` one entry (1, 0). The
// frame data runs to the end of the furthest segment; each segment is copied at its offset in
// order (later ones win where they overlap) and bytes no segment covers are 0. Segments that end
// beyond the reach above are left out, and when none is left the packet is empty. A frame of more
// than 256 segments keeps all its data but lists only the first 256, so that count and table
// agree.
//
// The layout is written by CopyPayload straight from the segments into the buffer that carries
// the frame (the sample's), so that each part is copied once on its way out. The segments, and
// the bytes they point to, are not owned and must outlive the packet.
class AssembledFramePacket : public Packet {
public:
    AssembledFramePacket(const std::vector<Segment>& segments, bool singleSlice);

    size_t ByteCount() const override;
    void CopyPayload(BYTE* destination) const override;

private:
    bool Kept(const Segment& segment) const;

    const std::vector<Segment>& Parts;
    const bool SingleSlice;
    size_t Reach = 0;        // frame data beyond this is left out
    size_t Slices = 0;       // entries of the slice table
    size_t DataSize = 0;     // the frame data, zeros between the parts included
    bool Contiguous = true;  // the parts kept follow each other from 0: no byte is left to zero
    bool Empty = true;       // no part is kept
};

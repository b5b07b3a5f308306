#include "tests/support/LargeRMFile.h"

#include <algorithm>

namespace rmtest {

namespace {

constexpr WORD kVideo = 0;
constexpr WORD kAudio = 1;
constexpr WORD kUndescribed = 9;  // the packets between the stretches of a wrapped chunk
constexpr LONGLONG kDataHeaderSize = 18;
constexpr LONGLONG kFillerPacketSize = 65000;
constexpr LONGLONG kSkippedChunkMax = 0xF0000000;  // below 2^32, as a size field must be
// The properties' index offset, known only once the data is laid out: the eighth 32-bit field of
// the PROP chunk's body, which begins 10 bytes after the chunk, which follows the 18-byte file
// header.
constexpr size_t kIndexOffsetField = 18 + 10 + 28;

DWORD Low32(LONGLONG value) {
    return static_cast<DWORD>(static_cast<unsigned long long>(value) & 0xFFFFFFFFu);
}

void PutU32(Bytes& bytes, size_t at, DWORD value) {
    for (size_t i = 0; i < 4; ++i) {
        bytes.at(at + i) = static_cast<BYTE>(value >> (24 - 8 * i));
    }
}

// Rounds [from, to): a frame at round × 100 ms, the audio 50 ms later.
std::vector<PacketParams> Rounds(DWORD from, DWORD to) {
    std::vector<PacketParams> packets;
    for (DWORD i = from; i < to; ++i) {
        const bool key = i % 5 == 0;
        packets.push_back({.StreamNumber = kVideo,
                           .TimestampMs = i * 100,
                           .Flags = key ? kKeyFrame : BYTE{0},
                           .Payload = VideoPayload({{.Kind = VideoSubPacketKind::Whole,
                                                     .Data = Filler(key ? 900 : 400, i + 1)}})});
        packets.push_back({.StreamNumber = kAudio,
                           .TimestampMs = i * 100 + 50,
                           .Flags = kKeyFrame,
                           .Payload = Filler(300, i + 5000)});
    }
    return packets;
}

// The file header, properties and both stream headers.
RMWriter Headers(const LargeRMParams& params) {
    RMWriter w;
    w.FileHeader({.HeaderCount = 4});
    w.Properties({.MaxPacketSize = 1000,
                  .DurationMs = params.Rounds * 200 - 50,
                  .StreamCount = 2,
                  .Flags = 3});
    w.MediaProperties({.StreamNumber = kVideo,
                       .MaxPacketSize = 1000,
                       .StreamName = "Video",
                       .MimeType = kRealVideoMimeType,
                       .TypeSpecificData = RealVideoTypeSpecific({.FourCC = "RV20"})});
    w.MediaProperties({.StreamNumber = kAudio,
                       .MaxPacketSize = 400,
                       .StreamName = "Audio",
                       .MimeType = kRealAudioMimeType,
                       .TypeSpecificData = RealAudioTypeSpecific({.CodecId = "cook"})});
    return w;
}

// The packets `w` wrote, their positions `shift` on and their numbers `numberShift` on; the
// first `skip` bytes of `w` are not placed (a data chunk header written for nothing).
void Place(LargeRMFile& out, const RMWriter& w, LONGLONG at, size_t skip, DWORD numberShift) {
    const Bytes& bytes = w.Build();
    out.File.Pieces.push_back(
        {at, Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end())});
    for (const WrittenPacket& p : w.Packets()) {
        out.Packets.push_back({at + static_cast<LONGLONG>(p.Offset - skip), p.Number + numberShift,
                               p.StreamNumber, p.TimestampMs, (p.Flags & kKeyFrame) != 0});
    }
}

// The index chunk at the end of the file, for the video key frames.
void PlaceIndex(LargeRMFile& out) {
    std::vector<IndexEntryParams> entries;
    for (const LargeRMPacket& p : out.Packets) {
        if (p.Stream == kVideo && p.Key) {
            entries.push_back({0, p.TimestampMs, Low32(p.Offset), p.Number});
        }
    }
    RMWriter w;
    w.Index({.StreamNumber = kVideo, .Entries = entries});
    out.IndexAt = out.File.Size;
    out.File.Pieces.push_back({out.IndexAt, w.Build()});
    out.File.Size += static_cast<LONGLONG>(w.Size());
    PutU32(out.File.Pieces.front().Data, kIndexOffsetField, Low32(out.IndexAt));
}

// Chunks named "VOID" from `from` to `to`, each below 2^32, their bodies holes.
void PlaceSkippedChunks(LargeRMFile& out, LONGLONG from, LONGLONG to) {
    const LONGLONG count = (to - from + kSkippedChunkMax - 1) / kSkippedChunkMax;
    for (LONGLONG i = 0; i < count; ++i) {
        const LONGLONG start = from + (to - from) * i / count;
        const LONGLONG end = from + (to - from) * (i + 1) / count;
        ByteBuffer header;
        header.Append("VOID").U32(static_cast<DWORD>(end - start)).U16(0);
        out.File.Pieces.push_back({start, header.Take()});
    }
}

LargeRMFile SkippedChunks(const LargeRMParams& params) {
    LargeRMFile out;
    RMWriter head = Headers(params);
    const LONGLONG firstData = static_cast<LONGLONG>(head.Size());
    head.Data({.Packets = Rounds(0, params.Rounds)});
    head.FillPropertiesOffsets();
    Place(out, head, 0, 0, 0);
    out.DataChunks.push_back({firstData + kDataHeaderSize, static_cast<LONGLONG>(head.Size())});

    // At least the smallest chunk between the two data chunks.
    const LONGLONG secondData =
        std::max(params.SecondStretchAt - kDataHeaderSize, static_cast<LONGLONG>(head.Size()) + 10);
    PlaceSkippedChunks(out, static_cast<LONGLONG>(head.Size()), secondData);
    RMWriter second;
    second.Data({.Packets = Rounds(params.Rounds, 2 * params.Rounds)});
    Place(out, second, secondData, 0, 2 * params.Rounds);
    out.SecondStretch = secondData + kDataHeaderSize;
    out.File.Size = secondData + static_cast<LONGLONG>(second.Size());
    out.DataChunks.push_back({out.SecondStretch, out.File.Size});
    return out;
}

// `count` packets of the undescribed stream from `at`, timed at `ms`.
void PlaceFillers(LargeRMFile& out, LONGLONG at, LONGLONG count, DWORD ms) {
    ByteBuffer header;
    header.U16(0).U16(static_cast<uint32_t>(kFillerPacketSize)).U16(kUndescribed);
    header.U32(ms).U8(0).U8(0);
    out.File.Runs.push_back({at, count, kFillerPacketSize, header.Take()});
}

LargeRMFile WrappedChunk(const LargeRMParams& params) {
    LargeRMFile out;
    RMWriter head = Headers(params);
    const LONGLONG dataAt = static_cast<LONGLONG>(head.Size());
    head.Data({.Packets = Rounds(0, params.Rounds)});  // size and count follow
    head.FillPropertiesOffsets();
    Place(out, head, 0, 0, 0);

    // Half way to the second stretch a key frame, as any real file has one every few seconds:
    // the index's entries then go backwards where their offsets wrapped.
    const DWORD betweenMs = params.Rounds * 100 - 20;
    const LONGLONG fillerAt = static_cast<LONGLONG>(head.Size());
    const LONGLONG firstFillers = (params.SecondStretchAt - fillerAt) / 2 / kFillerPacketSize;
    PlaceFillers(out, fillerAt, firstFillers, betweenMs);
    RMWriter middle;
    middle.Data({.Packets = {{.StreamNumber = kVideo,
                              .TimestampMs = betweenMs,
                              .Flags = kKeyFrame,
                              .Payload = VideoPayload({{.Kind = VideoSubPacketKind::Whole,
                                                        .Data = Filler(900, 77)}})}}});
    const LONGLONG middleAt = fillerAt + firstFillers * kFillerPacketSize;
    DWORD number = 2 * params.Rounds + static_cast<DWORD>(firstFillers);
    Place(out, middle, middleAt, static_cast<size_t>(kDataHeaderSize), number);
    const LONGLONG secondFillersAt =
        middleAt + static_cast<LONGLONG>(middle.Size()) - kDataHeaderSize;
    const LONGLONG secondFillers = std::max<LONGLONG>(
        1, (params.SecondStretchAt - secondFillersAt + kFillerPacketSize - 1) / kFillerPacketSize);
    PlaceFillers(out, secondFillersAt, secondFillers, betweenMs);
    number += 1 + static_cast<DWORD>(secondFillers);

    RMWriter second;
    second.Data({.Packets = Rounds(params.Rounds, 2 * params.Rounds)});
    out.SecondStretch = secondFillersAt + secondFillers * kFillerPacketSize;
    Place(out, second, out.SecondStretch, static_cast<size_t>(kDataHeaderSize), number);
    out.File.Size = out.SecondStretch + static_cast<LONGLONG>(second.Size()) - kDataHeaderSize;
    out.DataChunks.push_back({dataAt + kDataHeaderSize, out.File.Size});

    Bytes& headBytes = out.File.Pieces.front().Data;
    out.StoredDataSize = Low32(out.File.Size - dataAt + params.SizeExcess);
    PutU32(headBytes, static_cast<size_t>(dataAt) + 4, out.StoredDataSize);
    PutU32(headBytes, static_cast<size_t>(dataAt) + 10, number + 2 * params.Rounds);
    return out;
}

}  // namespace

LargeRMFile BuildLargeRMFile(const LargeRMParams& params) {
    LargeRMFile out =
        params.Layout == LargeLayout::SkippedChunks ? SkippedChunks(params) : WrappedChunk(params);
    out.SecondStretchMs = params.Rounds * 100;
    out.LastMs = params.Rounds * 200 - 50;
    if (params.Index) {
        PlaceIndex(out);
    }
    return out;
}

const LargeRMPacket& KeyFrameAtOrBefore(const LargeRMFile& file, DWORD ms) {
    const LargeRMPacket* found = &file.Packets.front();
    for (const LargeRMPacket& p : file.Packets) {
        if (p.Stream == kVideo && p.Key && p.TimestampMs <= ms) {
            found = &p;
        }
    }
    return *found;
}

}  // namespace rmtest

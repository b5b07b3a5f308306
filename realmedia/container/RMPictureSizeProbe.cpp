#include "realmedia/container/RMPictureSizeProbe.h"

#include "realmedia/codec/RealVideoHeader.h"
#include "realmedia/codec/RealVideoPictureSize.h"
#include "realmedia/container/RMFile.h"
#include "realmedia/container/RMPacketCursor.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>

namespace {

constexpr DWORD kRV40 = RealVideoFourCC("RV40");
constexpr DWORD kRV41 = RealVideoFourCC("RV41");

// A stream still looking for its first key frame.
struct PendingStream {
    RMStreamHeader* Stream;
    RealVideoHeader Header;
};

// The coded size in a key frame of the stream, when the packet has frame bytes enough for it.
bool TakePictureSize(const RMMediaPacket& packet, const PendingStream& pending) {
    size_t offset = 0;
    size_t count = 0;
    if (!LocateFrameData(packet.Payload.data(), packet.Payload.size(), offset, count)) {
        return false;
    }
    DWORD width = 0;
    DWORD height = 0;
    // A key frame too short for the size fields is passed over like one without frame bytes.
    if (!ReadCodedPictureSize(pending.Header.FourCC, packet.Payload.data() + offset, count, width,
                              height)) {
        return false;
    }
    if (width == pending.Header.Width && height == pending.Header.Height) {
        width = 0;
        height = 0;
    }
    pending.Stream->PictureWidth = width;
    pending.Stream->PictureHeight = height;
    return true;
}

}  // namespace

void ProbePictureSizes(CRMFile& file, size_t streamCount) {
    const LONGLONG start = file.Tell();
    // Every stream would read the same packets from here, so they are read once for all: a file
    // of many RealVideo streams costs one walk over its data, not one per stream.
    std::multimap<WORD, PendingStream> pending;
    const size_t count = std::min(streamCount, file.Streams.size());
    for (size_t i = 0; i < count; ++i) {
        RMStreamHeader& stream = *file.Streams[i];
        if (stream.MimeType != kRealVideoMimeType) {
            continue;
        }
        stream.PictureWidth = 0;
        stream.PictureHeight = 0;
        const std::vector<BYTE>& data = stream.TypeSpecificData;
        RealVideoHeader header = ParseRealVideoHeader(data.data(), data.size());
        // Without the announced size there is nothing to compare with: the stream stays unprobed.
        if (!header.Has(RealVideoFourCCField | RealVideoWidth | RealVideoHeight) ||
            (header.FourCC != kRV40 && header.FourCC != kRV41)) {
            continue;
        }
        pending.emplace(stream.StreamNumber, PendingStream{&stream, header});
    }
    const RMPacketLayout layout = PacketLayoutOf(file);
    RMPacketCursor cursor(file, layout);
    if (!layout.Chunks.empty()) {
        cursor.SeekToChunk(layout.Chunks.size() - 1);
    }
    RMMediaPacket packet;
    while (!pending.empty() &&
           cursor.Next(packet, RMPacketRead::WithPayload) == RMPacketCursor::Step::Packet) {
        if (!packet.IsKeyFrame()) {
            continue;
        }
        auto [it, end] = pending.equal_range(packet.StreamNumber);
        while (it != end) {
            it = TakePictureSize(packet, it->second) ? pending.erase(it) : std::next(it);
        }
    }
    file.Seek(start);
}

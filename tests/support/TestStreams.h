// Stream headers and packets for the RealMedia splitter's tests, built with the test writer so
// that each test says what its file holds.
#pragma once

#include "realmedia/container/RMRecords.h"
#include "realmedia/writer/RMWriter.h"

#include <algorithm>
#include <string>
#include <vector>

namespace rmsplittest {

using rmtest::Bytes;

inline rmtest::MediaPropertiesParams VideoStream(WORD number,
                                                 const rmtest::RealVideoParams& params = {},
                                                 DWORD durationMs = 0, std::string name = {}) {
    return {.StreamNumber = number,
            .AvgBitRate = 200000,
            .MaxPacketSize = 1000,
            .DurationMs = durationMs,
            .StreamName = std::move(name),
            .MimeType = kRealVideoMimeType,
            .TypeSpecificData = rmtest::RealVideoTypeSpecific(params)};
}

inline rmtest::MediaPropertiesParams AudioStream(WORD number,
                                                 const rmtest::RealAudioParams& params = {},
                                                 DWORD durationMs = 0, std::string name = {}) {
    return {.StreamNumber = number,
            .AvgBitRate = 64000,
            .MaxPacketSize = 600,
            .DurationMs = durationMs,
            .StreamName = std::move(name),
            .MimeType = kRealAudioMimeType,
            .TypeSpecificData = rmtest::RealAudioTypeSpecific(params)};
}

// A whole RealVideo frame in one packet.
inline rmtest::PacketParams WholeFrame(WORD stream, DWORD ms, const Bytes& frame, bool key) {
    return {.StreamNumber = stream,
            .TimestampMs = ms,
            .Flags = key ? rmtest::kKeyFrame : BYTE{0},
            .Payload =
                rmtest::VideoPayload({{.Kind = rmtest::VideoSubPacketKind::Whole, .Data = frame}})};
}

// How a frame travels: whole in one packet; in two packets, a first and a last part; or whole,
// followed in the same packet by a second frame of its first half's bytes, 20 ms later.
enum class FramePacking { Whole, InTwoParts, TwoInOnePacket };

// The three in turn, for the n-th frame.
inline FramePacking PackingInTurn(size_t n) {
    constexpr FramePacking kTurn[] = {FramePacking::Whole, FramePacking::InTwoParts,
                                      FramePacking::TwoInOnePacket};
    return kTurn[n % 3];
}

inline void AddVideoFrame(std::vector<rmtest::PacketParams>& packets, WORD stream, DWORD ms,
                          const Bytes& frame, bool key, FramePacking packing) {
    using Kind = rmtest::VideoSubPacketKind;
    const BYTE flags = key ? rmtest::kKeyFrame : BYTE{0};
    const DWORD length = static_cast<DWORD>(frame.size());
    const auto half = static_cast<ptrdiff_t>(frame.size() / 2);
    const Bytes first(frame.begin(), frame.begin() + half);
    const Bytes second(frame.begin() + half, frame.end());
    auto packet = [&](const std::vector<rmtest::VideoSubPacket>& parts) {
        packets.push_back({.StreamNumber = stream,
                           .TimestampMs = ms,
                           .Flags = flags,
                           .Payload = rmtest::VideoPayload(parts)});
    };
    switch (packing) {
        case FramePacking::Whole:
            packets.push_back(WholeFrame(stream, ms, frame, key));
            break;
        case FramePacking::InTwoParts:
            packet({{.Kind = Kind::Partial, .Data = first, .FrameLength = length}});
            packet({{.Kind = Kind::Last,
                     .Data = second,
                     .FrameLength = length,
                     .Position = static_cast<DWORD>(second.size())}});
            break;
        case FramePacking::TwoInOnePacket:
            packet({{.Kind = Kind::Multiple, .Data = frame, .FrameLength = length, .Position = ms},
                    {.Kind = Kind::Multiple,
                     .Data = first,
                     .FrameLength = static_cast<DWORD>(first.size()),
                     .Position = ms + 20}});
            break;
    }
}

// `packets` in `chunks` data chunks of about the same number of packets.
inline void AddDataChunks(rmtest::RMWriter& w, const std::vector<rmtest::PacketParams>& packets,
                          size_t chunks) {
    const size_t per = std::max<size_t>(1, (packets.size() + chunks - 1) / chunks);
    for (size_t first = 0; first < packets.size(); first += per) {
        const size_t last = std::min(packets.size(), first + per);
        w.Data({.Packets = {packets.begin() + static_cast<ptrdiff_t>(first),
                            packets.begin() + static_cast<ptrdiff_t>(last)}});
    }
}

inline rmtest::PacketParams AudioPacket(WORD stream, DWORD ms, const Bytes& payload) {
    return {
        .StreamNumber = stream, .TimestampMs = ms, .Flags = rmtest::kKeyFrame, .Payload = payload};
}

// The assembled-frame layout, built independently of the splitter: count byte, (1, offset) pairs
// as 32-bit little-endian numbers, then the frame data.
inline Bytes AssembledFrame(BYTE count, const std::vector<DWORD>& offsets, const Bytes& data) {
    Bytes frame{count};
    for (DWORD offset : offsets) {
        for (DWORD value : {DWORD{1}, offset}) {
            for (int i = 0; i < 4; ++i) {
                frame.push_back(static_cast<BYTE>(value >> (8 * i)));
            }
        }
    }
    frame.insert(frame.end(), data.begin(), data.end());
    return frame;
}

// `size` bytes, zero except for `part` copied at `offset`.
inline Bytes Placed(size_t size, size_t offset, const Bytes& part) {
    Bytes bytes(size, 0);
    std::copy(part.begin(), part.end(), bytes.begin() + static_cast<ptrdiff_t>(offset));
    return bytes;
}

}  // namespace rmsplittest

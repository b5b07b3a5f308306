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

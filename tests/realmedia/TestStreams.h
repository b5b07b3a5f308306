// Stream headers and packets for the RealMedia splitter's tests, built with the test writer so
// that each test says what its file holds.
#pragma once

#include "realmedia/container/RMRecords.h"
#include "tests/support/RMWriter.h"

#include <string>

namespace rmsplittest {

using rmtest::Bytes;

// Only the type-specific bytes follow spec. The bit rate and packet size are fixed, so a test that
// depends on other values has to change them in the returned spec.
inline rmtest::MediaPropertiesSpec VideoStream(WORD number, const rmtest::RealVideoSpec& spec = {},
                                               DWORD durationMs = 0, std::string name = {}) {
    return {.StreamNumber = number,
            .AvgBitRate = 200000,
            .MaxPacketSize = 1000,
            .DurationMs = durationMs,
            .StreamName = std::move(name),
            .MimeType = kRealVideoMimeType,
            .TypeSpecificData = rmtest::RealVideoTypeSpecific(spec)};
}

// Works like VideoStream, but with the audio MIME type and a header built by
// RealAudioTypeSpecific, so the version and codec a test wants go in spec.
inline rmtest::MediaPropertiesSpec AudioStream(WORD number, const rmtest::RealAudioSpec& spec = {},
                                               DWORD durationMs = 0, std::string name = {}) {
    return {.StreamNumber = number,
            .AvgBitRate = 64000,
            .MaxPacketSize = 600,
            .DurationMs = durationMs,
            .StreamName = std::move(name),
            .MimeType = kRealAudioMimeType,
            .TypeSpecificData = rmtest::RealAudioTypeSpecific(spec)};
}

// A whole RealVideo frame in one packet.
inline rmtest::PacketSpec WholeFrame(WORD stream, DWORD ms, const Bytes& frame, bool key) {
    return {.StreamNumber = stream,
            .TimestampMs = ms,
            .Flags = key ? rmtest::kKeyFrame : BYTE{0},
            .Payload =
                rmtest::VideoPayload({{.Kind = rmtest::VideoSubPacketKind::Whole, .Data = frame}})};
}

// The payload goes in as it is, without the sub-packet wrapping that WholeFrame adds for video.
// There is no key parameter: each packet built here carries the key frame flag.
inline rmtest::PacketSpec AudioPacket(WORD stream, DWORD ms, const Bytes& payload) {
    return {
        .StreamNumber = stream, .TimestampMs = ms, .Flags = rmtest::kKeyFrame, .Payload = payload};
}

}  // namespace rmsplittest

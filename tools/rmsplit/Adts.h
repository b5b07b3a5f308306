// ADTS framing for AAC access units, so that an extracted AAC stream is a plain .aac file: the
// 7-byte header (no CRC) of each frame is built from the stream's AudioSpecificConfig.
#pragma once

#include "platform/platform.h"

#include <cstddef>

namespace rmsplit {

struct AdtsConfig {
    unsigned Profile = 0;         // audio object type - 1 (0 Main, 1 LC, 2 SSR, 3 LTP)
    unsigned FrequencyIndex = 0;  // of the core decoder, 0..12
    unsigned Channels = 0;        // channel configuration, 0..7
};

inline constexpr size_t kAdtsHeaderSize = 7;
// frame_length has 13 bits and counts the header.
inline constexpr size_t kAdtsMaxPayload = 8191 - kAdtsHeaderSize;

// Reads the object type, sampling frequency and channel configuration of an MPEG-4
// AudioSpecificConfig (ISO/IEC 14496-3). SBR and PS configurations give their core AAC. False
// when the bytes run out or what they say cannot be written in an ADTS header (an object type
// above 4, an explicit frequency without an index, a reserved channel configuration).
bool ParseAudioSpecificConfig(const BYTE* config, size_t size, AdtsConfig& adts);

// The header of a frame carrying `payload` bytes; false when the payload is too large.
bool BuildAdtsHeader(const AdtsConfig& adts, size_t payload, BYTE header[kAdtsHeaderSize]);

}  // namespace rmsplit

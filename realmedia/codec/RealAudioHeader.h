// The RealAudio stream header inside the type-specific data of a RealAudio stream (versions 3, 4
// and 5; a RealAudio file begins with the same header), its codec table, and the AAC codec data
// that follows it for the RAAC and RACP codecs. Pure functions over bytes; nothing is read outside
// the bytes given.
#pragma once

#include "platform/platform.h"

#include <array>
#include <cstddef>
#include <vector>

// A version 3 header (8 kHz mono 14.4, the only codec it had) stores none of the fields below:
// they are the codec's fixed values (codec id "14_4", frame size 20, 8000 Hz, 16 bits, 1 channel,
// no interleaver).
struct RealAudioHeader {
    size_t Start = 0;          // offset of ".ra" in the type-specific data
    WORD Version = 0;          // 3, 4 or 5
    DWORD BytesPerMinute = 0;  // versions 4 and 5; 0 when not stored
    WORD SubPacketHeight = 0;  // frames in an interleaving block (versions 4 and 5)
    WORD FrameSize = 0;
    WORD SampleRate = 0;
    WORD SampleSize = 0;
    WORD Channels = 0;
    std::array<BYTE, 4> Interleaver{};  // as stored; all zero when version 4 stores no 4-byte id
    std::array<BYTE, 4> CodecId{};      // as stored; all zero when version 4 stores no 4-byte id
    size_t CodecIdEnd = 0;       // from the start of the type-specific data, just after the id
    size_t CodecDataOffset = 0;  // from the start of the type-specific data
};

// Finds ".ra" (the first offset below size - 4; offset 0 when size is 4 or less) and reads the
// fields of its layout. The version is the 16-bit value at offset 4 when that is 3 (a version 3
// header has no second copy), else the one at offset 16. False when there is no ".ra", the
// version is not 3, 4 or 5, or a field the layout needs (up to and including the codec id) lies
// beyond `size`.
[[nodiscard]] bool ParseRealAudioHeader(const BYTE* data, size_t size, RealAudioHeader& header);

// Whether an interleaver id names one whose blocks of SubPacketHeight frames the decoder takes
// apart ("Int4", "genr", "sipr"); "Int0" and any other id do not interleave.
bool IsInterleavedRealAudio(const std::array<BYTE, 4>& interleaver);

// What a codec id asks for besides its own RealAudio media type.
enum class RealAudioExtraType { None, Ac3, Aac };

struct RealAudioCodec {
    std::array<BYTE, 4> Id{};  // upper-cased
    WORD FormatTag = 0;
    RealAudioExtraType Extra = RealAudioExtraType::None;
};

// ASCII a-z become A-Z, stopping at the first 0 byte.
std::array<BYTE, 4> UpperCaseCodecId(const std::array<BYTE, 4>& id);

// Looks up an (upper-cased) codec id in the table of known codecs. False for any other id.
[[nodiscard]] bool FindRealAudioCodec(const std::array<BYTE, 4>& upperCaseId,
                                      RealAudioCodec& codec);

// The MPEG-4 AudioSpecificConfig stored in the AAC codec data at `offset`: a 32-bit length L,
// a marker byte, and, when the marker is 2, L - 1 bytes of configuration. False when there is no
// stored configuration: another marker, L = 0 (the length does not even cover the marker), or
// codec data running past `size`. True with an empty `config` for L = 1.
[[nodiscard]] bool ReadStoredAudioSpecificConfig(const BYTE* data, size_t size, size_t offset,
                                                 std::vector<BYTE>& config);

// The index that the sampling-frequency mapping of ISO/IEC 14496-3 gives a rate (the nearest
// standard rate): 48000 -> 3, 44100 -> 4, 22050 -> 7, 8000 -> 11.
BYTE AacSamplingFrequencyIndex(DWORD sampleRate);

// Two bytes: object type 1 (AAC main), the rate's index, the channel configuration, 3 zero bits.
std::array<BYTE, 2> GenerateAudioSpecificConfig(DWORD sampleRate, WORD channels);

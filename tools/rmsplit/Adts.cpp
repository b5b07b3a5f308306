#include "tools/rmsplit/Adts.h"

#include <cstdint>
#include <iterator>

namespace rmsplit {

namespace {

class BitReader {
public:
    BitReader(const BYTE* data, size_t size) : Data(data), Size(size) {}

    // The next `count` bits (at most 24), most significant first; false when they run out.
    bool Read(unsigned count, unsigned& value) {
        if (count > Size * 8 - Position) {
            return false;
        }
        value = 0;
        for (unsigned i = 0; i < count; ++i, ++Position) {
            value = (value << 1) | ((Data[Position / 8] >> (7 - Position % 8)) & 1u);
        }
        return true;
    }

private:
    const BYTE* Data;
    size_t Size;
    size_t Position = 0;  // in bits
};

constexpr unsigned kSamplingFrequencies[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                             22050, 16000, 12000, 11025, 8000,  7350};
constexpr unsigned kExplicitFrequency = 15;
constexpr unsigned kEscapedObjectType = 31;
constexpr unsigned kSbrObjectType = 5;
constexpr unsigned kPsObjectType = 29;

bool ReadObjectType(BitReader& bits, unsigned& type) {
    if (!bits.Read(5, type)) {
        return false;
    }
    if (type != kEscapedObjectType) {
        return true;
    }
    unsigned extension = 0;
    if (!bits.Read(6, extension)) {
        return false;
    }
    type = 32 + extension;
    return true;
}

// An explicit 24-bit frequency is accepted when it is one of the indexed ones.
bool ReadFrequencyIndex(BitReader& bits, unsigned& index) {
    if (!bits.Read(4, index)) {
        return false;
    }
    if (index != kExplicitFrequency) {
        return index < std::size(kSamplingFrequencies);
    }
    unsigned frequency = 0;
    if (!bits.Read(24, frequency)) {
        return false;
    }
    for (unsigned i = 0; i < std::size(kSamplingFrequencies); ++i) {
        if (kSamplingFrequencies[i] == frequency) {
            index = i;
            return true;
        }
    }
    return false;
}

}  // namespace

bool ParseAudioSpecificConfig(const BYTE* config, size_t size, AdtsConfig& adts) {
    if (!config) {
        return false;
    }
    BitReader bits(config, size);
    unsigned objectType = 0;
    unsigned frequencyIndex = 0;
    unsigned channels = 0;
    if (!ReadObjectType(bits, objectType) || !ReadFrequencyIndex(bits, frequencyIndex) ||
        !bits.Read(4, channels)) {
        return false;
    }
    if (objectType == kSbrObjectType || objectType == kPsObjectType) {
        // HE-AAC: the extension frequency comes first, then the core's object type. ADTS
        // carries the core, whose frequency is the one already read.
        unsigned extensionIndex = 0;
        if (!ReadFrequencyIndex(bits, extensionIndex) || !ReadObjectType(bits, objectType)) {
            return false;
        }
    }
    if (objectType < 1 || objectType > 4 || channels > 7) {
        return false;
    }
    adts.Profile = objectType - 1;
    adts.FrequencyIndex = frequencyIndex;
    adts.Channels = channels;
    return true;
}

bool BuildAdtsHeader(const AdtsConfig& adts, size_t payload, BYTE header[kAdtsHeaderSize]) {
    if (payload > kAdtsMaxPayload) {
        return false;
    }
    const unsigned length = static_cast<unsigned>(payload + kAdtsHeaderSize);
    header[0] = 0xFF;  // syncword
    header[1] = 0xF1;  // syncword, MPEG-4, layer 0, no CRC
    header[2] = static_cast<BYTE>((adts.Profile << 6) | (adts.FrequencyIndex << 2) |
                                  ((adts.Channels >> 2) & 1));
    header[3] = static_cast<BYTE>(((adts.Channels & 3) << 6) | ((length >> 11) & 3));
    header[4] = static_cast<BYTE>(length >> 3);
    header[5] = static_cast<BYTE>(((length & 7) << 5) | 0x1F);  // buffer fullness 0x7FF: VBR
    header[6] = 0xFC;                                           // one raw data block
    return true;
}

}  // namespace rmsplit

/*
 * Turns raw bytes into RealAudio stream parameters and supplies the configuration bytes for AAC.
 * ParseRealAudioHeader is the entry to the header part: it locates the start, picks a layout by
 * version and lets one reader per version fill the same structure. The codec id comes out as
 * stored, so it has to pass through UpperCaseCodecId before FindRealAudioCodec can match it
 * against its upper-case table. An AudioSpecificConfig is either copied from the codec data or
 * built from a sample rate and channel count. Nothing is kept between calls.
 */
#include "realmedia/codec/RealAudioHeader.h"

#include "realmedia/codec/ByteOrder.h"

#include <algorithm>

using rmbytes::Fits;
using rmbytes::U16BE;
using rmbytes::U32BE;

namespace {

// Offsets from the start of the header (".ra").
constexpr size_t kFirstVersionOffset = 4;
constexpr size_t kVersionOffset = 16;
constexpr size_t kBytesPerMinuteOffset = 32;
constexpr size_t kSubPacketHeightOffset = 40;
constexpr size_t kFrameSizeOffset = 42;
constexpr size_t kV4SampleRateOffset = 48;
constexpr size_t kV4SampleSizeOffset = 52;
constexpr size_t kV4ChannelsOffset = 54;
// Only the position of this length byte is fixed in version 4. The interleaver id follows it, then
// a second length byte and the codec id, so later positions depend on both lengths.
constexpr size_t kV4InterleaverLengthOffset = 56;
constexpr size_t kV5SampleRateOffset = 54;
constexpr size_t kV5SampleSizeOffset = 58;
constexpr size_t kV5ChannelsOffset = 60;
constexpr size_t kV5InterleaverOffset = 62;
constexpr size_t kV5CodecIdOffset = 66;
constexpr size_t kV5CodecDataOffset = 74;
// Version 4 puts the codec data this many bytes after the end of the codec id.
constexpr size_t kV4CodecDataGap = 3;

// Copies exactly four bytes without a terminator; the caller makes sure that four are readable.
void CopyId(const BYTE* from, std::array<BYTE, 4>& id) {
    for (size_t i = 0; i < 4; ++i) {
        id[i] = from[i];
    }
}

// What the 14.4 codec, the only one of version 3, fixes.
void ReadVersion3(RealAudioHeader& header) {
    header.FrameSize = 20;
    header.SampleRate = 8000;
    header.SampleSize = 16;
    header.Channels = 1;
    CopyId(reinterpret_cast<const BYTE*>("14_4"), header.CodecId);
}

// Fields both later layouts keep at the same place.
void ReadCommon(const BYTE* h, RealAudioHeader& header) {
    header.BytesPerMinute = U32BE(h + kBytesPerMinuteOffset);
    header.SubPacketHeight = U16BE(h + kSubPacketHeightOffset);
    header.FrameSize = U16BE(h + kFrameSizeOffset);
}

// A match needs at least five bytes from the dot onward. The early return for four bytes or fewer
// also keeps size - 4 from wrapping around; the parser's own length checks then reject such input.
bool FindHeaderStart(const BYTE* data, size_t size, size_t& start) {
    if (size <= 4) {
        start = 0;
        return true;
    }
    for (size_t p = 0; p < size - 4; ++p) {
        if (data[p] == '.' && data[p + 1] == 'r' && data[p + 2] == 'a') {
            start = p;
            return true;
        }
    }
    return false;
}

// Walks the two length-prefixed ids. With both four bytes long, the interleaver id is at 57 to 60,
// the codec length at 61 and the codec id at 62 to 65, so CodecIdEnd is Start + 66 and
// CodecDataOffset is Start + 69.
bool ReadVersion4(const BYTE* h, size_t left, RealAudioHeader& header) {
    // Having byte 56 means that the fixed fields before it are there too, so they need no checks
    // of their own.
    if (!Fits(left, kV4InterleaverLengthOffset, 1)) {
        return false;
    }
    header.SampleRate = U16BE(h + kV4SampleRateOffset);
    header.SampleSize = U16BE(h + kV4SampleSizeOffset);
    header.Channels = U16BE(h + kV4ChannelsOffset);
    const size_t interleaverLength = h[kV4InterleaverLengthOffset];
    const size_t codecLengthAt = kV4InterleaverLengthOffset + 1 + interleaverLength;
    if (!Fits(left, codecLengthAt, 1)) {
        return false;
    }
    // An id of another length is not stored, but its length still counts in finding the codec id.
    if (interleaverLength == 4) {
        CopyId(h + kV4InterleaverLengthOffset + 1, header.Interleaver);
    }
    const size_t codecLength = h[codecLengthAt];
    const size_t codecAt = codecLengthAt + 1;
    if (codecLength == 4) {
        if (!Fits(left, codecAt, 4)) {
            return false;
        }
        CopyId(h + codecAt, header.CodecId);
    }
    header.CodecIdEnd = header.Start + codecAt + codecLength;
    // This offset is not compared with the size and may lie past the end;
    // ReadStoredAudioSpecificConfig checks the offset it is given.
    header.CodecDataOffset = header.Start + codecAt + codecLength + kV4CodecDataGap;
    return true;
}

// Both ids sit at fixed places without length bytes. The codec id, bytes 66 to 69, is the last
// field read, so one check covers the whole layout.
bool ReadVersion5(const BYTE* h, size_t left, RealAudioHeader& header) {
    if (!Fits(left, kV5CodecIdOffset, 4)) {
        return false;
    }
    header.SampleRate = U16BE(h + kV5SampleRateOffset);
    header.SampleSize = U16BE(h + kV5SampleSizeOffset);
    header.Channels = U16BE(h + kV5ChannelsOffset);
    CopyId(h + kV5InterleaverOffset, header.Interleaver);
    CopyId(h + kV5CodecIdOffset, header.CodecId);
    header.CodecIdEnd = header.Start + kV5CodecIdOffset + 4;
    header.CodecDataOffset = header.Start + kV5CodecDataOffset;
    return true;
}

}  // namespace

bool ParseRealAudioHeader(const BYTE* data, size_t size, RealAudioHeader& header) {
    // Clears what an earlier call left. After a failure the structure may still be partly filled,
    // so its fields count only when the result is true.
    header = RealAudioHeader{};
    if (!data || !FindHeaderStart(data, size, header.Start)) {
        return false;
    }
    const BYTE* h = data + header.Start;
    const size_t left = size - header.Start;
    // Tested before the longer layouts because a version 3 header may be too short for the version
    // field at offset 16. CodecIdEnd and CodecDataOffset stay 0 on this path.
    if (Fits(left, kFirstVersionOffset, 2) && U16BE(h + kFirstVersionOffset) == 3) {
        header.Version = 3;
        ReadVersion3(header);
        return true;
    }
    // The 44 bytes up to the end of the frame size cover everything ReadCommon reads; the version
    // 4 and 5 readers check the rest themselves.
    if (!Fits(left, kVersionOffset, 2) || !Fits(left, kFrameSizeOffset, 2)) {
        return false;
    }
    header.Version = U16BE(h + kVersionOffset);
    ReadCommon(h, header);
    if (header.Version == 4) {
        return ReadVersion4(h, left, header);
    }
    if (header.Version == 5) {
        return ReadVersion5(h, left, header);
    }
    return false;
}

bool IsInterleavedRealAudio(const std::array<BYTE, 4>& interleaver) {
    for (const char* id : {"Int4", "genr", "sipr"}) {
        // Compares the four stored bytes exactly, case included, and leaves out the literal's
        // terminator.
        if (std::equal(interleaver.begin(), interleaver.end(), id)) {
            return true;
        }
    }
    return false;
}

std::array<BYTE, 4> UpperCaseCodecId(const std::array<BYTE, 4>& id) {
    std::array<BYTE, 4> upper = id;
    for (BYTE& c : upper) {
        if (c == 0) {
            break;
        }
        if (c >= 'a' && c <= 'z') {
            c = static_cast<BYTE>(c - 'a' + 'A');
        }
    }
    return upper;
}

// Compares all four bytes, since the id has no terminator. On failure `codec` is left unchanged.
bool FindRealAudioCodec(const std::array<BYTE, 4>& upperCaseId, RealAudioCodec& codec) {
    struct Entry {
        char Id[5];
        WORD Tag;
        RealAudioExtraType Extra;
    };
    static constexpr Entry kCodecs[] = {
        {"14_4", 0x2002, RealAudioExtraType::None}, {"28_8", 0x2003, RealAudioExtraType::None},
        {"COOK", 0x2004, RealAudioExtraType::None}, {"DNET", 0x2005, RealAudioExtraType::Ac3},
        {"RAAC", 0x2006, RealAudioExtraType::Aac},  {"RACP", 0x2007, RealAudioExtraType::Aac},
        {"SIPR", 0x0130, RealAudioExtraType::None}, {"ATRC", 0x0270, RealAudioExtraType::None},
    };
    for (const Entry& entry : kCodecs) {
        bool same = true;
        for (size_t i = 0; i < 4; ++i) {
            same = same && upperCaseId[i] == static_cast<BYTE>(entry.Id[i]);
        }
        if (same) {
            codec.Id = upperCaseId;
            codec.FormatTag = entry.Tag;
            codec.Extra = entry.Extra;
            return true;
        }
    }
    return false;
}

bool ReadStoredAudioSpecificConfig(const BYTE* data, size_t size, size_t offset,
                                   std::vector<BYTE>& config) {
    config.clear();
    if (!data || !Fits(size, offset, 5)) {
        return false;
    }
    const DWORD length = U32BE(data + offset);
    const BYTE marker = data[offset + 4];
    // The test for a zero length comes first so that length - 1 cannot wrap around. A length of 3
    // with marker 2 gives two configuration bytes, at offset + 5 and offset + 6.
    if (marker != 2 || length == 0 || !Fits(size, offset + 5, length - 1)) {
        return false;
    }
    config.assign(data + offset + 5, data + offset + 5 + (length - 1));
    return true;
}

// The bounds must stay in descending order, because the first one reached decides the index. For
// 22050, 23004 is too high and 18783 is reached, which gives 7.
BYTE AacSamplingFrequencyIndex(DWORD sampleRate) {
    // Lower bounds of the ranges that map to each standard rate.
    static constexpr DWORD kLowerBounds[] = {92017, 75132, 55426, 46009, 37566, 27713,
                                             23004, 18783, 13856, 11502, 9391};
    BYTE index = 0;
    for (DWORD bound : kLowerBounds) {
        if (sampleRate >= bound) {
            return index;
        }
        ++index;
    }
    return index;  // 11: 8000 Hz and below
}

std::array<BYTE, 2> GenerateAudioSpecificConfig(DWORD sampleRate, WORD channels) {
    const BYTE s = AacSamplingFrequencyIndex(sampleRate);
    // The four-bit index straddles the two bytes: its upper three bits end the first, its lowest
    // bit starts the second. 44100 Hz stereo has index 4 and gives 0x0A 0x10; 22050 Hz mono has
    // index 7 and gives 0x0B 0x88. The channel field has room for values up to 15.
    return {static_cast<BYTE>(0x08 | (s >> 1)),
            static_cast<BYTE>(((s & 1) << 7) | (channels << 3))};
}

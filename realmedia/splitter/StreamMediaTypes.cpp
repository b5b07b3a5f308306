#include "realmedia/splitter/StreamMediaTypes.h"

#include "platform/ReferenceTime.h"
#include "realmedia/codec/ByteOrder.h"
#include "realmedia/codec/RealAudioHeader.h"
#include "realmedia/codec/RealVideoHeader.h"
#include "realmedia/splitter/FileText.h"

#include <cstring>
#include <limits>
#include <new>

using rmbytes::PutU16LE;
using rmbytes::PutU32LE;
using rmbytes::PutU64LE;

namespace {

constexpr ULONG kVideoInfoSize = 88;
constexpr ULONG kVideoInfo2Size = 112;
constexpr ULONG kWaveFormatSize = 18;
constexpr size_t kBitmapHeaderSize = 40;
// Bytes 0-47 (rectangles, rates, frame time) are shared by both video headers.
constexpr size_t kVideoInfoCommonSize = 48;
// A generated AudioSpecificConfig is two bytes; the format block carries three more that cbSize
// leaves out.
constexpr ULONG kGeneratedAacFormatSize = 23;

// The RealVideo fields the video types are built from.
constexpr unsigned kVideoFieldsUsed = RealVideoFourCCField | RealVideoWidth | RealVideoHeight |
                                      RealVideoBitCount | RealVideoFrameRate;

GUID BaseSubtype(DWORD first) {
    return GUID{first, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

// lSampleSize for video and audio types: 16 packets' worth, as a 32-bit product, never 0.
ULONG StreamSampleSize(const RMStreamHeader& stream) {
    const ULONG size = stream.MaxPacketSize * 16u;
    return size ? size : 1;
}

// Format block length base + t, or 0 when it does not fit in 32 bits.
ULONG FormatLength(ULONG base, size_t typeSpecificSize) {
    if (typeSpecificSize > std::numeric_limits<ULONG>::max() - base) {
        return 0;
    }
    return base + static_cast<ULONG>(typeSpecificSize);
}

CMediaType StreamType(const RMStreamHeader& stream, const GUID& major, const GUID& subtype,
                      const GUID& format, BOOL temporalCompression) {
    CMediaType mt;
    mt.SetType(&major);
    mt.SetSubtype(&subtype);
    mt.SetFormatType(&format);
    mt.SetTemporalCompression(temporalCompression);
    mt.bFixedSizeSamples = TRUE;
    mt.lSampleSize = StreamSampleSize(stream);
    return mt;
}

// --- RealVideo --------------------------------------------------------------------------------

REFERENCE_TIME AvgTimePerFrame(DWORD frameRate) {
    if (frameRate <= 65536) {
        return 0;
    }
    return static_cast<REFERENCE_TIME>(static_cast<double>(kReferenceTimePerSecond) /
                                       (frameRate / 65536.0));
}

void PutBitmapHeader(BYTE* p, const RealVideoHeader& header, DWORD width, DWORD height) {
    // Width × Height × 3 / 2 with 32-bit signed arithmetic; the product wraps as it would there.
    const auto product =
        static_cast<int32_t>(static_cast<uint32_t>(header.Width) * header.Height * 3u);
    PutU32LE(p + 0, kBitmapHeaderSize);
    PutU32LE(p + 4, width);
    PutU32LE(p + 8, height);
    PutU16LE(p + 12, 3);  // biPlanes: what RealVideo decoders have always been given
    PutU16LE(p + 14, header.BitCount);
    PutU32LE(p + 16, header.FourCC);
    PutU32LE(p + 20, static_cast<uint32_t>(product / 2));
}

void PutVideoInfoCommon(BYTE* p, const RMStreamHeader& stream, const RealVideoHeader& header) {
    PutU32LE(p + 32, stream.AvgBitRate);
    PutU64LE(p + 40, static_cast<uint64_t>(AvgTimePerFrame(header.FrameRate)));
}

bool AppendVideoInfoType(std::vector<CMediaType>& types, const RMStreamHeader& stream,
                         const RealVideoHeader& header) {
    const std::vector<BYTE>& tsd = stream.TypeSpecificData;
    const ULONG length = FormatLength(kVideoInfoSize, tsd.size());
    CMediaType mt =
        StreamType(stream, MEDIATYPE_Video, FourCCSubtype(header.FourCC), FORMAT_VideoInfo, FALSE);
    BYTE* p = length ? mt.AllocFormatBuffer(length) : nullptr;
    if (!p) {
        return false;
    }
    PutVideoInfoCommon(p, stream, header);
    PutBitmapHeader(p + kVideoInfoCommonSize, header, header.Width, header.Height);
    if (!tsd.empty()) {
        std::memcpy(p + kVideoInfoSize, tsd.data(), tsd.size());
    }
    types.push_back(std::move(mt));
    return true;
}

bool AppendVideoInfo2Type(std::vector<CMediaType>& types, const RMStreamHeader& stream,
                          const RealVideoHeader& header) {
    const std::vector<BYTE>& tsd = stream.TypeSpecificData;
    const ULONG length = FormatLength(kVideoInfo2Size, tsd.size());
    CMediaType mt =
        StreamType(stream, MEDIATYPE_Video, FourCCSubtype(header.FourCC), FORMAT_VideoInfo2, FALSE);
    BYTE* p = length ? mt.AllocFormatBuffer(length) : nullptr;
    if (!p) {
        return false;
    }
    PutVideoInfoCommon(p, stream, header);
    PutU32LE(p + 56, header.Width);  // the picture's aspect ratio is the announced size
    PutU32LE(p + 60, header.Height);
    PutBitmapHeader(p + 72, header, stream.PictureWidth, stream.PictureHeight);
    if (!tsd.empty()) {
        std::memcpy(p + kVideoInfo2Size, tsd.data(), tsd.size());
    }
    types.push_back(std::move(mt));
    return true;
}

std::vector<CMediaType> RealVideoTypes(const RMStreamHeader& stream) {
    const RealVideoHeader header =
        ParseRealVideoHeader(stream.TypeSpecificData.data(), stream.TypeSpecificData.size());
    std::vector<CMediaType> types;
    if (!header.Has(kVideoFieldsUsed)) {
        return types;
    }
    if (stream.PictureWidth && stream.PictureHeight &&
        !AppendVideoInfo2Type(types, stream, header)) {
        return {};
    }
    if (!AppendVideoInfoType(types, stream, header)) {
        return {};
    }
    return types;
}

// --- RealAudio --------------------------------------------------------------------------------

void PutWaveFormat(BYTE* p, WORD tag, const RealAudioHeader& header, WORD extraSize) {
    PutU16LE(p + 0, tag);
    PutU16LE(p + 2, header.Channels);
    PutU32LE(p + 4, header.SampleRate);
    PutU32LE(p + 8, 0);  // nAvgBytesPerSec
    PutU16LE(p + 12, header.FrameSize);
    PutU16LE(p + 14, header.SampleSize);
    PutU16LE(p + 16, extraSize);
}

// The RealAudio type: the wave format (cbSize 0) followed by the whole type-specific data.
bool AppendRealAudioType(std::vector<CMediaType>& types, const RMStreamHeader& stream,
                         const RealAudioHeader& header, const RealAudioCodec& codec) {
    const std::vector<BYTE>& tsd = stream.TypeSpecificData;
    const ULONG length = FormatLength(kWaveFormatSize, tsd.size());
    DWORD fourCC = 0;
    for (size_t i = 0; i < 4; ++i) {
        fourCC |= static_cast<DWORD>(codec.Id[i]) << (8 * i);
    }
    CMediaType mt =
        StreamType(stream, MEDIATYPE_Audio, FourCCSubtype(fourCC), FORMAT_WaveFormatEx, TRUE);
    BYTE* p = length ? mt.AllocFormatBuffer(length) : nullptr;
    if (!p) {
        return false;
    }
    PutWaveFormat(p, codec.FormatTag, header, 0);
    if (!tsd.empty()) {
        std::memcpy(p + kWaveFormatSize, tsd.data(), tsd.size());
    }
    types.push_back(std::move(mt));
    return true;
}

// The AC-3 type: the RealAudio type with the AC-3 tag in both the subtype and the format.
bool InsertAc3Type(std::vector<CMediaType>& types) {
    CMediaType mt(types.front());
    if (mt.FormatLength() != types.front().FormatLength()) {
        return false;
    }
    const GUID subtype = WaveFormatTagSubtype(kAc3FormatTag);
    mt.SetSubtype(&subtype);
    PutU16LE(mt.Format(), kAc3FormatTag);
    types.insert(types.begin(), std::move(mt));
    return true;
}

// The raw AAC type: the wave format with the AAC tag, cbSize k and the k bytes of the stored
// AudioSpecificConfig, or two generated bytes (and three unused ones) when none is stored.
bool InsertAacType(std::vector<CMediaType>& types, const RMStreamHeader& stream,
                   const RealAudioHeader& header) {
    const std::vector<BYTE>& tsd = stream.TypeSpecificData;
    std::vector<BYTE> config;
    ULONG length = 0;
    if (ReadStoredAudioSpecificConfig(tsd.data(), tsd.size(), header.CodecDataOffset, config)) {
        // The stored configuration came from a 32-bit length, so k fits in 32 bits; cbSize keeps
        // its low 16 bits, as the 16-bit field can hold no more.
        length = FormatLength(kWaveFormatSize, config.size());
    } else {
        const auto generated = GenerateAudioSpecificConfig(header.SampleRate, header.Channels);
        config.assign(generated.begin(), generated.end());
        length = kGeneratedAacFormatSize;
    }
    CMediaType mt = StreamType(stream, MEDIATYPE_Audio, WaveFormatTagSubtype(kRawAacFormatTag),
                               FORMAT_WaveFormatEx, TRUE);
    BYTE* p = length ? mt.AllocFormatBuffer(length) : nullptr;
    if (!p) {
        return false;
    }
    PutWaveFormat(p, kRawAacFormatTag, header, static_cast<WORD>(config.size()));
    if (!config.empty()) {
        std::memcpy(p + kWaveFormatSize, config.data(), config.size());
    }
    types.insert(types.begin(), std::move(mt));
    return true;
}

std::vector<CMediaType> RealAudioTypes(const RMStreamHeader& stream) {
    const std::vector<BYTE>& tsd = stream.TypeSpecificData;
    RealAudioHeader header;
    RealAudioCodec codec;
    std::vector<CMediaType> types;
    if (!ParseRealAudioHeader(tsd.data(), tsd.size(), header) ||
        !FindRealAudioCodec(UpperCaseCodecId(header.CodecId), codec) ||
        !AppendRealAudioType(types, stream, header, codec)) {
        return {};
    }
    bool built = true;
    if (codec.Extra == RealAudioExtraType::Ac3) {
        built = InsertAc3Type(types);
    } else if (codec.Extra == RealAudioExtraType::Aac) {
        built = InsertAacType(types, stream, header);
    }
    return built ? std::move(types) : std::vector<CMediaType>{};
}

std::wstring NameSuffix(std::string_view name) {
    if (name.empty()) {
        return {};
    }
    return L" (" + FileTextToWide(name) + L")";
}

}  // namespace

GUID FourCCSubtype(DWORD fourCC) {
    return BaseSubtype(fourCC);
}

GUID WaveFormatTagSubtype(WORD tag) {
    return BaseSubtype(tag);
}

std::vector<CMediaType> BuildStreamMediaTypes(const RMStreamHeader& stream) {
    try {
        if (stream.MimeType == kRealVideoMimeType) {
            return RealVideoTypes(stream);
        }
        if (stream.MimeType == kRealAudioMimeType) {
            return RealAudioTypes(stream);
        }
    } catch (const std::bad_alloc&) {
        // A stream whose types cannot be held gets no pin, like one that cannot be described.
    }
    return {};
}

CMediaType BuildSubtitleMediaType() {
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Text);
    mt.SetSubtype(&GUID_NULL);
    mt.SetFormatType(&GUID_NULL);
    return mt;
}

std::wstring OutputPinName(WORD streamNumber, std::string_view streamName) {
    return L"Output " + std::to_wstring(static_cast<unsigned>(streamNumber)) +
           NameSuffix(streamName);
}

std::wstring SubtitlePinName(unsigned index, std::string_view trackName) {
    return L"Subtitle " + std::to_wstring(index) + NameSuffix(trackName);
}

#include "realmedia/writer/RAWriter.h"

#include <algorithm>

namespace rmtest {

namespace {

// A string with its 1-byte length (`length`, when set, instead of the real one).
void PutText8(ByteBuffer& out, const std::string& text, std::optional<BYTE> length) {
    out.U8(length.value_or(static_cast<BYTE>(text.size()))).Append(text);
}

void PutContent(ByteBuffer& out, const RealAudioFileParams& p) {
    PutText8(out, p.Content.Title, p.ContentLengths[0]);
    PutText8(out, p.Content.Author, p.ContentLengths[1]);
    PutText8(out, p.Content.Copyright, p.ContentLengths[2]);
    PutText8(out, p.Content.Comment, p.ContentLengths[3]);
}

std::string Fixed4(std::string text) {
    text.resize(4, ' ');
    return text;
}

DWORD AnnouncedDataSize(const RealAudioFileParams& p) {
    return p.DataSize.value_or(static_cast<DWORD>(p.Data.size()));
}

// Header of version 3; returns the offset where the audio begins.
size_t WriteVersion3(ByteBuffer& out, const RealAudioFileParams& p) {
    out.Append(p.Signature).U16(p.Version).U16(0);  // header size, patched below
    out.Zeros(8).U16(p.BytesPerMinute).U32(AnnouncedDataSize(p));
    PutContent(out, p);
    out.U8(0);
    PutText8(out, p.CodecId, p.CodecIdLength);
    const size_t dataOffset = out.Size();
    out.PutU16At(6, p.HeaderSize.value_or(static_cast<DWORD>(dataOffset - 8)));
    return dataOffset;
}

// Header of version 4 or 5 (any other version: the version 4 layout).
size_t WriteVersion4Or5(ByteBuffer& out, const RealAudioFileParams& p) {
    const bool v5 = p.Version == 5;
    out.Append(p.Signature).U16(p.Version).U16(0);  // version, revision
    out.Append(v5 ? ".ra5" : ".ra4").U32(AnnouncedDataSize(p));
    out.U16(p.InnerVersion.value_or(p.Version)).U32(0);  // header size, patched below
    out.U16(p.Flavor).U32(p.CodedFrameSize).U32(0).U32(p.BytesPerMinute).U32(0);
    out.U16(p.SubPacketH).U16(p.FrameSize).U16(p.SubPacketSize).U16(0);
    if (v5) {
        out.Zeros(6).U16(p.SampleRate).U16(0).U16(p.SampleSize).U16(p.Channels);
        out.Append(Fixed4(p.InterleaverId)).Append(Fixed4(p.CodecId));
    } else {
        out.U16(p.SampleRate).U16(0).U16(p.SampleSize).U16(p.Channels);
        PutText8(out, p.InterleaverId, p.InterleaverLength);
        PutText8(out, p.CodecId, p.CodecIdLength);
    }
    out.Zeros(3);
    PutContent(out, p);
    const size_t dataOffset = out.Size();
    out.PutU32At(18, p.HeaderSize.value_or(static_cast<DWORD>(dataOffset - 16)));
    return dataOffset;
}

struct Preset {
    const char* CodecId;
    const char* InterleaverId;  // version 5 has "genr" for "Int4"
    WORD Flavor;
    DWORD CodedFrameSize;
    WORD SubPacketH;
    WORD FrameSize;
    WORD SubPacketSize;
    WORD SampleRate;
    WORD Channels;
    DWORD BytesPerMinute;
};

// Sizes as the encoders chose them: an interleaved block is SubPacketH rows of FrameSize bytes,
// read as rows of CodedFrameSize × SubPacketH / 2 bytes, so that the two agree.
Preset PresetOf(RealAudioCodec codec) {
    switch (codec) {
        case RealAudioCodec::Lpcj:
            return {"lpcJ", "", 0, 20, 1, 20, 20, 8000, 1, 60000};
        case RealAudioCodec::Dnet:  // 96 kbit/s AC-3, a 384-byte frame every 32 ms
            return {"dnet", "Int0", 4, 384, 1, 384, 384, 48000, 2, 720000};
        case RealAudioCodec::Cook:  // 186-byte frames of 1024 samples
            return {"cook", "Int4", 7, 62, 12, 372, 186, 44100, 2, 480621};
        case RealAudioCodec::Sipr:  // the 16 kbit/s mode: 20-byte frames of 10 ms
            return {"sipr", "sipr", 3, 40, 12, 240, 20, 16000, 1, 120000};
        case RealAudioCodec::Ra288:  // 38-byte frames of 160 samples
            return {"28_8", "Int4", 1, 38, 12, 228, 38, 8000, 1, 114000};
        case RealAudioCodec::Atrc:  // 384-byte frames of 1024 samples
            return {"atrc", "genr", 5, 128, 12, 768, 384, 44100, 2, 992250};
    }
    return {};
}

// Sizes that do not fit the block leave the bytes out rather than write past it.
void CopyTo(Bytes& out, size_t to, const BYTE* from, size_t count) {
    if (count <= out.size() && to <= out.size() - count) {
        std::copy(from, from + count, out.begin() + static_cast<std::ptrdiff_t>(to));
    }
}

// One block of Int4 or genr rows into decoding order.
Bytes DeinterleaveBlock(const RealAudioFileParams& p, const BYTE* block) {
    const size_t h = p.SubPacketH, w = p.FrameSize;
    Bytes out(h * w);
    for (size_t y = 0; y < h; ++y) {
        const BYTE* row = block + y * w;
        if (p.InterleaverId == "Int4") {
            const size_t cfs = p.CodedFrameSize;
            for (size_t x = 0; x < h / 2 && (x + 1) * cfs <= w; ++x) {
                CopyTo(out, x * 2 * w + y * cfs, row + x * cfs, cfs);
            }
        } else {
            const size_t sps = p.SubPacketSize;
            for (size_t x = 0; sps && x < w / sps; ++x) {
                CopyTo(out, sps * (h * x + ((h + 1) / 2) * (y & 1) + y / 2), row + x * sps, sps);
            }
        }
    }
    return out;
}

}  // namespace

Bytes RealAudioDeinterleave(const RealAudioFileParams& params, const Bytes& stored) {
    const size_t block = RealAudioUnitSize(params);
    Bytes out;
    for (size_t at = 0; block && block <= stored.size() - at; at += block) {
        const Bytes frames = DeinterleaveBlock(params, stored.data() + at);
        out.insert(out.end(), frames.begin(), frames.end());
    }
    return out;
}

Bytes SwapBytePairs(Bytes bytes) {
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::swap(bytes[i], bytes[i + 1]);
    }
    return bytes;
}

Bytes RealAudioFile::CutAt(size_t size) const {
    return Bytes(File.begin(),
                 File.begin() + static_cast<std::ptrdiff_t>(std::min(size, File.size())));
}

RealAudioFile BuildRealAudioFile(const RealAudioFileParams& params) {
    ByteBuffer out;
    const size_t dataOffset =
        params.Version == 3 ? WriteVersion3(out, params) : WriteVersion4Or5(out, params);
    out.Append(params.Data);
    return {out.Take(), dataOffset};
}

RealAudioFileParams RealAudioPreset(RealAudioCodec codec, WORD version, size_t units,
                                    uint32_t seed) {
    const Preset preset = PresetOf(codec);
    RealAudioFileParams p;
    p.Version = codec == RealAudioCodec::Lpcj ? 3 : version;
    p.CodecId = preset.CodecId;
    p.InterleaverId = preset.InterleaverId;
    if (p.Version == 5 && p.InterleaverId == "Int4") {
        p.InterleaverId = "genr";
    }
    p.Flavor = preset.Flavor;
    p.CodedFrameSize = preset.CodedFrameSize;
    p.SubPacketH = preset.SubPacketH;
    p.FrameSize = preset.FrameSize;
    p.SubPacketSize = preset.SubPacketSize;
    p.SampleRate = preset.SampleRate;
    p.SampleSize = 16;
    p.Channels = preset.Channels;
    p.BytesPerMinute = preset.BytesPerMinute;
    p.Content = {"Title " + p.CodecId, "Author", "(c) nobody", "written by the test writer"};
    p.Data = Filler(units * RealAudioUnitSize(p), seed);
    return p;
}

size_t RealAudioUnitSize(const RealAudioFileParams& params) {
    const std::string& id = params.InterleaverId;
    const bool interleaved = params.Version != 3 && (id == "Int4" || id == "genr" || id == "sipr");
    return interleaved ? size_t{params.SubPacketH} * params.FrameSize : params.FrameSize;
}

}  // namespace rmtest

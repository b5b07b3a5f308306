/*
 * Turns the samples of one pin into a file whose format depends on the pin's media type.
 * `MakeStreamWriter` picks a subclass and, except for subtitles, opens it, which writes the
 * header. `Write` then passes each sample to the subclass, whose bytes reach the file through
 * `Put`, and `Finish` lets it complete and closes the file. The first failure is kept in the base
 * class and stops all later samples, so a caller can check once, at `Finish`.
 */
#include "tools/rmsplit/StreamWriters.h"

#include "platform/MediaType.h"
#include "realmedia/codec/ByteOrder.h"
#include "tools/rmsplit/Adts.h"
#include "tools/rmsplit/TextFormat.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace rmsplit {

namespace {

// FOURCC-style subtypes: {XXXXXXXX-0000-0010-8000-00AA00389B71}.
GUID TagSubtype(DWORD tag) {
    return {tag, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

constexpr DWORD kAc3Tag = 0x2000;
constexpr DWORD kRawAacTag = 0x00FF;
constexpr size_t kWaveFormatSize = 18;  // WAVEFORMATEX, cbSize included

void PutU16(std::vector<BYTE>& out, uint32_t value) {
    BYTE bytes[2];
    rmbytes::PutU16LE(bytes, value);
    out.insert(out.end(), bytes, bytes + 2);
}

void PutU32(std::vector<BYTE>& out, uint32_t value) {
    BYTE bytes[4];
    rmbytes::PutU32LE(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

void PutU64(std::vector<BYTE>& out, uint64_t value) {
    BYTE bytes[8];
    rmbytes::PutU64LE(bytes, value);
    out.insert(out.end(), bytes, bytes + 8);
}

// The first three fields go out as little-endian integers and the last eight bytes as they stand,
// 16 bytes in all, whatever the host's byte order.
void PutGuid(std::vector<BYTE>& out, const GUID& guid) {
    PutU32(out, guid.Data1);
    PutU16(out, guid.Data2);
    PutU16(out, guid.Data3);
    out.insert(out.end(), guid.Data4, guid.Data4 + 8);
}

class RawWriter : public StreamWriter {
public:
    explicit RawWriter(std::string kind) : StreamWriter(std::move(kind)) {}

private:
    bool WriteSample(const SinkEvent&, const BYTE* data, size_t length) override {
        return Put(data, length);
    }
};

class AdtsWriter : public StreamWriter {
public:
    explicit AdtsWriter(const AdtsConfig& config) : StreamWriter("ADTS AAC"), Config(config) {}

private:
    bool WriteSample(const SinkEvent&, const BYTE* data, size_t length) override {
        BYTE header[kAdtsHeaderSize];
        // The header is built anew for each access unit because it depends on the unit's length.
        if (!BuildAdtsHeader(Config, length, header)) {
            return Fail("an access unit of " + std::to_string(length) +
                        " bytes does not fit in an ADTS frame");
        }
        return Put(header, sizeof header) && Put(data, length);
    }

    AdtsConfig Config;
};

// Keeps the track data until the end, when its first bytes choose the file's extension.
class SubtitleWriter : public StreamWriter {
public:
    // No file is open while samples arrive; only the stem is known until `Complete`.
    explicit SubtitleWriter(std::string stem) : StreamWriter("subtitle data"), Stem(stem) {}

private:
    bool WriteSample(const SinkEvent&, const BYTE* data, size_t length) override {
        const BYTE* track = nullptr;
        size_t size = 0;
        if (!SubtitleTrackData(data, length, track, size)) {
            return Fail("a subtitle sample is not in the GAB2 layout");
        }
        // Every run delivers the whole track once; a second copy would only repeat it.
        if (!Seen) {
            Data.assign(track, track + size);
            // A flag of its own, since an empty track also leaves `Data` empty.
            Seen = true;
        }
        return true;
    }
    // With no sample received this still creates an empty ".txt" file.
    bool Complete() override { return Open(Stem + Extension()) && Put(Data.data(), Data.size()); }
    std::string Extension() const {
        const std::string text(Data.begin(), Data.end());
        if (text.rfind("[Script Info]", 0) == 0) {
            return ".ass";
        }
        if (text.rfind("WEBVTT", 0) == 0) {
            return ".vtt";
        }
        // Tested after WebVTT, whose cue timings contain the same arrow.
        if (text.find("-->") != std::string::npos) {
            return ".srt";
        }
        return ".txt";
    }

    std::string Stem;
    std::vector<BYTE> Data;
    bool Seen = false;
};

class FramedWriter : public StreamWriter {
public:
    explicit FramedWriter(const AM_MEDIA_TYPE& mt) : StreamWriter("RMSF frames"), Type(mt) {}

private:
    bool WriteHeader() override {
        // The fixed part is 60 bytes: magic 4, version 4, three GUIDs of 16 and the format size 4.
        // The format block follows.
        std::vector<BYTE> header(kFramedMagic, kFramedMagic + 4);
        PutU32(header, kFramedVersion);
        PutGuid(header, Type.majortype);
        PutGuid(header, Type.subtype);
        PutGuid(header, Type.formattype);
        const uint32_t size = Type.pbFormat ? Type.cbFormat : 0;
        PutU32(header, size);
        if (size) {
            header.insert(header.end(), Type.pbFormat, Type.pbFormat + size);
        }
        return Put(header.data(), header.size());
    }
    bool WriteSample(const SinkEvent& sample, const BYTE* data, size_t length) override {
        // A sync point with both times, and nothing else set, gives 1 + 8 + 16 = 25.
        uint32_t flags = 0;
        flags |= sample.IsSyncPoint ? kFramedSyncPoint : 0;
        flags |= sample.IsDiscontinuity ? kFramedDiscontinuity : 0;
        flags |= sample.IsPreroll ? kFramedPreroll : 0;
        flags |= sample.Times != SampleTimes::None ? kFramedHasStart : 0;
        flags |= sample.Times == SampleTimes::StartStop ? kFramedHasStop : 0;
        std::vector<BYTE> record;
        record.reserve(kFramedRecordHeaderSize);
        PutU32(record, static_cast<uint32_t>(length));
        PutU32(record, flags);
        // A missing time is stored as 0, so a reader needs the flags to tell it from a real 0.
        PutU64(record, static_cast<uint64_t>(sample.Times != SampleTimes::None ? sample.Start : 0));
        PutU64(record,
               static_cast<uint64_t>(sample.Times == SampleTimes::StartStop ? sample.Stop : 0));
        return Put(record.data(), record.size()) && Put(data, length);
    }

    CMediaType Type;
};

bool IsAudioTag(const AM_MEDIA_TYPE& mt, DWORD tag) {
    return IsEqualGUID(mt.majortype, MEDIATYPE_Audio) && IsEqualGUID(mt.subtype, TagSubtype(tag));
}

// The AudioSpecificConfig after the WAVEFORMATEX of a raw AAC type, as cbSize counts it.
bool AacConfig(const AM_MEDIA_TYPE& mt, AdtsConfig& config) {
    // The size check must precede the read of `cbSize` at offset 16, and it also keeps the
    // subtraction below from wrapping. With `cbFormat` 20, a `cbSize` of 2 is accepted and 3 is
    // refused. On false the pin gets the RMSF framing instead.
    if (!IsEqualGUID(mt.formattype, FORMAT_WaveFormatEx) || !mt.pbFormat ||
        mt.cbFormat < kWaveFormatSize) {
        return false;
    }
    const size_t extra = rmbytes::U16LE(mt.pbFormat + 16);
    if (extra > mt.cbFormat - kWaveFormatSize) {
        return false;
    }
    return ParseAudioSpecificConfig(mt.pbFormat + kWaveFormatSize, extra, config);
}

std::string SubtypeSlug(const AM_MEDIA_TYPE& mt) {
    std::string label = GuidLabel(mt.subtype);
    std::string slug;
    for (char c : label) {
        const bool plain =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        slug += plain ? c : '_';
    }
    // Replacing characters one for one keeps the length, so a label over 16 characters becomes
    // "stream".
    return slug.size() <= 16 ? slug : "stream";
}

}  // namespace

StreamWriter::StreamWriter(std::string kind) : KindText(std::move(kind)) {}

StreamWriter::~StreamWriter() {
    // Reached with an open file only when `Finish` was not called; a failed close goes unreported
    // here.
    if (File) {
        std::fclose(File);
    }
}

// Calls the virtual `WriteHeader`, so it has to run after construction, when the subclass is in
// place.
bool StreamWriter::Open(const std::string& path) {
    FilePath = path;
    File = std::fopen(path.c_str(), "wb");
    if (!File) {
        return Fail(path + ": cannot write (" + std::strerror(errno) + ")");
    }
    return WriteHeader();
}

void StreamWriter::Write(const SinkEvent& sample, const BYTE* data, LONG length) {
    if (Failed) {
        return;
    }
    // A null pointer or a length of zero or less becomes an empty sample. `FramedWriter` still
    // records its header, while `SubtitleWriter` fails on it.
    if (WriteSample(sample, data, length > 0 && data ? static_cast<size_t>(length) : 0)) {
        ++SampleCount;
    }
}

bool StreamWriter::Finish() {
    if (!Failed) {
        // The result can be dropped because `Open` and `Put` record their failures through `Fail`.
        Complete();
    }
    if (File) {
        const bool closed = std::fclose(File) == 0;
        // Cleared so that the destructor does not close it again.
        File = nullptr;
        if (!closed) {
            Fail(FilePath + ": cannot write (" + std::strerror(errno) + ")");
        }
    }
    return !Failed;
}

bool StreamWriter::Put(const void* bytes, size_t count) {
    // An empty write succeeds even with a null pointer or no open file.
    if (count == 0) {
        return true;
    }
    if (!File || std::fwrite(bytes, 1, count, File) != count) {
        return Fail(FilePath + ": cannot write (" + std::strerror(errno) + ")");
    }
    return true;
}

bool StreamWriter::Fail(const std::string& error) {
    // Later errors do not replace the first one, which is usually the cause.
    if (!Failed) {
        Failed = true;
        ErrorText = error;
    }
    return false;
}

std::unique_ptr<StreamWriter> MakeStreamWriter(const AM_MEDIA_TYPE& mt, const std::string& dir,
                                               int pin, std::string& error) {
    const std::string stem = dir + "/pin" + std::to_string(pin);
    if (IsEqualGUID(mt.majortype, MEDIATYPE_Text)) {
        // Returned unopened, so a file that cannot be created shows up at `Finish`, not here.
        return std::make_unique<SubtitleWriter>(stem + ".subtitle");
    }
    std::unique_ptr<StreamWriter> writer;
    std::string path;
    AdtsConfig adts;
    if (IsAudioTag(mt, kAc3Tag)) {
        writer = std::make_unique<RawWriter>("raw AC-3");
        path = stem + ".ac3";
    } else if (IsAudioTag(mt, kRawAacTag) && AacConfig(mt, adts)) {
        writer = std::make_unique<AdtsWriter>(adts);
        path = stem + ".aac";
    } else {
        writer = std::make_unique<FramedWriter>(mt);
        path = stem + "." + SubtypeSlug(mt) + ".rmsf";
    }
    if (!writer->Open(path)) {
        error = writer->Error();
        return nullptr;
    }
    return writer;
}

// Walks blocks made of a 2-byte tag, a 4-byte length and the payload, all little-endian. If the
// first block, at 5, has another tag and length 8, its payload starts at 11, the next header at 19
// and that block's data at 25.
bool SubtitleTrackData(const BYTE* data, size_t size, const BYTE*& trackData, size_t& trackSize) {
    constexpr size_t kSignatureSize = 5;  // "GAB2" and a 0 byte
    constexpr size_t kBlockHeaderSize = 6;
    constexpr uint32_t kTrackDataTag = 4;
    if (!data || size < kSignatureSize || std::memcmp(data, "GAB2\0", kSignatureSize) != 0) {
        return false;
    }
    size_t pos = kSignatureSize;
    // `pos` never passes `size`, thanks to the length check below, so the subtraction cannot wrap.
    while (kBlockHeaderSize <= size - pos) {
        const uint32_t tag = rmbytes::U16LE(data + pos);
        const uint32_t length = rmbytes::U32LE(data + pos + 2);
        pos += kBlockHeaderSize;
        if (length > size - pos) {
            return false;
        }
        if (tag == kTrackDataTag) {
            // Points into the caller's buffer without a copy, so it is valid only as long as that
            // buffer.
            trackData = data + pos;
            trackSize = length;
            return true;
        }
        pos += length;
    }
    return false;
}

}  // namespace rmsplit

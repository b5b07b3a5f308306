// A RealMedia writer, for rmsplit's sample files, the tests' fixtures and the fuzzers' seeds. It
// builds a file chunk by chunk, exactly as told, broken files included: every chunk header field
// can be overridden, lengths can lie, and the result can be cut anywhere. Stream headers, RealVideo
// sub-packets, RV40/RV41 frame starts and AAC payloads have builders of their own, so a test says
// what a file holds rather than how it is encoded.
//
//   rmtest::RMWriter w;
//   w.FileHeader({}).Properties({}).MediaProperties({.StreamNumber = 0,
//       .MimeType = kRealVideoMimeType, .TypeSpecificData = rmtest::RealVideoTypeSpecific({})});
//   w.Data({.Packets = {{.StreamNumber = 0, .Flags = rmtest::kKeyFrame, .Payload = ...}}});
//   std::vector<BYTE> file = w.Build();
//
// All integers are written big-endian, as the format stores them. Values only: nothing here
// holds a reference to anything outside itself.
#pragma once

#include "platform/platform.h"
#include "realmedia/container/RMRecords.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rmtest {

using Bytes = std::vector<BYTE>;

inline constexpr BYTE kKeyFrame = 2;  // the key-frame bit of a data packet's Flags

// A growing big-endian byte string.
class ByteBuffer {
public:
    ByteBuffer& U8(uint32_t value);   // the low 8 bits
    ByteBuffer& U16(uint32_t value);  // the low 16 bits
    ByteBuffer& U32(uint32_t value);
    ByteBuffer& Append(const Bytes& bytes);
    ByteBuffer& Append(std::string_view text);
    ByteBuffer& Zeros(size_t count);
    void Reserve(size_t more);  // room for `more` bytes, growing by at least half
    void PutU16At(size_t offset, uint32_t value);
    void PutU32At(size_t offset, uint32_t value);
    size_t Size() const { return Data.size(); }
    const Bytes& Get() const { return Data; }
    Bytes Take() { return std::move(Data); }

private:
    Bytes Data;
};

// Fields of a chunk's 10-byte header to write instead of the natural ones (the chunk's Id, its
// real size, version 0).
struct ChunkHeaderOverride {
    std::optional<DWORD> Id;
    std::optional<DWORD> Size;
    std::optional<WORD> Version;
};

struct FileHeaderParams {
    DWORD FileVersion = 0;
    DWORD HeaderCount = 0;
    bool ShortHeaderCount = false;  // old 16-byte form with a 2-byte count
    ChunkHeaderOverride Header;
};

// An MDPR chunk. TypeSpecificLength, when set, is stored instead of the real length.
struct MediaPropertiesParams {
    WORD StreamNumber = 0;
    DWORD MaxBitRate = 0;
    DWORD AvgBitRate = 0;
    DWORD MaxPacketSize = 0;
    DWORD AvgPacketSize = 0;
    DWORD StartTimeMs = 0;
    DWORD PrerollMs = 0;
    DWORD DurationMs = 0;
    std::string StreamName;
    std::string MimeType;
    Bytes TypeSpecificData;
    std::optional<DWORD> TypeSpecificLength;
    ChunkHeaderOverride Header;
};

struct ContentParams {
    std::string Title;
    std::string Author;
    std::string Rights;
    std::string Comment;
    ChunkHeaderOverride Header;
};

// One data packet. Length, when set, is stored instead of 12 + the payload size. A Version other
// than 0 and 1 is written with the same layout (the parser reads only its first two bytes).
struct PacketParams {
    WORD Version = 0;
    WORD StreamNumber = 0;
    DWORD TimestampMs = 0;
    BYTE Reserved = 0;
    BYTE Flags = 0;
    Bytes Payload;
    std::optional<WORD> Length;
};

struct DataChunkParams {
    std::vector<PacketParams> Packets;
    std::optional<DWORD> PacketCount;  // default: the number of packets
    DWORD NextDataOffset = 0;
    ChunkHeaderOverride Header;
};

struct IndexEntryParams {
    WORD Version = 0;  // entries of another version are written as their 2 version bytes alone
    DWORD TimestampMs = 0;
    DWORD FileOffset = 0;
    DWORD PacketNumber = 0;
};

struct IndexChunkParams {
    WORD StreamNumber = 0;
    std::vector<IndexEntryParams> Entries;
    std::optional<DWORD> EntryCount;  // default: the number of entries
    DWORD NextIndexOffset = 0;
    ChunkHeaderOverride Header;
};

// One ".SUB" entry: name, 0, length as decimal text (LengthText, when set, instead), 0, data.
struct SubtitleEntryParams {
    std::string Name;
    std::string Data;
    std::optional<std::string> LengthText;
};

// Where a data packet was written, for index entries and checks.
struct WrittenPacket {
    size_t Offset = 0;  // file position of its header
    DWORD Number = 0;   // ordinal over all data chunks, from 0
    WORD StreamNumber = 0;
    DWORD TimestampMs = 0;
    BYTE Flags = 0;
};

class RMWriter {
public:
    RMWriter& FileHeader(const FileHeaderParams& params = {});
    RMWriter& Properties(const RMProperties& props, const ChunkHeaderOverride& header = {});
    RMWriter& MediaProperties(const MediaPropertiesParams& params);
    RMWriter& Content(const ContentParams& params);
    RMWriter& Data(const DataChunkParams& params);
    RMWriter& Index(const IndexChunkParams& params);
    RMWriter& Subtitles(const std::vector<SubtitleEntryParams>& entries,
                        const ChunkHeaderOverride& header = {});
    // Any chunk: the header (overridable) and the body as given.
    RMWriter& Chunk(DWORD id, const Bytes& body, const ChunkHeaderOverride& header = {});
    // Bytes with no chunk header at all.
    RMWriter& Raw(const Bytes& bytes);
    // Stores the positions of the first DATA and INDX chunks written so far in the PROP chunk
    // (DataOffset, IndexOffset); nothing when no PROP chunk was written.
    RMWriter& FillPropertiesOffsets();

    size_t Size() const { return Out.Size(); }
    const std::vector<WrittenPacket>& Packets() const { return Written; }
    // One entry per key-frame packet of `stream` whose timestamp differs from the entry before:
    // the index a careful muxer writes.
    std::vector<IndexEntryParams> KeyFrameIndex(WORD stream) const;

    Bytes Build() const& { return Out.Get(); }
    Bytes Build() && { return Out.Take(); }  // no copy, from a writer that is done
    // The file cut after `size` bytes (whole when it is shorter).
    Bytes BuildCutAt(size_t size) const;

private:
    void Header(DWORD id, size_t bodySize, const ChunkHeaderOverride& header);

    ByteBuffer Out;
    std::vector<WrittenPacket> Written;
    std::optional<size_t> PropertiesAt;
    std::optional<size_t> FirstDataAt;
    std::optional<size_t> FirstIndexAt;
};

// --- Type-specific data -------------------------------------------------------------------------

// A RealVideo stream header. Length is the number of bytes written (34 is what many encoders
// write; longer headers are padded with Extra, then zeros; shorter ones are cut). HeaderSize,
// when set, is stored instead of Length.
struct RealVideoParams {
    std::string FourCC = "RV40";
    WORD Width = 320;
    WORD Height = 240;
    WORD BitCount = 12;
    DWORD FrameRate = 25 << 16;  // 16.16 fixed point
    size_t Length = 34;
    std::optional<DWORD> HeaderSize;
    Bytes Extra;  // codec bytes after the first 34
};
Bytes RealVideoTypeSpecific(const RealVideoParams& params);

// A RealAudio stream header of version 4 or 5. CodecData is written where the layout puts it
// (see AacCodecData). Leading bytes are written before ".ra"; Length, when set, cuts the result.
struct RealAudioParams {
    WORD Version = 5;
    std::string CodecId = "cook";  // exactly 4 characters for version 5
    std::string InterleaverId;     // default "genr" (version 5) or "Int4" (version 4)
    WORD Flavor = 0;
    DWORD CodedFrameSize = 0;
    WORD SubPacketH = 0;
    WORD FrameSize = 0;
    WORD SubPacketSize = 0;
    WORD SampleRate = 44100;
    WORD SampleSize = 16;
    WORD Channels = 2;
    Bytes CodecData;
    Bytes Leading;
    std::optional<size_t> Length;
};
Bytes RealAudioTypeSpecific(const RealAudioParams& params);

// AAC codec data: the 32-bit length L (default 1 + the configuration's size), the marker byte
// and the MPEG-4 AudioSpecificConfig.
Bytes AacCodecData(const Bytes& audioSpecificConfig, BYTE marker = 2,
                   std::optional<DWORD> length = std::nullopt);

// --- Payloads
// -------------------------------------------------------------------------------------

// The four kinds of RealVideo sub-packet, by the top two bits of their first byte.
enum class VideoSubPacketKind : BYTE { Partial = 0, Whole = 1, Last = 2, Multiple = 3 };

// One RealVideo sub-packet. FrameLength and Position (kinds 0, 2, 3) are written in 2 bytes when
// they fit in 14 bits and LongNumbers is false, else in 4. Position is the part's offset (kind 0),
// its distance from the frame's end (kind 2) or the frame's timestamp in ms (kind 3).
struct VideoSubPacket {
    VideoSubPacketKind Kind = VideoSubPacketKind::Whole;
    Bytes Data;
    DWORD FrameLength = 0;
    DWORD Position = 0;
    bool LongNumbers = false;
    bool SingleSlice = false;  // bit 15 of the frame length's first word
    BYTE HeaderLowBits = 0;    // the low 6 bits of the first byte
    BYTE Extra = 0;            // the byte after the first (kinds 0, 1, 2)
    BYTE Sequence = 0;         // the byte after the numbers (kinds 0, 2, 3)
};
Bytes VideoPayload(const std::vector<VideoSubPacket>& subPackets);

// The picture-size fields of an RV40/RV41 frame header: 3-bit codes plus, where the codes ask for
// it, one more bit or the byte-sum form (bytes up to and including the first that is not 255).
struct PictureSizeCode {
    BYTE WidthCode = 3;
    Bytes WidthSum;  // used when WidthCode is 7
    BYTE HeightCode = 3;
    bool HeightBit = false;  // used when HeightCode is 6 or 7
    Bytes HeightSum;         // used when HeightCode is 7 and HeightBit is set
    // The codes for a size: the table codes where there is one, else the byte-sum form (which
    // holds multiples of 4 only).
    static PictureSizeCode For(DWORD width, DWORD height);
};

// The first bytes of an RV40 frame with the size fields at bit 26, padded to `size` bytes (at
// least what the fields need). The bits around the fields are filler.
Bytes RV40FrameStart(const PictureSizeCode& code, size_t size = 16);
// The same for RV41: flag A at bit 9 and, when set, flag B at bit 14, moving the size fields to
// bit 26, 31 or 33.
Bytes RV41FrameStart(const PictureSizeCode& code, bool flagA, bool flagB, size_t size = 16);

// An AAC data packet payload: the 16-bit header field (default 16 × the number of units), one
// 16-bit size per unit (Sizes, when set, instead), then the units.
Bytes AacPayload(const std::vector<Bytes>& units, std::optional<WORD> header = std::nullopt,
                 std::optional<std::vector<WORD>> sizes = std::nullopt);

// `count` bytes of a fixed pseudo-random pattern, different for each seed.
Bytes Filler(size_t count, uint32_t seed = 1);

}  // namespace rmtest

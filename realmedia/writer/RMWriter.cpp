/*
 * Lays out RealMedia files as big-endian bytes, one chunk after another, and makes the codec
 * headers and packet payloads that go inside them. The chunk methods, except for Data, compose a
 * body in a separate ByteBuffer so that its length is known when Chunk writes the header before
 * it. Data computes its length first and writes straight to the output, recording each packet on
 * the way. Those records feed KeyFrameIndex, and the remembered chunk offsets feed
 * FillPropertiesOffsets, so both belong after the Data calls they should reflect. The payload and
 * type-specific functions are independent of the writer and return plain bytes.
 */
#include "realmedia/writer/RMWriter.h"

#include "realmedia/codec/ByteOrder.h"

#include <algorithm>
#include <stdexcept>

namespace rmtest {

// --- ByteBuffer
// ------------------------------------------------------------------------------------

ByteBuffer& ByteBuffer::U8(uint32_t value) {
    Data.push_back(static_cast<BYTE>(value));
    return *this;
}

ByteBuffer& ByteBuffer::U16(uint32_t value) {
    BYTE bytes[2];
    rmbytes::PutU16BE(bytes, value);
    Data.insert(Data.end(), bytes, bytes + 2);
    return *this;
}

ByteBuffer& ByteBuffer::U32(uint32_t value) {
    BYTE bytes[4];
    rmbytes::PutU32BE(bytes, value);
    Data.insert(Data.end(), bytes, bytes + 4);
    return *this;
}

ByteBuffer& ByteBuffer::Append(const Bytes& bytes) {
    Data.insert(Data.end(), bytes.begin(), bytes.end());
    return *this;
}

ByteBuffer& ByteBuffer::Append(std::string_view text) {
    Data.insert(Data.end(), text.begin(), text.end());
    return *this;
}

ByteBuffer& ByteBuffer::Zeros(size_t count) {
    Data.insert(Data.end(), count, 0);
    return *this;
}

// Grows by at least half the capacity, since reserving just the requested size would reallocate on
// nearly every call when many small chunks follow one another. With 900 bytes in a capacity of
// 1000, asking for 200 more reserves 1500, not 1100.
void ByteBuffer::Reserve(size_t more) {
    if (Data.size() + more > Data.capacity()) {
        Data.reserve(std::max(Data.size() + more, Data.capacity() + Data.capacity() / 2));
    }
}

// Overwrites bytes already written and never extends the buffer: a field that would reach past the
// end throws and leaves the data unchanged.
void ByteBuffer::PutU16At(size_t offset, uint32_t value) {
    if (!rmbytes::Fits(Data.size(), offset, 2)) {
        throw std::out_of_range("ByteBuffer::PutU16At");
    }
    rmbytes::PutU16BE(Data.data() + offset, value);
}

void ByteBuffer::PutU32At(size_t offset, uint32_t value) {
    if (!rmbytes::Fits(Data.size(), offset, 4)) {
        throw std::out_of_range("ByteBuffer::PutU32At");
    }
    rmbytes::PutU32BE(Data.data() + offset, value);
}

// --- RMWriter
// ---------------------------------------------------------------------------------------

namespace {

// The 2- or 4-byte number of RealVideo sub-packets; `flag` goes into bit 15 of the first word.
void PutVideoNumber(ByteBuffer& out, DWORD value, bool longForm, bool flag) {
    const uint32_t top = flag ? 0x8000 : 0;
    // Bit 14 marks the 2-byte form, which leaves 14 bits for the value: 0x1234 is stored as
    // 0x5234, or 0xD234 with the flag.
    if (!longForm && value < 0x4000) {
        out.U16(top | 0x4000 | value);
        return;
    }
    // The mask keeps bit 14 clear, which tells this form from the short one, and limits the value
    // to 30 bits. 0x12345 becomes the words 0x0001 and 0x2345.
    out.U16(top | ((value >> 16) & 0x3FFF));
    out.U16(value & 0xFFFF);
}

}  // namespace

// The stored size covers the header as well as the body. An override changes only the number
// stored; the body that follows is still written in full.
void RMWriter::Header(DWORD id, size_t bodySize, const ChunkHeaderOverride& header) {
    Out.U32(header.Id.value_or(id));
    Out.U32(header.Size.value_or(static_cast<DWORD>(kRMChunkHeaderSize + bodySize)));
    Out.U16(header.Version.value_or(0));
}

RMWriter& RMWriter::Chunk(DWORD id, const Bytes& body, const ChunkHeaderOverride& header) {
    Header(id, body.size(), header);
    Out.Append(body);
    return *this;
}

RMWriter& RMWriter::Raw(const Bytes& bytes) {
    Out.Append(bytes);
    return *this;
}

RMWriter& RMWriter::FileHeader(const FileHeaderParams& params) {
    ByteBuffer body;
    body.U32(params.FileVersion);
    if (params.ShortHeaderCount) {
        body.U16(params.HeaderCount);
    } else {
        body.U32(params.HeaderCount);
    }
    return Chunk(kRMFileHeaderId, body.Get(), params.Header);
}

RMWriter& RMWriter::Properties(const RMProperties& props, const ChunkHeaderOverride& header) {
    ByteBuffer body;
    body.U32(props.MaxBitRate).U32(props.AvgBitRate).U32(props.MaxPacketSize);
    body.U32(props.AvgPacketSize).U32(props.PacketCount).U32(props.DurationMs);
    body.U32(props.PrerollMs).U32(props.IndexOffset).U32(props.DataOffset);
    body.U16(props.StreamCount).U16(props.Flags);
    // Must be taken before Chunk appends anything, as it is the offset of the chunk's first byte.
    // After a second Properties call, the later chunk is the one that gets patched.
    PropertiesAt = Out.Size();
    return Chunk(kRMPropertiesId, body.Get(), header);
}

RMWriter& RMWriter::MediaProperties(const MediaPropertiesParams& params) {
    ByteBuffer body;
    body.U16(params.StreamNumber).U32(params.MaxBitRate).U32(params.AvgBitRate);
    body.U32(params.MaxPacketSize).U32(params.AvgPacketSize).U32(params.StartTimeMs);
    body.U32(params.PrerollMs).U32(params.DurationMs);
    body.U8(static_cast<uint32_t>(params.StreamName.size())).Append(params.StreamName);
    body.U8(static_cast<uint32_t>(params.MimeType.size())).Append(params.MimeType);
    // An announced length changes only this field, so it can disagree with the data that follows.
    body.U32(
        params.TypeSpecificLength.value_or(static_cast<DWORD>(params.TypeSpecificData.size())));
    body.Append(params.TypeSpecificData);
    return Chunk(kRMMediaPropertiesId, body.Get(), params.Header);
}

RMWriter& RMWriter::Content(const ContentParams& params) {
    ByteBuffer body;
    for (const std::string* text :
         {&params.Title, &params.Author, &params.Rights, &params.Comment}) {
        body.U16(static_cast<uint32_t>(text->size())).Append(*text);
    }
    return Chunk(kRMContentId, body.Get(), params.Header);
}

RMWriter& RMWriter::Data(const DataChunkParams& params) {
    const size_t start = Out.Size();
    // Only the first data chunk is remembered; later ones leave the offset alone.
    if (!FirstDataAt) {
        FirstDataAt = start;
    }
    // The fixed part of the body is the packet count and the next-chunk offset, so the chunk
    // header, which Header adds again, is subtracted here.
    size_t bodySize = kRMDataChunkHeaderSize - kRMChunkHeaderSize;
    for (const PacketParams& packet : params.Packets) {
        bodySize += kRMPacketHeaderSize + packet.Payload.size();
    }
    // One allocation for the whole chunk instead of a growth per doubling: large files are built
    // for every input of a fuzz harness.
    Out.Reserve(kRMChunkHeaderSize + bodySize);
    Header(kRMDataId, bodySize, params.Header);
    Out.U32(params.PacketCount.value_or(static_cast<DWORD>(params.Packets.size())));
    Out.U32(params.NextDataOffset);
    for (const PacketParams& packet : params.Packets) {
        // Recorded before the packet's first byte goes out, so the offset points at the packet
        // header. The number counts packets of all streams across all data chunks, starting at 0.
        Written.push_back({Out.Size(), static_cast<DWORD>(Written.size()), packet.StreamNumber,
                           packet.TimestampMs, packet.Flags});
        Out.U16(packet.Version);
        // The default length includes the packet header, not just the payload.
        Out.U16(
            packet.Length.value_or(static_cast<WORD>(kRMPacketHeaderSize + packet.Payload.size())));
        Out.U16(packet.StreamNumber).U32(packet.TimestampMs).U8(packet.Reserved).U8(packet.Flags);
        Out.Append(packet.Payload);
    }
    return *this;
}

RMWriter& RMWriter::Index(const IndexChunkParams& params) {
    if (!FirstIndexAt) {
        FirstIndexAt = Out.Size();
    }
    ByteBuffer body;
    body.U32(params.EntryCount.value_or(static_cast<DWORD>(params.Entries.size())));
    body.U16(params.StreamNumber).U32(params.NextIndexOffset);
    for (const IndexEntryParams& entry : params.Entries) {
        body.U16(entry.Version);
        // An entry of another version consists of its version field alone, though it still counts
        // towards the default entry count.
        if (entry.Version == 0) {
            body.U32(entry.TimestampMs).U32(entry.FileOffset).U32(entry.PacketNumber);
        }
    }
    return Chunk(kRMIndexId, body.Get(), params.Header);
}

RMWriter& RMWriter::Subtitles(const std::vector<SubtitleEntryParams>& entries,
                              const ChunkHeaderOverride& header) {
    ByteBuffer body;
    for (const SubtitleEntryParams& entry : entries) {
        // Each entry is a zero-terminated name, the data length as zero-terminated decimal text,
        // then the data. Five bytes named "abc" give "abc", 0, "5", 0 and the five bytes. As the
        // length is text, an override need not even be a number.
        body.Append(entry.Name).U8(0);
        body.Append(entry.LengthText.value_or(std::to_string(entry.Data.size()))).U8(0);
        body.Append(entry.Data);
    }
    return Chunk(kRMSubtitleId, body.Get(), header);
}

// Call it after the Data and Index calls, because it stores the offsets known at that moment over
// the values given to Properties. An offset is 0 when no such chunk was written, and without a
// Properties chunk nothing happens.
RMWriter& RMWriter::FillPropertiesOffsets() {
    if (!PropertiesAt) {
        return *this;
    }
    // IndexOffset and DataOffset are the eighth and ninth 32-bit fields of the body.
    const size_t fields = *PropertiesAt + kRMChunkHeaderSize;
    // Seven 4-byte fields come before the index offset, hence 28, and the data offset follows it
    // at 32.
    Out.PutU32At(fields + 28, static_cast<uint32_t>(FirstIndexAt.value_or(0)));
    Out.PutU32At(fields + 32, static_cast<uint32_t>(FirstDataAt.value_or(0)));
    return *this;
}

// Covers the packets written so far. Consecutive key packets of the stream with one timestamp,
// such as the pieces of a split frame, yield a single entry at the first of them: key packets at
// 0, 0 and 40 ms give entries for 0 and 40. `last` starts empty rather than 0 so that a first
// packet at 0 ms is not skipped.
std::vector<IndexEntryParams> RMWriter::KeyFrameIndex(WORD stream) const {
    std::vector<IndexEntryParams> entries;
    std::optional<DWORD> last;
    for (const WrittenPacket& packet : Written) {
        if (packet.StreamNumber != stream || !(packet.Flags & kKeyFrame) ||
            last == packet.TimestampMs) {
            continue;
        }
        entries.push_back(
            {0, packet.TimestampMs, static_cast<DWORD>(packet.Offset), packet.Number});
        last = packet.TimestampMs;
    }
    return entries;
}

// Stored sizes and offsets still describe the whole file, so the result looks like an interrupted
// download. A size beyond the end returns everything.
Bytes RMWriter::BuildCutAt(size_t size) const {
    const Bytes& all = Out.Get();
    return Bytes(all.begin(),
                 all.begin() + static_cast<std::ptrdiff_t>(std::min(size, all.size())));
}

// --- Type-specific data
// ---------------------------------------------------------------------------

Bytes RealVideoTypeSpecific(const RealVideoParams& params) {
    ByteBuffer out;
    // The default is the final length after the resize below, not the number of bytes the fields
    // take.
    out.U32(params.HeaderSize.value_or(static_cast<DWORD>(params.Length)));
    out.Append("VIDO");
    std::string fourCC = params.FourCC;
    // Exactly four characters keep the later fields in place: the width at byte 12 and the frame
    // rate at byte 22.
    fourCC.resize(4, ' ');
    out.Append(fourCC);
    out.U16(params.Width).U16(params.Height).U16(params.BitCount);
    out.Zeros(4);  // padding sizes, not interpreted
    out.U32(params.FrameRate);
    out.Zeros(8);  // codec flags and version, not interpreted
    out.Append(params.Extra);
    Bytes bytes = out.Take();
    // Works both ways: pads with zeros, or cuts. The fields before Extra take 34 bytes, so a
    // smaller Length ends the header in the middle of them.
    bytes.resize(params.Length, 0);
    return bytes;
}

Bytes RealAudioTypeSpecific(const RealAudioParams& params) {
    ByteBuffer out;
    out.Append(params.Leading);
    // Header offsets count from the ".ra" signature, so the leading bytes must stay out of them.
    const size_t base = out.Size();
    const bool v5 = params.Version == 5;
    out.Append(".ra").U8(0xFD);
    out.U16(params.Version).U16(0);           // version, revision
    out.Append(v5 ? ".ra5" : ".ra4").U32(0);  // signature, data size
    out.U16(params.Version).U32(0);           // version again, header size (patched)
    out.U16(params.Flavor).U32(params.CodedFrameSize);
    out.Zeros(12);
    out.U16(params.SubPacketH).U16(params.FrameSize).U16(params.SubPacketSize).Zeros(2);
    std::string interleaver =
        params.InterleaverId.empty() ? (v5 ? "genr" : "Int4") : params.InterleaverId;
    if (v5) {
        out.Zeros(6).U16(params.SampleRate).Zeros(2).U16(params.SampleSize).U16(params.Channels);
        // Version 5 has no length bytes here, so both ids must fill exactly four characters; the
        // other layout stores a length byte and the text as given.
        interleaver.resize(4, ' ');
        std::string codec = params.CodecId;
        codec.resize(4, ' ');
        out.Append(interleaver).Append(codec).Zeros(4);
    } else {
        out.U16(params.SampleRate).Zeros(2).U16(params.SampleSize).U16(params.Channels);
        out.U8(static_cast<uint32_t>(interleaver.size())).Append(interleaver);
        out.U8(static_cast<uint32_t>(params.CodecId.size())).Append(params.CodecId);
        out.Zeros(3);
    }
    out.Append(params.CodecData);
    // The field lies 18 bytes after the signature: 4 + 2 + 2 + 4 + 4 + 2. Its value runs from the
    // signature to the end of the codec data.
    out.PutU32At(base + 18, static_cast<uint32_t>(out.Size() - base));
    Bytes bytes = out.Take();
    // Applied after the size is patched in, so a cut header still announces its full length.
    if (params.Length) {
        bytes.resize(*params.Length, 0);
    }
    return bytes;
}

Bytes AacCodecData(const Bytes& audioSpecificConfig, BYTE marker, std::optional<DWORD> length) {
    ByteBuffer out;
    // The length includes the marker byte: a 2-byte configuration stores 3 and takes 7 bytes in
    // all.
    out.U32(length.value_or(static_cast<DWORD>(audioSpecificConfig.size() + 1)));
    out.U8(marker).Append(audioSpecificConfig);
    return out.Take();
}

// --- Payloads
// -------------------------------------------------------------------------------------

Bytes VideoPayload(const std::vector<VideoSubPacket>& subPackets) {
    ByteBuffer out;
    for (const VideoSubPacket& sub : subPackets) {
        const BYTE kind = static_cast<BYTE>(sub.Kind);
        // The kind fills the top two bits and the caller's low bits the other six: kind value 2
        // with low bits 5 gives 0x85.
        out.U8(static_cast<uint32_t>(kind << 6) | (sub.HeaderLowBits & 0x3F));
        if (sub.Kind != VideoSubPacketKind::Multiple) {
            out.U8(sub.Extra);
        }
        if (sub.Kind != VideoSubPacketKind::Whole) {
            // Unless the long form is forced, each number picks its own width: a frame length of
            // 20000 takes 4 bytes while a position of 100 beside it takes 2. The flag exists only
            // in the first number.
            PutVideoNumber(out, sub.FrameLength, sub.LongNumbers, sub.SingleSlice);
            PutVideoNumber(out, sub.Position, sub.LongNumbers, false);
            out.U8(sub.Sequence);
        }
        out.Append(sub.Data);
    }
    return out.Take();
}

namespace {

// Writes bits most significant first; bits not set explicitly come from a fixed pattern so that a
// reader that starts at the wrong bit sees other values.
class BitWriter {
public:
    void Put(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            Bits.push_back(((value >> i) & 1) != 0);
        }
    }
    void PutFiller(int count) {
        static constexpr BYTE kPattern[4] = {0xB5, 0x3C, 0x9A, 0x71};
        for (int i = 0; i < count; ++i) {
            // The pattern is indexed by the absolute bit position, so filler does not restart
            // after the fields between two calls.
            const size_t at = Bits.size();
            Bits.push_back(((kPattern[(at / 8) % 4] >> (7 - at % 8)) & 1) != 0);
        }
    }
    void PutBytes(const Bytes& bytes) {
        for (BYTE b : bytes) {
            Put(b, 8);
        }
    }
    // Pads to whole bytes and at least `size` of them, but never cuts. After 32 bits, a size of 10
    // adds 48 filler bits, while a size of 2 still returns 4 bytes.
    Bytes Finish(size_t size) {
        const size_t needed = (Bits.size() + 7) / 8;
        PutFiller(static_cast<int>(std::max(needed, size) * 8 - Bits.size()));
        Bytes out(Bits.size() / 8, 0);
        for (size_t i = 0; i < Bits.size(); ++i) {
            if (Bits[i]) {
                out[i / 8] |= static_cast<BYTE>(0x80 >> (i % 8));
            }
        }
        return out;
    }

private:
    std::vector<bool> Bits;
};

void PutSizeFields(BitWriter& bits, const PictureSizeCode& code) {
    bits.Put(code.WidthCode, 3);
    if (code.WidthCode == 7) {
        bits.PutBytes(code.WidthSum);
    }
    bits.Put(code.HeightCode, 3);
    // Codes 6 and 7 take one more bit, and only code 7 with that bit set is followed by bytes. The
    // bytes start at the current bit, without alignment.
    if (code.HeightCode >= 6) {
        bits.Put(code.HeightBit ? 1 : 0, 1);
        if (code.HeightCode == 7 && code.HeightBit) {
            bits.PutBytes(code.HeightSum);
        }
    }
}

// Stores a size in units of 4 as bytes to be added up, where 255 means that another byte follows.
// 1280 is 320 units, stored as 255, 65; 1020 is exactly 255 units and needs a closing 0, so `>=`
// matters in the loop.
Bytes ByteSum(DWORD size) {
    if (size % 4 != 0) {
        throw std::invalid_argument("the byte-sum form holds multiples of 4 only");
    }
    Bytes bytes;
    DWORD rest = size / 4;
    while (rest >= 255) {
        bytes.push_back(255);
        rest -= 255;
    }
    bytes.push_back(static_cast<BYTE>(rest));
    return bytes;
}

}  // namespace

// The position in each table is the code itself, so the order of the entries must not change. 640
// × 360 gives width code 5 and height code 6 with the bit set; 1280 × 720 gives code 7 twice, with
// the sums 255, 65 and 180. A size outside the listed ones throws unless it is a multiple of 4.
PictureSizeCode PictureSizeCode::For(DWORD width, DWORD height) {
    static constexpr DWORD kWidths[7] = {160, 176, 240, 320, 352, 640, 704};
    static constexpr DWORD kHeights[6] = {120, 132, 144, 240, 288, 480};
    PictureSizeCode code;
    const auto w = std::find(std::begin(kWidths), std::end(kWidths), width);
    if (w != std::end(kWidths)) {
        code.WidthCode = static_cast<BYTE>(w - std::begin(kWidths));
    } else {
        code.WidthCode = 7;
        code.WidthSum = ByteSum(width);
    }
    const auto h = std::find(std::begin(kHeights), std::end(kHeights), height);
    if (h != std::end(kHeights)) {
        code.HeightCode = static_cast<BYTE>(h - std::begin(kHeights));
    } else if (height == 180 || height == 360) {
        code.HeightCode = 6;
        code.HeightBit = height == 360;
    } else if (height == 576) {
        code.HeightCode = 7;
        code.HeightBit = false;
    } else {
        // Shares code 7 with 576; the set bit is what announces the bytes.
        code.HeightCode = 7;
        code.HeightBit = true;
        code.HeightSum = ByteSum(height);
    }
    return code;
}

Bytes RV40FrameStart(const PictureSizeCode& code, size_t size) {
    BitWriter bits;
    bits.PutFiller(26);
    PutSizeFields(bits, code);
    return bits.Finish(size);
}

// The flags move the size fields: they start at bit 26 without flagA, at 31 with flagA alone and
// at 33 with both. flagB has no effect unless flagA is set.
Bytes RV41FrameStart(const PictureSizeCode& code, bool flagA, bool flagB, size_t size) {
    BitWriter bits;
    bits.PutFiller(9);
    bits.Put(flagA ? 1 : 0, 1);
    if (flagA) {
        bits.PutFiller(4);
        bits.Put(flagB ? 1 : 0, 1);
        if (flagB) {
            bits.PutFiller(2);
        }
    }
    bits.PutFiller(16);
    PutSizeFields(bits, code);
    return bits.Finish(size);
}

Bytes AacPayload(const std::vector<Bytes>& units, std::optional<WORD> header,
                 std::optional<std::vector<WORD>> sizes) {
    ByteBuffer out;
    // The header gives the length of the size table in bits, 16 for each unit: three units store
    // 48.
    out.U16(header.value_or(static_cast<WORD>(16 * units.size())));
    // Given sizes replace the whole table and may differ in number from the units; the default
    // header still counts the units.
    if (sizes) {
        for (WORD size : *sizes) {
            out.U16(size);
        }
    } else {
        for (const Bytes& unit : units) {
            out.U16(static_cast<uint32_t>(unit.size()));
        }
    }
    for (const Bytes& unit : units) {
        out.Append(unit);
    }
    return out.Take();
}

// Equal seeds give equal bytes, so generated files can be reproduced. The top byte of the state is
// used because the low bits of such a generator repeat quickly; the lowest one merely alternates.
Bytes Filler(size_t count, uint32_t seed) {
    Bytes bytes(count);
    uint32_t state = seed * 2654435761u + 1;
    for (BYTE& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<BYTE>(state >> 24);
    }
    return bytes;
}

}  // namespace rmtest

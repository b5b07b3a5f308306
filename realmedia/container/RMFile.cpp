#include "realmedia/container/RMFile.h"

#include "realmedia/codec/ByteOrder.h"
#include "realmedia/container/RMPacketCursor.h"
#include "realmedia/container/RMPictureSizeProbe.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

// Every read of a body ends the parse with its result unless it delivered everything.
#define RM_READ(expr)                   \
    do {                                \
        HRESULT rmReadResult_ = (expr); \
        if (rmReadResult_ != S_OK) {    \
            return rmReadResult_;       \
        }                               \
    } while (0)

namespace {

// Chunk sizes and index offsets are 32-bit fields: writers store the low 32 bits of larger values.
constexpr LONGLONG kFieldWrap = LONGLONG{1} << 32;

bool IsSpace(BYTE c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A ".SUB" length text: base 10, leading white space and a sign accepted, conversion stops at the
// first non-digit, no digits give 0. Values are capped so that a huge text cannot overflow; the
// caller rejects anything larger than the bytes that remain.
LONGLONG ParseLengthText(const BYTE* text, size_t size) {
    size_t i = 0;
    while (i < size && IsSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < size && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr LONGLONG kCap = LONGLONG{1} << 40;
    LONGLONG value = 0;
    for (; i < size && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value < kCap) {
            value = value * 10 + (text[i] - '0');
        }
    }
    return negative ? -value : value;
}

// Finds the 0 byte that ends a field starting at `pos`; returns false when the payload ends first.
bool FindTerminator(const BYTE* payload, size_t size, size_t pos, size_t& end) {
    const void* zero = std::memchr(payload + pos, 0, size - pos);
    if (!zero) {
        return false;
    }
    end = static_cast<size_t>(static_cast<const BYTE*>(zero) - payload);
    return true;
}

// Splits a ".SUB" payload into tracks. An entry that breaks the layout (a field without its 0
// byte, a negative length, data running past the payload) is dropped and ends the chunk: what
// follows it cannot be located reliably.
void ParseSubtitlePayload(const BYTE* payload, size_t size, std::vector<RMSubtitleTrack>& tracks) {
    size_t pos = 0;
    while (pos < size) {
        size_t nameEnd = 0;
        if (!FindTerminator(payload, size, pos, nameEnd)) {
            return;
        }
        size_t lengthStart = nameEnd + 1;
        size_t lengthEnd = 0;
        if (lengthStart >= size || !FindTerminator(payload, size, lengthStart, lengthEnd)) {
            return;
        }
        LONGLONG length = ParseLengthText(payload + lengthStart, lengthEnd - lengthStart);
        size_t dataStart = lengthEnd + 1;
        if (length < 0 || static_cast<unsigned long long>(length) > size - dataStart) {
            return;
        }
        RMSubtitleTrack track;
        track.Name.assign(reinterpret_cast<const char*>(payload + pos), nameEnd - pos);
        track.Data.assign(reinterpret_cast<const char*>(payload + dataStart),
                          static_cast<size_t>(length));
        tracks.push_back(std::move(track));
        pos = dataStart + static_cast<size_t>(length);
    }
}

}  // namespace

CRMFile::CRMFile(IAsyncReader* reader, HRESULT& hr) : CBaseSplitterFile(reader, hr) {
    if (SUCCEEDED(hr)) {
        hr = ParseHeaders();
    }
}

CRMFile::~CRMFile() = default;

HRESULT CRMFile::ParseHeaders() {
    // The model's strings and lists allocate; running out of memory ends the parse as a failure
    // so that the owner discards the half-built model.
    try {
        const HRESULT hr = WalkChunks();
        if (SUCCEEDED(hr)) {
            RestoreIndexOffsets();
            ProbeLastDataChunk();
        }
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

void CRMFile::ProbeLastDataChunk() {
    // The probe after a data chunk overwrites what every earlier one found, so only the run after
    // the last chunk, over the streams known at that point, is carried out: a file of many small
    // data chunks then costs one probe rather than one walk to its end per chunk.
    if (!DataChunks.empty()) {
        ProbePictureSizes(*this, StreamsBeforeLastData);
    }
}

HRESULT CRMFile::WalkChunks() {
    Seek(0);
    bool first = true;
    if (BytesLeft() == 0) {
        return S_OK;
    }
    for (;;) {
        RMChunkHeader header;
        HRESULT hr = ReadChunkHeader(header);
        if (hr != S_OK) {
            // The file ending between chunks is a normal end; an upstream failure is not.
            return FAILED(hr) ? hr : S_OK;
        }
        LONGLONG start = Tell() - kRMChunkHeaderSize;
        if (first && header.Id != kRMFileHeaderId) {
            return E_FAIL;
        }
        first = false;
        // Cut-off chunks end the walk: only a data chunk may run past the end of the file.
        if (start + header.Size > TotalLength() && header.Id != kRMDataId) {
            return S_OK;
        }
        if (header.Id == kRMInvalidId) {
            return E_FAIL;
        }
        // Data chunks have no other version: one that says otherwise was damaged, and its
        // packets are still the data's.
        const bool data = header.Id == kRMDataId;
        if (header.Version == 0 || data) {
            RM_READ(ReadChunkBody(header));
        }
        LONGLONG size = header.Size;
        // Some writers store a content chunk size larger than its strings; a data chunk right
        // after the strings shows where the chunk really ends.
        if (header.Id == kRMContentId && PeekU32BE() == kRMDataId) {
            size = Tell() - start;
        }
        if (data) {
            LONGLONG end = 0;
            RM_READ(DataChunkExtent(start, header.Size, end));
            DataChunks.back().End = end;
            size = end - start;
        }
        // Resume at the chunk's end, but never move backwards over bytes the body consumed.
        if (start + size > Tell()) {
            Seek(start + size);
        }
        if (BytesLeft() == 0) {
            return S_OK;
        }
    }
}

HRESULT CRMFile::ReadChunkHeader(RMChunkHeader& header) {
    RM_READ(ReadU32BE(header.Id));
    RM_READ(ReadU32BE(header.Size));
    RM_READ(ReadU16BE(header.Version));
    return S_OK;
}

HRESULT CRMFile::ReadChunkBody(const RMChunkHeader& header) {
    switch (header.Id) {
        case kRMFileHeaderId:
            return ReadFileHeader(header);
        case kRMPropertiesId:
            return ReadProperties();
        case kRMMediaPropertiesId:
            return ReadMediaProperties();
        case kRMContentId:
            return ReadContentDescription();
        case kRMDataId:
            return ReadDataChunk(header);
        case kRMIndexId:
            return ReadIndexChunk();
        case kRMSubtitleId:
            return ReadSubtitleChunk(header);
        default:
            return S_OK;  // unknown chunks are skipped by their size
    }
}

HRESULT CRMFile::ReadFileHeader(const RMChunkHeader& header) {
    DWORD fileVersion = 0;
    RM_READ(ReadU32BE(fileVersion));
    FileVersion = fileVersion;
    // Old files store a 16-bit header count and say so with a chunk size of 16.
    if (header.Size == 16) {
        WORD shortCount = 0;
        RM_READ(ReadU16BE(shortCount));
        HeaderCount = shortCount;
    } else {
        DWORD headerCount = 0;
        RM_READ(ReadU32BE(headerCount));
        HeaderCount = headerCount;
    }
    return S_OK;
}

HRESULT CRMFile::ReadProperties() {
    RM_READ(ReadU32BE(Props.MaxBitRate));
    RM_READ(ReadU32BE(Props.AvgBitRate));
    RM_READ(ReadU32BE(Props.MaxPacketSize));
    RM_READ(ReadU32BE(Props.AvgPacketSize));
    RM_READ(ReadU32BE(Props.PacketCount));
    RM_READ(ReadU32BE(Props.DurationMs));
    RM_READ(ReadU32BE(Props.PrerollMs));
    RM_READ(ReadU32BE(Props.IndexOffset));
    RM_READ(ReadU32BE(Props.DataOffset));
    RM_READ(ReadU16BE(Props.StreamCount));
    RM_READ(ReadU16BE(Props.Flags));
    return S_OK;
}

HRESULT CRMFile::ReadMediaProperties() {
    auto stream = std::make_unique<RMStreamHeader>();
    RM_READ(ReadU16BE(stream->StreamNumber));
    RM_READ(ReadU32BE(stream->MaxBitRate));
    RM_READ(ReadU32BE(stream->AvgBitRate));
    RM_READ(ReadU32BE(stream->MaxPacketSize));
    RM_READ(ReadU32BE(stream->AvgPacketSize));
    RM_READ(ReadU32BE(stream->StartTimeMs));
    RM_READ(ReadU32BE(stream->PrerollMs));
    RM_READ(ReadU32BE(stream->DurationMs));
    BYTE nameLength = 0;
    RM_READ(ReadU8(nameLength));
    RM_READ(ReadString(nameLength, stream->StreamName));
    BYTE mimeLength = 0;
    RM_READ(ReadU8(mimeLength));
    RM_READ(ReadString(mimeLength, stream->MimeType));
    DWORD typeSpecificLength = 0;
    RM_READ(ReadU32BE(typeSpecificLength));
    RM_READ(ReadTypeSpecificData(typeSpecificLength, stream->TypeSpecificData));
    stream->PictureWidth = 0;
    stream->PictureHeight = 0;
    Streams.push_back(std::move(stream));
    return S_OK;
}

HRESULT CRMFile::ReadContentDescription() {
    // A zero length keeps what an earlier content chunk stored.
    for (std::string* field :
         {&Content.Title, &Content.Author, &Content.Rights, &Content.Comment}) {
        WORD length = 0;
        RM_READ(ReadU16BE(length));
        if (length != 0) {
            std::string text;
            RM_READ(ReadString(length, text));
            *field = std::move(text);
        }
    }
    return S_OK;
}

HRESULT CRMFile::ReadDataChunk(const RMChunkHeader& header) {
    RMDataChunkInfo chunk;
    RM_READ(ReadU32BE(chunk.PacketCount));
    RM_READ(ReadU32BE(chunk.NextDataOffset));
    chunk.FirstPacketPos = Tell();
    chunk.StoredSize = header.Size;
    DataChunks.push_back(chunk);
    // The picture-size probe runs once the walk is over (ProbeLastDataChunk); the packets are
    // skipped by the chunk's size.
    StreamsBeforeLastData = Streams.size();
    return S_OK;
}

HRESULT CRMFile::DataChunkExtent(LONGLONG start, DWORD size, LONGLONG& end) {
    // A chunk of 4 GiB or more has lost multiples of 2^32 from its size: it ends at the first of
    // start + size + k * 2^32 where a chunk this parser reads begins or the file ends. A chunk of
    // another name right at start + size ends it too, as the size says, and so does the start of
    // such a chunk's header that the end of the file cuts. Otherwise nothing after the packets can
    // be found, and they run to the end of the file.
    const LONGLONG resume = Tell();
    std::optional<LONGLONG> named;
    std::optional<LONGLONG> known;
    for (LONGLONG at = start + size; at <= TotalLength() && !known; at += kFieldWrap) {
        if (at < start + kRMDataChunkHeaderSize) {
            continue;
        }
        ChunkAt found = ChunkAt::None;
        RM_READ(ChunkHeaderAt(at, found));
        if (found == ChunkAt::Known) {
            known = at;
        } else if (at == start + size) {
            bool ends = false;
            RM_READ(EndsDataAt(at, found, ends));
            if (ends) {
                named = at;
            }
        }
    }
    end = known.value_or(named.value_or(TotalLength()));
    Seek(resume);
    return S_OK;
}

HRESULT CRMFile::ChunkHeaderAt(LONGLONG position, ChunkAt& found) {
    found = ChunkAt::None;
    if (position == TotalLength()) {
        found = ChunkAt::Known;
        return S_OK;
    }
    Seek(position);
    RMChunkHeader header;
    const HRESULT hr = ReadChunkHeader(header);
    if (hr != S_OK) {
        return FAILED(hr) ? hr : S_OK;
    }
    const bool fits = header.Size >= kRMChunkHeaderSize && header.Size <= TotalLength() - position;
    // Only a data chunk may run past the end of the file.
    if (IsKnownRMChunkId(header.Id) && (fits || header.Id == kRMDataId)) {
        found = ChunkAt::Known;
    } else if (IsPrintableRMChunkId(header.Id) && fits) {
        found = ChunkAt::Named;
    }
    return S_OK;
}

HRESULT CRMFile::EndsDataAt(LONGLONG position, ChunkAt found, bool& ends) {
    ends = CutChunkHeaderAt(position);
    if (ends || found != ChunkAt::Named || PacketFollowsDataHeader(position)) {
        return S_OK;
    }
    // A chunk of another name counts where a chunk follows it, or the end of the file within a
    // chunk header's bytes: bytes of a packet that read as a name and a size (where a size field
    // too small points) lead nowhere.
    Seek(position);
    RMChunkHeader header;
    RM_READ(ReadChunkHeader(header));
    const LONGLONG after = position + header.Size;
    ChunkAt next = ChunkAt::None;
    RM_READ(ChunkHeaderAt(after, next));
    ends = next != ChunkAt::None || TotalLength() - after < kRMChunkHeaderSize;
    return S_OK;
}

bool CRMFile::PacketFollowsDataHeader(LONGLONG position) {
    // A chunk of another name whose body begins as a data chunk's, with a packet of a declared
    // stream, is a data chunk whose Id was damaged: its packets are the data's, not an end.
    BYTE header[kRMPacketHeaderSize] = {};
    Seek(position + kRMDataChunkHeaderSize);
    if (ReadBytes(header, kRMPacketHeaderSize) != S_OK) {
        return false;
    }
    const WORD version = rmbytes::U16BE(header);
    const WORD length = rmbytes::U16BE(header + 2);
    const WORD stream = rmbytes::U16BE(header + 4);
    const bool declared = std::any_of(Streams.begin(), Streams.end(), [stream](const auto& s) {
        return s->StreamNumber == stream;
    });
    return IsRMPacketVersion(version) && length >= kRMPacketHeaderSize && declared;
}

bool CRMFile::CutChunkHeaderAt(LONGLONG position) {
    // A file cut inside the header of the chunk after a data chunk: fewer bytes than a chunk
    // header, and they begin as the Id of a chunk this parser reads.
    const LONGLONG left = TotalLength() - position;
    BYTE bytes[kRMChunkHeaderSize] = {};
    Seek(position);
    if (left <= 0 || left >= kRMChunkHeaderSize || ReadBytes(bytes, left) != S_OK) {
        return false;
    }
    const size_t n = static_cast<size_t>(std::min<LONGLONG>(left, 4));
    for (DWORD id : kKnownRMChunkIds) {
        BYTE name[4] = {};
        rmbytes::PutU32BE(name, id);
        if (std::memcmp(bytes, name, n) == 0) {
            return true;
        }
    }
    return false;
}

void CRMFile::RestoreIndexOffsets() {
    // An index chunk stores the low 32 bits of each position. A writer that counted past 2^32
    // makes the entries, in file order, go backwards; and an entry whose low bits lie outside the
    // data lies in a later 4 GiB. Either moves it on by 4 GiB, and those after it with it, when
    // the data reaches that far; nothing else is changed.
    LONGLONG high = 0;
    LONGLONG previous = -1;
    for (RMIndexEntry& entry : IndexEntries) {
        LONGLONG position = entry.FileOffset + high;
        while (position <= TotalLength() - kFieldWrap &&
               (position < previous || !DataChunkHolding(DataChunks, position)) &&
               DataChunkHolding(DataChunks, position + kFieldWrap)) {
            position += kFieldWrap;
            high += kFieldWrap;
        }
        entry.FileOffset = position;
        previous = position;
    }
}

HRESULT CRMFile::ReadIndexChunk() {
    DWORD entryCount = 0;
    RM_READ(ReadU32BE(entryCount));
    WORD streamNumber = 0;
    RM_READ(ReadU16BE(streamNumber));
    DWORD nextIndexOffset = 0;
    RM_READ(ReadU32BE(nextIndexOffset));
    const int32_t indexStream = FindIndexStream();
    // No allocation depends on the count: a bogus one ends at the end of the file.
    for (DWORD i = 0; i < entryCount; ++i) {
        WORD version = 0;
        RM_READ(ReadU16BE(version));
        if (version != 0) {
            continue;
        }
        RMIndexEntry entry;
        DWORD offset = 0;
        RM_READ(ReadU32BE(entry.TimestampMs));
        RM_READ(ReadU32BE(offset));
        RM_READ(ReadU32BE(entry.PacketNumber));
        entry.FileOffset = offset;
        if (static_cast<int32_t>(streamNumber) == indexStream) {
            IndexEntries.push_back(entry);
        }
    }
    return S_OK;
}

HRESULT CRMFile::ReadSubtitleChunk(const RMChunkHeader& header) {
    if (header.Size <= kRMChunkHeaderSize) {
        return S_OK;
    }
    const LONGLONG payloadSize = static_cast<LONGLONG>(header.Size) - kRMChunkHeaderSize;
    if (payloadSize > BytesLeft()) {
        return EndOfFile();
    }
    std::unique_ptr<BYTE[]> payload(new (std::nothrow) BYTE[static_cast<size_t>(payloadSize)]);
    if (!payload) {
        return E_OUTOFMEMORY;
    }
    RM_READ(ReadBytes(payload.get(), payloadSize));
    ParseSubtitlePayload(payload.get(), static_cast<size_t>(payloadSize), SubtitleTracks);
    return S_OK;
}

HRESULT CRMFile::ReadString(LONGLONG length, std::string& text) {
    if (length == 0) {
        return S_OK;
    }
    if (length > BytesLeft()) {
        return EndOfFile();
    }
    std::string bytes(static_cast<size_t>(length), '\0');
    RM_READ(ReadBytes(reinterpret_cast<BYTE*>(bytes.data()), length));
    text = std::move(bytes);
    return S_OK;
}

HRESULT CRMFile::ReadTypeSpecificData(DWORD length, std::vector<BYTE>& data) {
    if (length > BytesLeft()) {
        return EndOfFile();
    }
    try {
        data.resize(length);
    } catch (const std::bad_alloc&) {
        return E_POINTER;
    }
    if (length == 0) {
        return S_OK;
    }
    return ReadBytes(data.data(), length);
}

int32_t CRMFile::FindIndexStream() const {
    for (const auto& stream : Streams) {
        if (stream->MimeType == kRealVideoMimeType) {
            return stream->StreamNumber;
        }
    }
    for (const auto& stream : Streams) {
        if (stream->MimeType == kRealAudioMimeType) {
            return stream->StreamNumber;
        }
    }
    return -1;
}

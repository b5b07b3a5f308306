// The RealMedia container parser: reads the file's chunks through the CBaseSplitterFile it is and
// keeps an in-memory model of them. Owns every record of the model. Header parsing runs once, in
// the constructor; afterwards packets are read with ReadPacket by whichever single thread owns
// the object at the time.
#pragma once

#include "realmedia/container/RMRecords.h"
#include "splitter/BaseSplitterFile.h"

#include <memory>
#include <vector>

class CRMFile : public CBaseSplitterFile {
public:
    // Opens the reader (CBaseSplitterFile) and, when that did not fail, parses the headers; `hr`
    // receives the outcome. Below 0 the owner destroys the object; S_FALSE (headers end early)
    // counts as success with what was gathered.
    CRMFile(IAsyncReader* reader, HRESULT& hr);
    ~CRMFile() override;

    // The chunk walk from offset 0. S_OK also when the file ends between chunks or a chunk other
    // than DATA runs past its end; S_FALSE when it ends inside a body; E_FAIL when the file is not
    // RealMedia; an upstream failure unchanged.
    [[nodiscard]] HRESULT ParseHeaders();

    // The stream whose index entries are kept: the first RealVideo stream, else the first
    // RealAudio stream, else -1.
    int32_t FindIndexStream() const;

    // ReadRMPacket through this reader.
    [[nodiscard]] HRESULT ReadPacket(RMMediaPacket& packet, RMPacketRead read);

    DWORD FileVersion = 0;
    DWORD HeaderCount = 0;
    RMContentDescription Content;
    RMProperties Props;
    std::vector<std::unique_ptr<RMStreamHeader>> Streams;  // file order
    std::vector<RMDataChunkInfo> DataChunks;               // file order
    std::vector<RMIndexEntry> IndexEntries;                // entries of the index stream only
    std::vector<RMSubtitleTrack> SubtitleTracks;           // file order

private:
    HRESULT WalkChunks();
    HRESULT ReadChunkHeader(RMChunkHeader& header);
    HRESULT ReadChunkBody(const RMChunkHeader& header);
    HRESULT ReadFileHeader(const RMChunkHeader& header);
    HRESULT ReadProperties();
    HRESULT ReadMediaProperties();
    HRESULT ReadContentDescription();
    HRESULT ReadDataChunk(const RMChunkHeader& header);
    // Where the data chunk at `start` with the size field `size` ends (RMDataChunkInfo::End).
    HRESULT DataChunkExtent(LONGLONG start, DWORD size, LONGLONG& end);
    // What begins at `position`: a chunk this parser reads (or the end of the file), a chunk of
    // another name that fits in the file, or neither. Moves the position; fails only when the
    // source does.
    enum class ChunkAt { None, Named, Known };
    HRESULT ChunkHeaderAt(LONGLONG position, ChunkAt& found);
    // Whether the file ends at `position` inside the header of a chunk this parser reads. Moves
    // the position.
    bool CutChunkHeaderAt(LONGLONG position);
    // Whether the data chunk whose size field ends at `position`, where `found` begins, ends
    // there: at the cut header of a chunk this parser reads, or at a chunk of another name that a
    // chunk or the end of the file follows, unless it is a data chunk whose Id was damaged. Moves
    // the position; fails only when the source does.
    HRESULT EndsDataAt(LONGLONG position, ChunkAt found, bool& ends);
    // Whether a packet header of a declared stream follows a data chunk's header at `position`.
    // Moves the position.
    bool PacketFollowsDataHeader(LONGLONG position);
    // The index entries' positions with the high bits that their 32-bit fields lost, after the
    // walk, when the data chunks' extents are known.
    void RestoreIndexOffsets();
    HRESULT ReadIndexChunk();
    HRESULT ReadSubtitleChunk(const RMChunkHeader& header);
    // The picture-size probe from the last data chunk's first packet, over the streams that came
    // before that chunk; the position is put back.
    void ProbeLastDataChunk();

    // Reads `length` bytes into `text`; a length beyond the end of the file ends the read as the
    // end of the file would (S_FALSE) before anything is allocated.
    HRESULT ReadString(LONGLONG length, std::string& text);
    HRESULT ReadTypeSpecificData(DWORD length, std::vector<BYTE>& data);

    size_t StreamsBeforeLastData = 0;  // Streams.size() when the last data chunk was recorded
};

// Reads the packet at `file`'s Tell() into `packet`, with its payload or skipping it (`read`). S_OK
// also for bytes that are no packet header (StreamNumber 0xFFFF, 2 bytes consumed); S_FALSE when
// the file ends first; an upstream failure unchanged. Any reader over the file will do: a scan that
// runs beside playback reads through one of its own.
[[nodiscard]] HRESULT ReadRMPacket(CBaseSplitterFile& file, RMMediaPacket& packet,
                                   RMPacketRead read);

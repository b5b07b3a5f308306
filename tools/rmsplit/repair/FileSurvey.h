// What rmsplit check and rmsplit repair learn of a RealMedia file: its chunks as they lie in the
// file, each data chunk's packets as the container's packet cursor finds them and the bytes it
// skips, what the packets of each stream add up to, and each index chunk's entries against the
// packets. The packets are walked once, headers only (SurveyPackets); the index needs a second
// walk (CheckIndexEntries), and the chunks outside the data are read where the walk says the
// data ends (SurveyChunks).
#pragma once

#include "realmedia/container/RMFile.h"
#include "realmedia/container/RMPacketCursor.h"
#include "tools/rmsplit/repair/StreamTally.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace rmsplit {

// The most damaged ranges and index faults kept in detail; all are counted.
inline constexpr size_t kDetailsKept = 1000;

// A chunk outside the data, as it lies in the file.
struct ChunkSpan {
    DWORD Id = 0;
    WORD Version = 0;
    LONGLONG Pos = 0;
    DWORD SizeField = 0;
    // The bytes it holds: its size field's, or fewer where that runs into a data chunk's header
    // or past the end of the file (RunsOn).
    LONGLONG Length = 0;
    bool RunsOn = false;
    LONGLONG End() const { return Pos + Length; }
};

// Bytes outside the data that are no chunk.
struct StrayBytes {
    LONGLONG Pos = 0;
    LONGLONG Length = 0;
    bool Zeros = false;
    // They begin with a packet header whose packet the end of the file cuts.
    bool CutPacket = false;
};

// A data chunk as its packets lie.
struct DataChunkSurvey {
    LONGLONG Pos = 0;  // its header
    LONGLONG FirstPacket = 0;
    LONGLONG PacketsEnd = 0;  // where the packet cursor found its packets to end
    DWORD CountField = 0;
    DWORD SizeField = 0;
    DWORD NextField = 0;
    uint64_t Packets = 0;
    // A header the packet cursor met inside the chunk before it, whose size field ran on over it:
    // a walk by the chunks' sizes does not see this chunk.
    bool InsideExtent = false;
    size_t ParserChunk = 0;  // the container's data chunk whose packets hold it
};

// A packet next to a damaged range.
struct PacketMark {
    WORD Stream = 0;
    DWORD TimeMs = 0;
    LONGLONG Pos = 0;
};

struct DamagedRange {
    LONGLONG From = 0;
    LONGLONG To = 0;
    size_t DataChunk = 0;  // index into FileSurvey::DataChunks
    std::optional<PacketMark> Before;
    std::optional<PacketMark> After;
    // The streams whose packets on either side of it lie farther apart than their packets do
    // elsewhere, or whose packets end at it: those that lost packets, as far as times tell.
    std::vector<WORD> LostStreams;
};

// One stream header and what its packets add up to.
struct StreamSurvey {
    const RMStreamHeader* Header = nullptr;  // owned by the CRMFile
    StreamTally Packets;
    // Key frames: key packets whose time differs from the key frame before (the packets of one
    // frame share its time), as an index names them.
    uint64_t KeyFrames = 0;
};

// An index chunk as it lies.
struct IndexChunkSurvey {
    LONGLONG Pos = 0;
    DWORD SizeField = 0;
    WORD Stream = 0;
    DWORD CountField = 0;
    DWORD NextField = 0;
    uint64_t Entries = 0;        // those of version 0 its bytes hold, at most CountField
    uint64_t OtherVersions = 0;  // entries of another version (their two version bytes alone)
    bool Cut = false;            // its bytes hold fewer entries than its count says
};

struct IndexEntryRecord {
    WORD Stream = 0;
    DWORD TimeMs = 0;
    LONGLONG Offset = 0;  // the packet's header, with the high bits its 32-bit field lost
    DWORD Number = 0;
    size_t Chunk = 0;  // index into FileSurvey::IndexChunks
    size_t Entry = 0;  // its place in that chunk
};

enum class IndexFault {
    NoPacket,     // no packet starts where it points
    NotKeyFrame,  // the packet there is not a key frame of the chunk's stream
    OtherTime,    // the packet there has another time
    OtherNumber,  // the packet there is not the one of that number
};

struct IndexFaultRecord {
    IndexFault Kind = IndexFault::NoPacket;
    IndexEntryRecord Entry;
    std::optional<PacketMark> Packet;  // the packet where it points
    DWORD PacketNumber = 0;
};

// The entries of one stream's index chunks against the packets.
struct StreamIndexSurvey {
    WORD Stream = 0;
    uint64_t Entries = 0;
    std::map<IndexFault, uint64_t> Faults;
    std::vector<IndexFaultRecord> Examples;  // the first kDetailsKept
    uint64_t KeyFrames = 0;                  // of the stream, in the data
    uint64_t KeyFramesIndexed = 0;           // of them, those an entry points at
};

struct FileSurvey {
    LONGLONG FileSize = 0;
    std::vector<ChunkSpan> Chunks;  // outside the data, file order
    std::vector<StrayBytes> Stray;
    std::vector<DataChunkSurvey> DataChunks;
    std::vector<DamagedRange> Damaged;  // the first kDetailsKept, file order
    uint64_t DamagedRanges = 0;
    uint64_t DamagedBytes = 0;
    std::vector<StreamSurvey> Streams;           // the stream headers, file order
    StreamTally AllPackets;                      // the packets of every declared stream
    std::map<WORD, uint64_t> UndeclaredPackets;  // packets of streams no header declares
    std::vector<IndexChunkSurvey> IndexChunks;
    std::vector<IndexEntryRecord> IndexEntries;  // file order
    std::vector<StreamIndexSurvey> Indexes;      // one per indexed stream, in the chunks' order
    HRESULT ReadResult = S_OK;                   // the first read that failed

    const StreamSurvey* StreamNumbered(WORD number) const;
    const ChunkSpan* FirstChunk(DWORD id) const;
};

// What the properties or a stream header should say of the packets: what rmsplit repair writes
// there and rmsplit check holds them to.
struct HeaderFigures {
    DWORD MaxBitRate = 0;
    DWORD AvgBitRate = 0;
    DWORD MaxPacketSize = 0;  // payload bytes, as ffmpeg writes them
    DWORD AvgPacketSize = 0;
    DWORD PacketCount = 0;
    DWORD DurationMs = 0;  // where the last packet ends (StreamTally::EndMs)
};
HeaderFigures StreamFigures(const StreamTally& tally);
// The file's: the packets of every declared stream, bit rates over the whole duration from 0.
HeaderFigures FileFigures(const FileSurvey& survey);

// Called with the position the walk has reached, now and then.
using SurveyProgress = std::function<void(LONGLONG position)>;
// Called with every packet the walk takes, its header read (no payload), and where it lies;
// false stops the walk.
using PacketVisit = std::function<bool(const RMMediaPacket& packet, const RMDataPlace& place)>;

// Walks every packet of `file` through the packet cursor from the start of the data: fills the
// data chunks, the damaged ranges, the streams and the tallies of `survey`. False when a read
// failed (ReadResult) or `visit` said so.
bool SurveyPackets(CRMFile& file, FileSurvey& survey, const PacketVisit& visit = {},
                   const SurveyProgress& progress = {});

// The chunks outside the data, in file order: from the start of the file to the first data
// chunk (SurveyHeaderChunks), and from where each data chunk's packets end to the next one or
// the end of the file (SurveyTrailingChunks, after SurveyPackets). With `readIndex`, the index
// chunks' entries too. False when a read failed.
bool SurveyChunks(CRMFile& file, FileSurvey& survey, bool readIndex);
bool SurveyHeaderChunks(CRMFile& file, FileSurvey& survey, bool readIndex = false);
bool SurveyTrailingChunks(CRMFile& file, FileSurvey& survey, bool readIndex = false);

// Where the first data chunk's header lies: the end of the chunks before the data.
LONGLONG HeaderEnd(const CRMFile& file);

// All of the above for rmsplit check: the packets, the chunks with the index entries, and the
// entries against the packets. `progress` gets each walk's position, and the walk (1 or 2).
bool SurveyWholeFile(CRMFile& file, FileSurvey& survey,
                     const std::function<void(int walk, LONGLONG position)>& progress = {});

// A second walk over the packets, holding each index entry (SurveyChunks with the index) against
// the packet where it points. False when a read failed.
bool CheckIndexEntries(CRMFile& file, FileSurvey& survey, const SurveyProgress& progress = {});

// The four characters of a chunk Id, unprintable bytes as '?'.
std::string ChunkIdText(DWORD id);

}  // namespace rmsplit

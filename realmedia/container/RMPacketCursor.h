// The one walk over the data packets of a RealMedia file: where each data chunk's packets end,
// where the next packet starts, and what counts as a packet. The run, the index scan, the seek
// search and the picture-size probe all read packets through it, so that they agree on what the
// file holds.
//
// Counts and sizes are claims, the bytes are the truth: a chunk is read up to where its packets
// end (its extent, DataChunkEnd), whatever its packet count says. A packet counts where its header
// is one (version 0 or 1, a length of at least 12 bytes, the packet inside its chunk) and what
// follows it is another such header, the end of the chunk, a chunk header or a packet cut by the
// end of the file (and no chunk header begins among its last bytes or those after it). Elsewhere
// the cursor resynchronises: it looks for the next place where a header and the ones after it
// hold together (a stream the file declares, times close to each other) and goes on from there;
// the packet before and every byte in between are skipped.
#pragma once

#include "realmedia/container/RMRecords.h"
#include "splitter/BaseSplitterFile.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

class CRMFile;

// Where the packets of data chunk `c` end at the latest: its End, and at most the header of the
// next data chunk.
LONGLONG DataChunkEnd(const std::vector<RMDataChunkInfo>& chunks, size_t c);

// The data chunk whose packets hold the file position `position`, from its first packet to
// DataChunkEnd; none when it lies outside every chunk's data. `chunks` in file order, as the
// header walk records them.
std::optional<size_t> DataChunkHolding(const std::vector<RMDataChunkInfo>& chunks,
                                       LONGLONG position);

// What the cursor knows of a file besides its bytes.
struct RMPacketLayout {
    std::vector<RMDataChunkInfo> Chunks;  // file order
    std::vector<WORD> Streams;            // the stream numbers of the stream headers
};

RMPacketLayout PacketLayoutOf(const CRMFile& file);

// A place in the data: a position inside chunk `Chunk`, or past the data (Chunk == the number
// of chunks).
struct RMDataPlace {
    size_t Chunk = 0;
    LONGLONG Pos = 0;

    bool operator==(const RMDataPlace&) const = default;
    bool After(const RMDataPlace& other) const {
        return Chunk > other.Chunk || (Chunk == other.Chunk && Pos > other.Pos);
    }
};

// Bytes the cursor passed over without taking them as a packet: damaged bytes, a packet whose
// length leads to no packet, what a walk from any byte met before the first boundary. Reported
// once the cursor has moved past them. With the packets and the headers of the data chunks it
// meets, they cover a chunk from its first packet up to where its packets end.
struct RMSkippedBytes {
    size_t Chunk = 0;
    LONGLONG From = 0;
    LONGLONG To = 0;

    bool operator==(const RMSkippedBytes&) const = default;
};

class RMPacketCursor {
public:
    // What Next met.
    enum class Step {
        Packet,   // the record holds the next packet
        End,      // no packet follows in the data
        Stopped,  // MayRead said no
        // A read from the source failed (Error()): the rest of that chunk is left, and the next
        // call goes on with the next chunk.
        Failed,
    };
    // What is known of a place the cursor is put at.
    enum class Sync {
        Boundary,  // a packet should begin there: where none does, the next one after it is found
        Anywhere,  // any byte: the next place where packets hold together, from there on
    };

    // How far before a packet boundary the cursor reads when it checks that boundary: the last
    // bytes of the packet before it, in which no chunk header may begin.
    static constexpr LONGLONG kLookBehind = 9;

    // Reads through `file`, whose position moves. `layout` must outlive the cursor. `mayRead`,
    // when given, is asked before every packet and every block of a resynchronisation; false
    // stops the cursor there. Placed at the data's start.
    RMPacketCursor(CBaseSplitterFile& file, const RMPacketLayout& layout,
                   std::function<bool()> mayRead = {});

    RMPacketCursor(const RMPacketCursor&) = delete;
    RMPacketCursor& operator=(const RMPacketCursor&) = delete;

    // For a reader that accounts for every byte of the data (a check of the file): called with
    // each range of bytes skipped from now on.
    void OnSkipped(std::function<void(const RMSkippedBytes&)> observer) {
        SkipObserver = std::move(observer);
    }

    void Seek(const RMDataPlace& place, Sync sync = Sync::Boundary);
    void SeekToChunk(size_t chunk) { Seek({chunk, ChunkStart(chunk)}); }

    // The next packet into `packet`: its header and, as `read` says, its payload.
    [[nodiscard]] Step Next(RMMediaPacket& packet, RMPacketRead read);
    // Moves to where the next packet begins without reading it: a place that Seek gave as a
    // boundary, or one found by resynchronising. Packet when Where() is such a place, End past
    // the data, else as Next.
    [[nodiscard]] Step FindBoundary();

    // Of the packet Next gave last: where its header lies, and whether bytes (or a packet) were
    // skipped since the packet before it, or since the place Seek gave.
    RMDataPlace PacketPlace() const { return Last; }
    bool AfterGap() const { return Gap; }
    // Where the next packet would be read: the end of the last one, normalised to the next
    // chunk's start when its chunk holds no more bytes for a packet.
    RMDataPlace Where() const;
    HRESULT Error() const { return Failure; }
    size_t ChunkCount() const { return Layout.Chunks.size(); }

private:
    // What lies at a place where a packet may begin.
    enum class Follows {
        Packet,     // a header whose packet fits its chunk
        End,        // the chunk's packets end: its end, a chunk header
        Cut,        // a header whose packet the end of the file cuts, in a chunk that runs there
        DataChunk,  // the header of a data chunk, whose packets follow
        Other,      // no packet
        Failed,     // the read failed (Failure)
    };
    enum class Chain { Holds, Breaks, Failed };
    enum class Resynchronised { Found, Nowhere, Stopped, Failed };
    struct Header {
        WORD Version = 0;
        WORD Length = 0;
        WORD Stream = 0;
        DWORD TimestampMs = 0;
    };

    LONGLONG ChunkStart(size_t c) const;
    LONGLONG EndOf(size_t c) const;
    void NextChunk();
    bool RoomForAHeader();
    std::optional<Step> ResyncHere();
    std::optional<Step> Read(RMMediaPacket& packet, RMPacketRead read);
    std::optional<Step> AtCutPacket();
    Step Taken(LONGLONG after);
    static std::optional<Step> Resynced(Resynchronised found);
    // Where a packet header's time begins.
    static constexpr LONGLONG kTimeOffset = 6;
    Resynchronised Resync(LONGLONG from, LONGLONG insideHeaderUntil = 0);
    std::optional<LONGLONG> HeaderOfTime(const BYTE* header, LONGLONG p, LONGLONG end) const;
    Chain WholeBefore(LONGLONG after, LONGLONG end);
    Resynchronised EndedByChunk(LONGLONG p, LONGLONG from, DWORD id);
    void ReportSkipped(LONGLONG from, Resynchronised found) const;
    Follows WhatFollows(LONGLONG at, LONGLONG end, Header* header = nullptr);
    Chain ChainAt(LONGLONG at, LONGLONG end);
    bool Fits(const Header& header, LONGLONG at, LONGLONG end) const;
    bool Known(WORD stream) const;
    // What follows a packet that ends at `after`: as WhatFollows there, but Other where a chunk
    // Id begins among its last bytes or those of the header after it.
    Follows AfterPacket(LONGLONG after, LONGLONG end);
    bool Allowed() const { return !MayRead || MayRead(); }

    CBaseSplitterFile& File;
    const RMPacketLayout& Layout;
    const std::function<bool()> MayRead;
    std::function<void(const RMSkippedBytes&)> SkipObserver;
    LONGLONG SkippedTo = 0;  // where the last resynchronisation's skipped bytes end
    RMDataPlace At;
    bool InSync = true;
    bool PendingGap = false;
    RMDataPlace Last;
    bool Gap = false;
    HRESULT Failure = S_OK;
};

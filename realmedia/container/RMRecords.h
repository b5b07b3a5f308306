// The records of the RealMedia container model. Plain values; the CRMFile that fills them owns
// them. Byte strings hold exactly the bytes stored in the file (no character-set conversion).
#pragma once

#include "platform/platform.h"
#include "platform/ReferenceTime.h"
#include "splitter/ByteArray.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

// A chunk Id as the big-endian value of its four ASCII characters.
constexpr DWORD RMChunkId(const char (&text)[5]) {
    return (static_cast<DWORD>(static_cast<BYTE>(text[0])) << 24) |
           (static_cast<DWORD>(static_cast<BYTE>(text[1])) << 16) |
           (static_cast<DWORD>(static_cast<BYTE>(text[2])) << 8) |
           static_cast<DWORD>(static_cast<BYTE>(text[3]));
}

inline constexpr DWORD kRMFileHeaderId = RMChunkId(".RMF");
inline constexpr DWORD kRMPropertiesId = RMChunkId("PROP");
inline constexpr DWORD kRMMediaPropertiesId = RMChunkId("MDPR");
inline constexpr DWORD kRMContentId = RMChunkId("CONT");
inline constexpr DWORD kRMDataId = RMChunkId("DATA");
inline constexpr DWORD kRMIndexId = RMChunkId("INDX");
inline constexpr DWORD kRMSubtitleId = RMChunkId(".SUB");
// The bytes 2E 72 61 FD: a bare RealAudio file, which this container parser refuses.
inline constexpr DWORD kRMInvalidId = 0x2E7261FD;

// The sizes of the format's fixed headers. Every chunk begins with its Id, size and version.
inline constexpr LONGLONG kRMChunkHeaderSize = 10;
// A data chunk's header: the chunk header, then its packet count and next offset.
inline constexpr LONGLONG kRMDataChunkHeaderSize = 18;
// A data packet's header: version, length, stream number, time, reserved byte and flags.
inline constexpr LONGLONG kRMPacketHeaderSize = 12;
// An index chunk's header (the chunk header, entry count, stream number, next offset) and each
// of its entries (version, time, offset, packet number).
inline constexpr LONGLONG kRMIndexHeaderSize = 20;
inline constexpr LONGLONG kRMIndexEntrySize = 14;

// A data packet's header begins with its version: 0 or 1.
constexpr bool IsRMPacketVersion(WORD version) {
    return version == 0 || version == 1;
}

// Container times are milliseconds (reference times: platform/ReferenceTime.h).
constexpr REFERENCE_TIME RMMsToTime(DWORD ms) {
    return static_cast<REFERENCE_TIME>(uint64_t{ms} * kReferenceTimePerMs);
}

// The chunks the parser reads. None of their Ids begins with a data packet's version (0 or 1).
inline constexpr DWORD kKnownRMChunkIds[] = {kRMPropertiesId, kRMMediaPropertiesId, kRMContentId,
                                             kRMDataId,       kRMIndexId,           kRMSubtitleId};
// The same six spelled out: a resynchronisation asks at every byte it passes, and this chain of
// comparisons measured three times as fast there as a loop over the list or a switch.
constexpr bool IsKnownRMChunkId(DWORD id) {
    return id == kRMPropertiesId || id == kRMMediaPropertiesId || id == kRMContentId ||
           id == kRMDataId || id == kRMIndexId || id == kRMSubtitleId;
}
static_assert(std::size(kKnownRMChunkIds) == 6 &&
                  std::all_of(std::begin(kKnownRMChunkIds), std::end(kKnownRMChunkIds),
                              IsKnownRMChunkId),
              "IsKnownRMChunkId and kKnownRMChunkIds name the same chunks");

// Chunk Ids are four letters, digits or marks; packet bytes that begin with a version (0 or 1)
// never are.
constexpr bool IsPrintableRMChunkId(DWORD id) {
    for (int shift = 0; shift < 32; shift += 8) {
        const DWORD c = (id >> shift) & 0xFF;
        if (c < 0x20 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

inline constexpr char kRealVideoMimeType[] = "video/x-pn-realvideo";
inline constexpr char kRealAudioMimeType[] = "audio/x-pn-realaudio";

// The 10 bytes that begin every chunk.
struct RMChunkHeader {
    DWORD Id = 0;
    DWORD Size = 0;  // the whole chunk, this header included
    WORD Version = 0;
};

struct RMContentDescription {
    std::string Title;
    std::string Author;
    std::string Rights;
    std::string Comment;
};

struct RMProperties {
    DWORD MaxBitRate = 0;
    DWORD AvgBitRate = 0;
    DWORD MaxPacketSize = 0;
    DWORD AvgPacketSize = 0;
    DWORD PacketCount = 0;
    DWORD DurationMs = 0;
    DWORD PrerollMs = 0;
    DWORD IndexOffset = 0;
    DWORD DataOffset = 0;
    WORD StreamCount = 0;
    WORD Flags = 0;
};

struct RMStreamHeader {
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
    std::vector<BYTE> TypeSpecificData;  // uninterpreted here; see RealVideoHeader
    // Coded picture size found by ProbePictureSizes when it differs from the announced one, else 0.
    DWORD PictureWidth = 0;
    DWORD PictureHeight = 0;
};

struct RMDataChunkInfo {
    LONGLONG FirstPacketPos = 0;  // just after the chunk's 18-byte header
    DWORD PacketCount = 0;
    DWORD NextDataOffset = 0;  // as stored
    // The chunk's size field as stored: the low 32 bits of the size for a chunk of 4 GiB or more.
    DWORD StoredSize = 0;
    // Where the chunk ends, as the header walk took it (CRMFile::DataChunkExtent): its packets
    // lie before. No limit for a record that no walk made.
    LONGLONG End = std::numeric_limits<LONGLONG>::max();
};

struct RMIndexEntry {
    DWORD TimestampMs = 0;
    // Position of the packet's header. 64-bit: a scan finds packets beyond 4 GiB, although an
    // index chunk stores only the low 32 bits.
    LONGLONG FileOffset = 0;
    DWORD PacketNumber = 0;  // ordinal over the packets of all data chunks, from 0
};

struct RMSubtitleTrack {
    std::string Name;
    std::string Data;  // exactly the declared number of bytes
};

// What a packet read takes: the header alone (the payload is skipped) or the payload too.
enum class RMPacketRead { HeaderOnly, WithPayload };

// One data packet as ReadPacket leaves it.
struct RMMediaPacket {
    WORD PacketLength = 0;       // the whole packet, its 12-byte header included
    WORD StreamNumber = 0xFFFF;  // 0xFFFF when no valid header was read
    DWORD TimestampMs = 0;
    BYTE Reserved = 0;
    BYTE Flags = 0;     // bit 1 (value 2): key frame
    ByteArray Payload;  // storage that the Packet made from the record takes over

    bool IsKeyFrame() const { return (Flags & 2) != 0; }
};

// Damage done to healthy RealMedia files the way broken downloads, interrupted recordings and bit
// rot do it, for the tests and fuzzers that hold the filter to what it must still deliver: where
// a healthy file's packets lie (read naively, which a healthy file allows), damaged copies of it,
// the files made of the packets before and after a damage (whose runs are the reference), and the
// check that a damaged run delivers exactly those.
#pragma once

#include "host/graph/SinkEvent.h"
#include "realmedia/writer/RMWriter.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace rmtest {

struct PacketSpan {
    size_t Pos = 0;
    size_t Length = 0;
    size_t End() const { return Pos + Length; }
};

// Where a healthy file's chunks and packets lie.
struct FileMap {
    std::optional<size_t> Properties;  // the PROP chunk's header
    std::vector<size_t> DataChunks;    // DATA chunk headers, file order
    std::vector<PacketSpan> Packets;   // the packets of every data chunk, file order
    std::optional<size_t> IndexFrom;   // the INDX chunks: from the first's header...
    size_t IndexTo = 0;                // ...to the end of the last
};

// Walks the chunks from the start, each data chunk by its packet count. Only for files whose
// fields are right.
FileMap MapHealthyFile(const Bytes& file);

enum class DamageKind {
    RandomBytes,    // 4 KiB of random bytes at the place
    Zeros,          // 64 KiB of zeros
    CutOut,         // 100 KiB taken out, as a download that skipped a range
    OneHeader,      // the 12 bytes of the packet header nearest the place, random
    FirstPacket,    // the first packet's header, random
    LastPacket,     // the last packet's header, random
    ChunkBoundary,  // random bytes over the second data chunk's header
    AcrossChunks,   // zeros from late in the first data chunk to early in the second
    InIndex,        // the index chunk's entries random
    CountZero,      // the first data chunk's packet count 0
    CountTooSmall,  // ... halved
    CountTooLarge,  // ... tripled
    SizeTooSmall,   // the first data chunk's size field halved
    SizeTooLarge,   // ... doubled
    // A recording never finalized: the properties' packet count, duration and index offset 0,
    // the data chunk's size its header alone and its count 0, no index chunk.
    Unfinalized,
    NoiseToTheEnd,  // random bytes from the packet header nearest the place to the file's end
};

std::string DamageName(DamageKind kind);

// The damage the tests do to each of their files, by the file's name: "Writer" (one data chunk
// and an index chunk), "WriterThreeChunks" (three data chunks, no index; the damage between
// chunks) and "Ffmpeg" (ffmpeg's RV20 and AC-3, no index); `At` as Damage() takes it.
struct DamageOfFile {
    std::string File;
    DamageKind Kind;
    double At;
    std::string Name() const { return File + "_" + DamageName(Kind); }
};
std::vector<DamageOfFile> DamageTable();

struct DamagedFile {
    Bytes File;
    // The bytes of the healthy file that were overwritten or taken out, [From, To); both 0 when
    // only fields outside the packets changed.
    size_t From = 0;
    size_t To = 0;
    Bytes Noise;           // the random bytes written, none of which may reach a pin
    bool Removed = false;  // the bytes were taken out, not overwritten
    bool TouchesPackets() const { return To > From; }
};

// `at`: the share of the data (from the first packet's header to the last packet's end) where
// the damage goes; `seed` chooses the random bytes. None when the file lacks what the kind
// damages (a second data chunk, an index chunk, a properties chunk).
std::optional<DamagedFile> Damage(const Bytes& file, const FileMap& map, DamageKind kind,
                                  double at = 0.4, uint32_t seed = 7);

// The healthy file's chunks up to its first data chunk, then one data chunk holding `packets`
// and, when given, `last` as one packet more: what the filter delivers from just those packets.
Bytes WithPackets(const Bytes& file, const FileMap& map, const std::vector<PacketSpan>& packets,
                  const Bytes& last = {});
// The packet whose header lies before `from` and whose bytes run past it, and its bytes as the
// damaged file holds them. Where what a cut leaves of it reads as a whole packet (its length
// leading to what reads as another), every reader takes it for one: nothing tells.
std::optional<PacketSpan> Straddling(const FileMap& map, size_t from);
Bytes StraddlerBytes(const DamagedFile& damaged, const PacketSpan& straddler);
// Whether the damage lies inside one packet past its version, length and stream fields (in its
// time, flags or payload), the next header whole: the packet still reads as one, whatever those
// bytes now hold, and no reader can tell them from the packet's own (the format has no checksum).
bool HidesInOnePacket(const FileMap& map, const DamagedFile& damaged);
// Whether what a cut leaves reads as whole packets: it took out packets and chunk headers alone,
// from one boundary to another, or the packet across its start runs on to a boundary after it.
// No reader can tell that packets are missing.
bool CutsSeamlessly(const FileMap& map, const DamagedFile& damaged);
// The packets that lie wholly before `from`, and those that lie wholly at or after `to`.
std::vector<PacketSpan> PacketsBefore(const FileMap& map, size_t from);
std::vector<PacketSpan> PacketsAfter(const FileMap& map, size_t to);

// Whether one pin's samples of a damaged run are right, given the same pin's samples from the
// packets after the damage and, for those before it, the candidates `befores` (a run of
// WithPackets each: the packets before the damage, the same without the last of them, which is
// not trusted where the bytes after it are damaged, and with the straddler): they end with exactly
// the samples after (times, flags and bytes), and begin with those of one candidate, followed by at
// most `mostMore` samples more (one frame collected before the gap). Empty when right, else what is
// wrong.
std::string CheckDamagedRun(const std::vector<SinkEvent>& got,
                            const std::vector<std::vector<SinkEvent>>& befores,
                            const std::vector<SinkEvent>& after, size_t mostMore = 1);

// Whether any sample holds 8 bytes in a row of `noise`. Empty when none does.
std::string CheckNoNoise(const std::vector<SinkEvent>& samples, const Bytes& noise);

}  // namespace rmtest

/*
 * Damages healthy RealMedia files in known ways and checks what a splitter still delivers from
 * them. MapHealthyFile finds the chunks and packets, and Damage uses that map to spoil a copy,
 * noting the affected range in positions of the healthy file. The packets before and after that
 * range, written out by WithPackets, give files to compare with, and CheckDamagedRun and
 * CheckNoNoise judge the samples, returning an empty string when all is well. The map must come
 * from the undamaged file, because its positions and lengths are used without further checks.
 */
#include "tests/support/Damage.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <unordered_set>
#include <utility>

namespace rmtest {

namespace {

constexpr size_t kChunkHeader = 10;
constexpr size_t kDataHeader = 18;
constexpr size_t kPacketHeader = 12;
constexpr size_t kPacketTimeOffset = 6;  // after the version, length and stream fields

// The caller makes sure four bytes are there. Each byte is widened to DWORD before its shift,
// since a top byte of 0x80 or more would overflow a signed int.
DWORD U32At(const Bytes& b, size_t at) {
    return (DWORD{b[at]} << 24) | (DWORD{b[at + 1]} << 16) | (DWORD{b[at + 2]} << 8) | b[at + 3];
}

WORD U16At(const Bytes& b, size_t at) {
    return static_cast<WORD>((b[at] << 8) | b[at + 1]);
}

void PutU32(Bytes& b, size_t at, DWORD value) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<BYTE>(value >> (24 - 8 * i));
    }
}

// Walks one data chunk by its count; returns where its packets end.
size_t MapDataChunk(const Bytes& file, size_t at, FileMap& map) {
    map.DataChunks.push_back(at);
    const DWORD count = U32At(file, at + kChunkHeader);
    size_t p = at + kDataHeader;
    // Ends at the count or where no whole packet header fits any more, whichever comes first.
    for (DWORD i = 0; i < count && p + kPacketHeader <= file.size(); ++i) {
        // The length field includes the 12-byte header, so a packet at 100 with length 500 puts
        // the next at 600. Anything below 12 is raised to 12, or a length of 0 would map the same
        // place again and again.
        const size_t length = std::max<size_t>(U16At(file, p + 2), kPacketHeader);
        map.Packets.push_back({p, length});
        p += length;
    }
    return p;
}

// A packet header nearest the position.
const PacketSpan& NearestPacket(const FileMap& map, size_t position) {
    // Measures to the start of each packet, not to its span: with packets at 100 and 600, position
    // 400 picks the one at 600. A tie goes to the earlier packet. The map must not be empty, which
    // Damage checks first.
    return *std::min_element(map.Packets.begin(), map.Packets.end(),
                             [position](const PacketSpan& a, const PacketSpan& b) {
                                 const auto d = [position](size_t p) {
                                     // Subtracts the smaller from the larger, because an unsigned
                                     // difference would wrap.
                                     return p > position ? p - position : position - p;
                                 };
                                 return d(a.Pos) < d(b.Pos);
                             });
}

// Random bytes from a generator of their own: the writer's Filler, which makes the packets'
// payloads, would give a stretch of the very sequence they hold.
Bytes Noise(size_t count, uint32_t seed) {
    std::mt19937 generator(seed);
    Bytes bytes(count);
    for (BYTE& b : bytes) {
        // Takes the top byte of each 32-bit value. The standard fixes this generator's sequence,
        // so a seed gives the same damage on each run.
        b = static_cast<BYTE>(generator() >> 24);
    }
    return bytes;
}

// Overwrites [from, to) with random bytes (kept as the noise) or zeros. The damaged range is that
// of the bytes that changed: a zero written over a zero damages nothing.
DamagedFile Overwrite(const Bytes& file, size_t from, size_t to, bool random, uint32_t seed) {
    DamagedFile d{file, from, std::min(to, file.size()), {}};
    if (random) {
        d.Noise = Noise(d.To - d.From, seed);
        std::copy(d.Noise.begin(), d.Noise.end(), d.File.begin() + static_cast<ptrdiff_t>(from));
    } else {
        std::fill(d.File.begin() + static_cast<ptrdiff_t>(from),
                  d.File.begin() + static_cast<ptrdiff_t>(d.To), BYTE{0});
    }
    // Trims both ends to bytes that differ: zeros written over 100 to 200, where the first ten
    // were already zero, leave From at 110. Equal bytes in the middle stay in the range.
    while (d.From < d.To && d.File[d.From] == file[d.From]) {
        ++d.From;
    }
    while (d.To > d.From && d.File[d.To - 1] == file[d.To - 1]) {
        --d.To;
    }
    if (d.From == d.To) {
        // Nothing changed. With both ends at 0, PacketsBefore gives no packet and PacketsAfter
        // gives all of them, so the whole file is expected to come through.
        d.From = d.To = 0;
    }
    return d;
}

// Changes one field in the header of the first data chunk and leaves the range at 0, 0, since no
// packet byte is touched. A count of 100 becomes 0, 50 or 307; a size of 5000 becomes 2500 or
// 11000. Kinds that are not about these fields give nullopt.
std::optional<DamagedFile> DamageFields(const Bytes& file, const FileMap& map, DamageKind kind) {
    DamagedFile d{file, 0, 0, {}};
    const size_t data = map.DataChunks.front();
    const DWORD count = U32At(file, data + kChunkHeader);
    const DWORD size = U32At(file, data + 4);
    switch (kind) {
        case DamageKind::CountZero:
            PutU32(d.File, data + kChunkHeader, 0);
            break;
        case DamageKind::CountTooSmall:
            PutU32(d.File, data + kChunkHeader, count / 2);
            break;
        case DamageKind::CountTooLarge:
            PutU32(d.File, data + kChunkHeader, count * 3 + 7);
            break;
        case DamageKind::SizeTooSmall:
            PutU32(d.File, data + 4, size / 2);
            break;
        case DamageKind::SizeTooLarge:
            PutU32(d.File, data + 4, size * 2 + 1000);
            break;
        default:
            return std::nullopt;
    }
    return d;
}

// Makes a file whose totals were never filled in: zeros in the properties, data chunks that
// announce no packets although packets follow, and no index behind the data. A file without a
// properties chunk gives nullopt.
std::optional<DamagedFile> Unfinalize(const Bytes& file, const FileMap& map) {
    if (!map.Properties) {
        return std::nullopt;
    }
    DamagedFile d{file, 0, 0, {}};
    // The properties' packet count, duration and index offset, after the chunk header and four
    // 32-bit fields.
    for (size_t field : {16u, 20u, 28u}) {
        PutU32(d.File, *map.Properties + kChunkHeader + field, 0);
    }
    for (size_t chunk : map.DataChunks) {
        // The size of the bare chunk header, as if the chunk held nothing.
        PutU32(d.File, chunk + 4, kDataHeader);
        PutU32(d.File, chunk + kChunkHeader, 0);
    }
    // Nothing that follows the data moves when the index goes.
    if (map.IndexFrom && *map.IndexFrom >= map.Packets.back().End()) {
        // Done after the fields are written, as the map's positions behind the index no longer
        // hold once it is gone. The packets all lie in front of it and keep theirs.
        d.File.erase(d.File.begin() + static_cast<ptrdiff_t>(*map.IndexFrom),
                     d.File.begin() + static_cast<ptrdiff_t>(map.IndexTo));
    }
    return d;
}

}  // namespace

// Steps from chunk to chunk by the size field, except through data chunks, which are walked packet
// by packet using their count. The walk ends where no chunk header fits.
FileMap MapHealthyFile(const Bytes& file) {
    FileMap map;
    size_t at = 0;
    while (at + kChunkHeader <= file.size()) {
        const DWORD id = U32At(file, at);
        const DWORD size = U32At(file, at + 4);
        if (id == kRMDataId && at + kDataHeader <= file.size()) {
            at = MapDataChunk(file, at, map);
            continue;
        }
        if (id == kRMPropertiesId) {
            map.Properties = at;
        } else if (id == kRMIndexId) {
            // The first index chunk sets the start and each later one moves the end, so the range
            // reaches from the first index to the end of the last.
            map.IndexFrom = map.IndexFrom.value_or(at);
            map.IndexTo = at + size;
        }
        // A size smaller than the header cannot lead to a next chunk, and a size of 0 would keep
        // the loop here for ever.
        if (size < kChunkHeader) {
            break;
        }
        at += size;
    }
    return map;
}

std::string DamageName(DamageKind kind) {
    // Looked up by the enum's value, so the names must stand in the order of DamageKind.
    static const char* const kNames[] = {
        "RandomBytes",  "Zeros",        "CutOut",        "OneHeader",
        "FirstPacket",  "LastPacket",   "ChunkBoundary", "AcrossChunks",
        "InIndex",      "CountZero",    "CountTooSmall", "CountTooLarge",
        "SizeTooSmall", "SizeTooLarge", "Unfinalized",   "NoiseToTheEnd"};
    return kNames[static_cast<size_t>(kind)];
}

// `at` is a fraction of the way from the first packet to the end of the last: with packets from
// 1000 to 101000, 0.4 gives position 41000. Kinds with a fixed target ignore it. Returns nullopt
// when the file has no packets or lacks the part that the kind damages.
std::optional<DamagedFile> Damage(const Bytes& file, const FileMap& map, DamageKind kind, double at,
                                  uint32_t seed) {
    if (map.Packets.empty()) {
        return std::nullopt;
    }
    const size_t dataFrom = map.Packets.front().Pos;
    const size_t dataTo = map.Packets.back().End();
    const size_t place =
        dataFrom + static_cast<size_t>(at * static_cast<double>(dataTo - dataFrom));
    switch (kind) {
        case DamageKind::RandomBytes:
            return Overwrite(file, place, std::min(place + 4096, dataTo), true, seed);
        case DamageKind::Zeros:
            return Overwrite(file, place, std::min(place + 65536, dataTo), false, seed);
        case DamageKind::CutOut: {
            // The final `true` marks the bytes as removed. From and To remain positions in the
            // healthy file, while File is shorter by the difference.
            DamagedFile d{file, place, std::min(place + 102400, dataTo), {}, true};
            d.File.erase(d.File.begin() + static_cast<ptrdiff_t>(d.From),
                         d.File.begin() + static_cast<ptrdiff_t>(d.To));
            return d;
        }
        case DamageKind::OneHeader: {
            const PacketSpan& p = NearestPacket(map, place);
            return Overwrite(file, p.Pos, p.Pos + kPacketHeader, true, seed);
        }
        case DamageKind::FirstPacket:
        case DamageKind::LastPacket: {
            const PacketSpan& p =
                kind == DamageKind::FirstPacket ? map.Packets.front() : map.Packets.back();
            // The 12-byte header and the first four bytes after it, or less when the packet is
            // shorter.
            return Overwrite(file, p.Pos, std::min(p.Pos + 16, p.End()), true, seed);
        }
        case DamageKind::ChunkBoundary:
            if (map.DataChunks.size() < 2) {
                return std::nullopt;
            }
            // Spoils the bytes just before the second data chunk, its whole header and the first
            // 32 bytes after it. A chunk at 5000 is overwritten from 4968 to 5050.
            return Overwrite(file, map.DataChunks[1] - 32, map.DataChunks[1] + kDataHeader + 32,
                             true, seed);
        case DamageKind::AcrossChunks: {
            if (map.DataChunks.size() < 2) {
                return std::nullopt;
            }
            const size_t first = map.DataChunks[0] + kDataHeader;
            const size_t second = map.DataChunks[1];
            const size_t secondEnd = map.DataChunks.size() > 2 ? map.DataChunks[2] : dataTo;
            // Zeros from three quarters of the first chunk to one quarter of the second. If the
            // first chunk's packets start at 1000, the second chunk at 9000 and its end is 17000,
            // that is 7000 to 11000.
            return Overwrite(file, first + (second - first) * 3 / 4,
                             second + (secondEnd - second) / 4, false, seed);
        }
        case DamageKind::InIndex: {
            if (!map.IndexFrom) {
                return std::nullopt;
            }
            // The entries after the chunk's header, count, stream and next offset: no packet.
            DamagedFile d = Overwrite(file, *map.IndexFrom + 20, map.IndexTo, true, seed);
            // The range is cleared because no packet is hurt and all of them are still expected.
            // The noise is kept for CheckNoNoise.
            d.From = d.To = 0;
            return d;
        }
        case DamageKind::Unfinalized:
            return Unfinalize(file, map);
        case DamageKind::NoiseToTheEnd:
            // Runs to the end of the file and not just of the last packet, so whatever follows the
            // packets is lost too.
            return Overwrite(file, NearestPacket(map, place).Pos, file.size(), true, seed);
        default:
            // The remaining kinds change count and size fields, which have no use for a place or a
            // seed.
            return DamageFields(file, map, kind);
    }
}

// Keeps what stands before the first data chunk and writes a single new chunk with the given
// packets, then `last`. Everything else, such as further data chunks or an index behind them, is
// left out. Packets of 500 and 300 bytes with a `last` of 100 give a size of 918 and a count of 3.
Bytes WithPackets(const Bytes& file, const FileMap& map, const std::vector<PacketSpan>& packets,
                  const Bytes& last) {
    ByteBuffer out;
    out.Append(Bytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(map.DataChunks.front())));
    size_t size = kDataHeader + last.size();
    for (const PacketSpan& p : packets) {
        size += p.Length;
    }
    out.Append("DATA").U32(static_cast<uint32_t>(size)).U16(0);
    // `last` counts as one packet, and as none when it is empty.
    out.U32(static_cast<uint32_t>(packets.size() + (last.empty() ? 0 : 1))).U32(0);
    for (const PacketSpan& p : packets) {
        out.Append(Bytes(file.begin() + static_cast<ptrdiff_t>(p.Pos),
                         file.begin() + static_cast<ptrdiff_t>(p.End())));
    }
    out.Append(last);
    return out.Take();
}

// Finds the packet whose whole header lies before `from` but whose bytes reach past it. A packet
// from 100 to 600 matches for 112 to 599; at 111 its header is already hit.
std::optional<PacketSpan> Straddling(const FileMap& map, size_t from) {
    for (const PacketSpan& p : map.Packets) {
        if (p.Pos + kPacketHeader <= from && p.End() > from) {
            return p;
        }
    }
    return std::nullopt;
}

// The packet as a reader of the damaged file gets it. Its position still holds because nothing
// before the damage moved; after a cut, its bytes run on into what followed the cut. A file that
// has become too short ends it early.
Bytes StraddlerBytes(const DamagedFile& damaged, const PacketSpan& straddler) {
    const size_t end = std::min(straddler.End(), damaged.File.size());
    return Bytes(damaged.File.begin() + static_cast<ptrdiff_t>(straddler.Pos),
                 damaged.File.begin() + static_cast<ptrdiff_t>(end));
}

// True when the damage lies inside one packet and starts no earlier than its time field. The
// version, length and stream are then intact, so the next packet is still found where the length
// says.
bool HidesInOnePacket(const FileMap& map, const DamagedFile& damaged) {
    if (damaged.Removed || !damaged.TouchesPackets()) {
        return false;
    }
    return std::any_of(map.Packets.begin(), map.Packets.end(), [&](const PacketSpan& p) {
        return p.Pos + kPacketTimeOffset <= damaged.From && damaged.To <= p.End();
    });
}

bool CutsSeamlessly(const FileMap& map, const DamagedFile& damaged) {
    if (!damaged.Removed || map.Packets.empty()) {
        return false;
    }
    // Places in the healthy file where a packet, a data chunk or the index starts, or where the
    // last packet ends.
    const auto boundary = [&map](size_t at) {
        return at == map.Packets.back().End() || (map.IndexFrom && at == *map.IndexFrom) ||
               std::any_of(map.Packets.begin(), map.Packets.end(),
                           [at](const PacketSpan& p) { return p.Pos == at; }) ||
               std::find(map.DataChunks.begin(), map.DataChunks.end(), at) != map.DataChunks.end();
    };
    // The packet across the cut's start keeps its header and length: its bytes then run on over
    // the bytes after the cut, and end where a boundary stands.
    if (const std::optional<PacketSpan> straddler = Straddling(map, damaged.From)) {
        // Translates the straddler's end back to the healthy file. If it ends at 600 and 400 to
        // 1000 was cut, position 600 now holds the byte that was at 1200, so 1200 must be a
        // boundary.
        return boundary(straddler->End() + (damaged.To - damaged.From));
    }
    // With no straddler, both ends of the cut must be boundaries. A cut that starts inside a
    // packet's header fails here.
    return boundary(damaged.From) && boundary(damaged.To);
}

std::vector<PacketSpan> PacketsBefore(const FileMap& map, size_t from) {
    std::vector<PacketSpan> packets;
    std::copy_if(map.Packets.begin(), map.Packets.end(), std::back_inserter(packets),
                 [from](const PacketSpan& p) { return p.End() <= from; });
    return packets;
}

// A packet that overlaps the damage is in neither this list nor that of PacketsBefore.
std::vector<PacketSpan> PacketsAfter(const FileMap& map, size_t to) {
    std::vector<PacketSpan> packets;
    std::copy_if(map.Packets.begin(), map.Packets.end(), std::back_inserter(packets),
                 [to](const PacketSpan& p) { return p.Pos >= to; });
    return packets;
}

// Matches from the back: the last samples must equal `after`, and those in front must begin with
// one of the lists in `befores`, followed by at most `mostMore` others. With 12 samples and 5 in
// `after`, 7 remain; if `mostMore` is 1, a list of 6 or 7 can fit, but not one of 5.
std::string CheckDamagedRun(const std::vector<SinkEvent>& got,
                            const std::vector<std::vector<SinkEvent>>& befores,
                            const std::vector<SinkEvent>& after, size_t mostMore) {
    if (got.size() < after.size()) {
        return std::to_string(got.size()) + " samples, fewer than the " +
               std::to_string(after.size()) + " the packets after the damage make";
    }
    const size_t tail = got.size() - after.size();
    for (size_t i = 0; i < after.size(); ++i) {
        if (!(got[tail + i] == after[i])) {
            return "sample " + std::to_string(i) + " from the packets after the damage is " +
                   Describe(got[tail + i]) + ", not " + Describe(after[i]);
        }
    }
    // The lists are alternatives and the first that fits is enough. The size is compared before
    // subtracting, which keeps the difference from wrapping and the comparison within `got`.
    for (const std::vector<SinkEvent>& before : befores) {
        // One frame collected before the gap may end them.
        if (tail >= before.size() && tail - before.size() <= mostMore &&
            std::equal(before.begin(), before.end(), got.begin())) {
            return {};
        }
    }
    std::string sizes;
    for (const std::vector<SinkEvent>& before : befores) {
        sizes += " " + std::to_string(before.size());
    }
    return std::to_string(tail) + " samples before those after the damage; the packets before it" +
           " make" + sizes + ", which they do not begin with";
}

// Looks for any eight consecutive noise bytes in the samples. Shorter runs go unnoticed, since a
// few equal bytes can occur by chance, and noise of fewer than eight bytes passes unchecked.
std::string CheckNoNoise(const std::vector<SinkEvent>& samples, const Bytes& noise) {
    if (noise.size() < 8) {
        return {};
    }
    std::unordered_set<uint64_t> windows;
    // One window per starting byte, as the noise may appear at any offset: 12 bytes of noise give
    // 5 windows.
    for (size_t i = 0; i + 8 <= noise.size(); ++i) {
        uint64_t w = 0;
        // Copied, because the offset need not be aligned for a 64-bit read. Both sides are loaded
        // the same way, so byte order does not matter.
        std::memcpy(&w, noise.data() + i, 8);
        windows.insert(w);
    }
    for (const SinkEvent& sample : samples) {
        for (size_t i = 0; i + 8 <= sample.Bytes.size(); ++i) {
            uint64_t w = 0;
            std::memcpy(&w, sample.Bytes.data() + i, 8);
            if (windows.contains(w)) {
                return Describe(sample) + " holds damaged bytes at " + std::to_string(i);
            }
        }
    }
    return {};
}

std::vector<DamageOfFile> DamageTable() {
    using K = DamageKind;
    // ChunkBoundary and AcrossChunks need two data chunks and would give nullopt elsewhere, so
    // only the file with three chunks lists them.
    const std::vector<std::pair<std::string, std::vector<DamageKind>>> kinds{
        {"Writer",
         {K::RandomBytes, K::Zeros, K::CutOut, K::OneHeader, K::FirstPacket, K::LastPacket,
          K::InIndex, K::CountZero, K::CountTooSmall, K::CountTooLarge, K::SizeTooSmall,
          K::SizeTooLarge, K::Unfinalized, K::NoiseToTheEnd}},
        {"WriterThreeChunks",
         {K::ChunkBoundary, K::AcrossChunks, K::RandomBytes, K::CountZero, K::Unfinalized}},
        {"Ffmpeg",
         {K::RandomBytes, K::Zeros, K::CutOut, K::OneHeader, K::FirstPacket, K::LastPacket,
          K::CountZero, K::CountTooSmall, K::CountTooLarge, K::SizeTooSmall, K::SizeTooLarge,
          K::Unfinalized, K::NoiseToTheEnd}},
    };
    std::vector<DamageOfFile> table;
    for (const auto& [file, fileKinds] : kinds) {
        for (DamageKind kind : fileKinds) {
            // Noise to the end starts halfway, which leaves about half of the packet data intact
            // in front of it; the other kinds get 0.4.
            table.push_back({file, kind, kind == K::NoiseToTheEnd ? 0.5 : 0.4});
        }
    }
    return table;
}

}  // namespace rmtest

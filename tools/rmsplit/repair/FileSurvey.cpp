/*
 * Surveys a RealMedia file in up to two walks over its packets, with a scan of the bytes outside
 * the data between them. In the first walk the packet cursor's packets and skipped bytes go to
 * PacketWalk, which fills the data chunks, damaged ranges and stream tallies. ChunkWalk then reads
 * the regions around the data, and it needs the PacketsEnd values of that walk to know where they
 * begin. IndexMerge comes last, because it holds the index entries ChunkWalk collected against the
 * packets of a second walk. A failed read goes into ReadResult and ends the survey with false,
 * while odd or cut content is recorded and the survey goes on.
 */
#include "tools/rmsplit/repair/FileSurvey.h"

#include "realmedia/codec/ByteOrder.h"

#include <algorithm>
#include <array>

namespace rmsplit {

using rmbytes::U16BE;
using rmbytes::U32BE;

namespace {

// What a 32-bit position field loses each time it wraps: 4 GiB.
constexpr LONGLONG kFieldWrap = LONGLONG{1} << 32;
constexpr size_t kProgressEvery = 2048;
constexpr LONGLONG kScanBlock = 64 * 1024;

// The bytes at `pos`, as many as the file holds up to `count`; S_FALSE when fewer came.
HRESULT ReadAt(CRMFile& file, LONGLONG pos, BYTE* bytes, LONGLONG count) {
    file.Seek(pos);
    return file.ReadBytes(bytes, count);
}

// The walk over the packets: pieces in the order the cursor meets them, each a packet it takes
// or bytes it skips, split into data chunks where a data chunk's header lies between them.
class PacketWalk {
public:
    // Two headers with one number get a StreamSurvey each but share a DeclaredStream, so a packet
    // is looked up once and counted under both.
    PacketWalk(CRMFile& file, FileSurvey& survey) : File(file), Survey(survey) {
        for (const auto& header : file.Streams) {
            Survey.Streams.push_back({header.get(), {}, 0});
            DeclaredStream* stream = DeclaredAs(header->StreamNumber);
            if (!stream) {
                stream = &Declared.emplace_back();
                stream->Number = header->StreamNumber;
            }
            // An index rather than a pointer, since Survey.Streams may move its elements while it
            // still grows.
            stream->Headers.push_back(Survey.Streams.size() - 1);
        }
    }

    bool Skipped(const RMSkippedBytes& skipped);
    bool Packet(const RMMediaPacket& packet, const RMDataPlace& place);
    bool Finish();

private:
    bool Enter(size_t chunk, LONGLONG from);
    void StartChunk(size_t parserChunk);
    void EndChunk();
    void AddDamage(LONGLONG from, LONGLONG to);
    void NoteAfterDamage(const RMMediaPacket& packet, const RMDataPlace& place);
    void CloseDamage(DamagedRange& range);

    CRMFile& File;
    FileSurvey& Survey;
    // A stream number and its headers (two headers may give one number). A few of them: a list
    // is the quickest to look up for every packet.
    struct DeclaredStream {
        WORD Number = 0;
        std::vector<size_t> Headers;
        // Empty until the first key packet, so that a key frame at time 0 still counts as a new
        // one.
        std::optional<DWORD> LastKeyFrameMs;
    };
    DeclaredStream* DeclaredAs(WORD number) {
        for (DeclaredStream& stream : Declared) {
            if (stream.Number == number) {
                return &stream;
            }
        }
        return nullptr;
    }
    std::vector<DeclaredStream> Declared;
    // The container's data chunk the walk is in; empty before the first piece.
    std::optional<size_t> ParserChunk;
    // Everything in the current chunk before this position is accounted for; a piece that begins
    // beyond it leaves a gap for Enter to explain.
    LONGLONG At = 0;
    // Set while the last entry of Survey.DataChunks still awaits its PacketsEnd.
    bool OpenChunk = false;
    std::optional<PacketMark> LastPacket;
    // The damaged ranges whose streams' next packets are still to come: for each, the streams
    // with packets before it and their last time and usual step.
    struct Pending {
        // Index into Survey.Damaged, and into Unseen, which grows in step with it.
        size_t Range = 0;
        std::map<WORD, std::pair<DWORD, DWORD>> Waiting;
    };
    std::vector<Pending> Open;
    // For each range kept, the streams with no packet before it.
    std::vector<std::vector<WORD>> Unseen;
};

void PacketWalk::StartChunk(size_t parserChunk) {
    const RMDataChunkInfo& chunk = File.DataChunks[parserChunk];
    DataChunkSurvey survey;
    survey.Pos = chunk.FirstPacketPos - kRMDataChunkHeaderSize;
    survey.FirstPacket = chunk.FirstPacketPos;
    // An empty extent to begin with, so a chunk without packets ends where its first packet would
    // lie.
    survey.PacketsEnd = chunk.FirstPacketPos;
    survey.CountField = chunk.PacketCount;
    survey.SizeField = chunk.StoredSize;
    survey.NextField = chunk.NextDataOffset;
    survey.ParserChunk = parserChunk;
    Survey.DataChunks.push_back(survey);
    ParserChunk = parserChunk;
    At = chunk.FirstPacketPos;
    OpenChunk = true;
}

void PacketWalk::EndChunk() {
    // Before the first chunk the list is empty and back() would be invalid; the flag also makes a
    // second call do nothing.
    if (OpenChunk) {
        Survey.DataChunks.back().PacketsEnd = At;
        OpenChunk = false;
    }
}

// Moves the walk to a piece of `chunk` that begins at `from`: past the chunks that held no
// packet, and past a data chunk's header the cursor stepped over.
bool PacketWalk::Enter(size_t chunk, LONGLONG from) {
    // An empty ParserChunk differs from every index, so the first piece starts a chunk even when
    // that is chunk 0.
    if (ParserChunk != chunk) {
        EndChunk();
        // Going from chunk 0 to chunk 3 records 1 and 2 as empty, which keeps the list complete
        // and in file order.
        for (size_t c = ParserChunk ? *ParserChunk + 1 : 0; c < chunk; ++c) {
            StartChunk(c);
            EndChunk();
        }
        StartChunk(chunk);
    }
    if (from > At) {
        BYTE header[kRMDataChunkHeaderSize] = {};
        HRESULT hr = S_FALSE;
        // A gap is read only when it is exactly as long as a data chunk's header. For another
        // length hr stays S_FALSE, and the gap is taken as damage below.
        if (from - At == kRMDataChunkHeaderSize &&
            FAILED(hr = ReadAt(File, At, header, kRMDataChunkHeaderSize))) {
            Survey.ReadResult = hr;
            return false;
        }
        if (hr == S_OK && U32BE(header) == kRMDataId) {
            EndChunk();
            DataChunkSurvey inside;
            inside.Pos = At;
            inside.FirstPacket = from;
            inside.PacketsEnd = from;
            inside.SizeField = U32BE(header + 4);
            inside.CountField = U32BE(header + 10);
            inside.NextField = U32BE(header + 14);
            inside.InsideExtent = true;
            // Still the container's chunk, not a new one: SurveyTrailingChunks uses this to find
            // where the last piece inside that chunk ends.
            inside.ParserChunk = chunk;
            Survey.DataChunks.push_back(inside);
            OpenChunk = true;
        } else {
            AddDamage(At, from);  // the cursor leaves no other bytes unaccounted for
        }
        At = from;
    }
    return true;
}

bool PacketWalk::Skipped(const RMSkippedBytes& skipped) {
    // Enter comes first, as AddDamage needs a current data chunk. If Enter itself adds a damaged
    // gap that ends at From, the two become one range.
    if (!Enter(skipped.Chunk, skipped.From)) {
        return false;
    }
    AddDamage(skipped.From, skipped.To);
    At = skipped.To;
    return true;
}

void PacketWalk::AddDamage(LONGLONG from, LONGLONG to) {
    // Bytes are counted before the merge and the limit below, so the total also covers ranges kept
    // without detail.
    Survey.DamagedBytes += static_cast<uint64_t>(to - from);
    const size_t chunk = Survey.DataChunks.size() - 1;
    // Skipped bytes right after others, with no packet between, are one range.
    if (!Survey.Damaged.empty() && Survey.Damaged.back().To == from &&
        Survey.Damaged.back().DataChunk == chunk && !Survey.Damaged.back().After) {
        // Skips of 100 to 150 and 150 to 180 become one range of 100 to 180, counted once. A
        // packet in between would have set After and so kept them apart.
        Survey.Damaged.back().To = to;
        return;
    }
    ++Survey.DamagedRanges;
    if (Survey.Damaged.size() >= kDetailsKept) {
        return;
    }
    // LastPacket is empty when no packet came before the damage; Finish takes that as the start of
    // the data.
    DamagedRange range{from, to, chunk, LastPacket, std::nullopt, {}};
    Pending pending{Survey.Damaged.size(), {}};
    std::vector<WORD> unseen;
    for (const StreamSurvey& stream : Survey.Streams) {
        // A step between packets takes at least two of them, so a stream with exactly one is
        // neither waited for nor listed as unseen.
        if (stream.Packets.Packets() > 1) {
            pending.Waiting[stream.Header->StreamNumber] = {stream.Packets.LatestMs(),
                                                            stream.Packets.UsualStepMs()};
        } else if (stream.Packets.Packets() == 0) {
            unseen.push_back(stream.Header->StreamNumber);
        }
    }
    Unseen.push_back(std::move(unseen));
    Survey.Damaged.push_back(range);
    Open.push_back(std::move(pending));
}

// A stream lost packets where its next time lies farther from its last than its packets lie
// apart elsewhere, by half a step and a millisecond of rounding.
void PacketWalk::NoteAfterDamage(const RMMediaPacket& packet, const RMDataPlace& place) {
    for (Pending& pending : Open) {
        DamagedRange& range = Survey.Damaged[pending.Range];
        // The first packet of whatever stream closes the range, while the streams in Waiting may
        // take many more packets to turn up.
        if (!range.After) {
            range.After = PacketMark{packet.StreamNumber, packet.TimestampMs, place.Pos};
        }
        const auto waiting = pending.Waiting.find(packet.StreamNumber);
        if (waiting == pending.Waiting.end()) {
            continue;
        }
        const auto [lastMs, stepMs] = waiting->second;
        // With a last time of 1000 and a step of 40 the limit is 1000 + 40 + 20 + 1 = 1061, so a
        // next packet at 1062 means loss and one at 1061 does not. The sum is 64-bit because times
        // near the top of a DWORD would wrap.
        const uint64_t limit = uint64_t{lastMs} + stepMs + stepMs / 2 + 1;
        if (packet.TimestampMs > limit) {
            range.LostStreams.push_back(packet.StreamNumber);
        }
        // A stream is judged by its first packet after the damage alone; later ones say nothing
        // about this gap.
        pending.Waiting.erase(waiting);
    }
    // Done after the loop, so a range with no stream to wait for still stays long enough to get
    // its After.
    std::erase_if(Open, [](const Pending& pending) { return pending.Waiting.empty(); });
}

void PacketWalk::CloseDamage(DamagedRange& range) {
    // Streams were added in the order their packets turned up, so they are put in order of number
    // here.
    std::sort(range.LostStreams.begin(), range.LostStreams.end());
}

bool PacketWalk::Packet(const RMMediaPacket& packet, const RMDataPlace& place) {
    if (!Enter(place.Chunk, place.Pos)) {
        return false;
    }
    // The next piece is expected right behind this packet; if it begins later, Enter sees the gap.
    At = place.Pos + packet.PacketLength;
    ++Survey.DataChunks.back().Packets;
    // Must come before LastPacket moves on and after Enter, which may have just opened a range
    // that this packet closes.
    NoteAfterDamage(packet, place);
    LastPacket = PacketMark{packet.StreamNumber, packet.TimestampMs, place.Pos};
    DeclaredStream* declared = DeclaredAs(packet.StreamNumber);
    if (!declared) {
        // Such a packet counts in its data chunk and can mark the edge of a damaged range, but it
        // stays out of the tallies and so out of the header figures.
        ++Survey.UndeclaredPackets[packet.StreamNumber];
        return true;
    }
    // PacketLength includes the packet header; a length no greater than the header gives 0 instead
    // of wrapping below it.
    const DWORD payload = packet.PacketLength > kRMPacketHeaderSize
                              ? packet.PacketLength - static_cast<DWORD>(kRMPacketHeaderSize)
                              : 0;
    const bool key = packet.IsKeyFrame();
    // Packets of one frame share its time: key packets at 0, 0 and 40 make two key frames.
    const bool keyFrame = key && declared->LastKeyFrameMs != packet.TimestampMs;
    if (key) {
        declared->LastKeyFrameMs = packet.TimestampMs;
    }
    for (size_t s : declared->Headers) {
        Survey.Streams[s].Packets.Add(packet.TimestampMs, payload, key);
        Survey.Streams[s].KeyFrames += keyFrame ? 1 : 0;
    }
    // Outside the loop, so a packet whose number two headers share is added once to the file's
    // total.
    Survey.AllPackets.Add(packet.TimestampMs, payload, key);
    return true;
}

bool PacketWalk::Finish() {
    // The last chunk has no following piece to close it, so its PacketsEnd is set here.
    EndChunk();
    for (size_t c = ParserChunk ? *ParserChunk + 1 : 0; c < File.DataChunks.size(); ++c) {
        StartChunk(c);
        EndChunk();
    }
    // Streams still waiting had no packet after the damage: theirs end there.
    for (Pending& pending : Open) {
        for (const auto& waiting : pending.Waiting) {
            Survey.Damaged[pending.Range].LostStreams.push_back(waiting.first);
        }
    }
    Open.clear();
    // At the start of the data, a stream whose first packet comes later than half its step
    // after the time 0 lost its first ones there.
    for (size_t r = 0; r < Survey.Damaged.size(); ++r) {
        for (WORD number : Survey.Damaged[r].Before ? std::vector<WORD>{} : Unseen[r]) {
            // Never null here: the numbers in Unseen were taken from Survey.Streams.
            const StreamSurvey* stream = Survey.StreamNumbered(number);
            const StreamTally& tally = stream->Packets;
            // With a step of 40 the bound is 21, so a first packet at 100 counts as a loss and one
            // at 20 as a normal start. A single packet gives no step to judge by.
            if (tally.Packets() > 1 && tally.FirstMs() > tally.UsualStepMs() / 2 + 1) {
                Survey.Damaged[r].LostStreams.push_back(number);
            }
        }
        CloseDamage(Survey.Damaged[r]);
    }
    return true;
}

// --- The chunks outside the data ---------------------------------------------------------------

class ChunkWalk {
public:
    ChunkWalk(CRMFile& file, FileSurvey& survey, bool readIndex)
        : File(file), Survey(survey), ReadIndex(readIndex) {}

    // The chunks from `from` up to `to` (a data chunk's header, or the end of the file).
    bool Region(LONGLONG from, LONGLONG to);

private:
    bool ChunkAt(LONGLONG pos, LONGLONG to, LONGLONG& next);
    bool Stray(LONGLONG pos, LONGLONG to, LONGLONG& next);
    bool IndexChunk(const ChunkSpan& chunk);
    // Returns false so that callers can record the error and leave in one statement.
    bool Fail(HRESULT hr) {
        Survey.ReadResult = hr;
        return false;
    }

    CRMFile& File;
    FileSurvey& Survey;
    const bool ReadIndex;
};

bool ChunkWalk::Region(LONGLONG from, LONGLONG to) {
    for (LONGLONG pos = from; pos < to;) {
        LONGLONG next = to;
        // Each turn moves forward: a chunk is at least its header long, and Stray takes at least
        // one byte. An empty region returns true at once.
        if (!ChunkAt(pos, to, next) || (next == pos && !Stray(pos, to, next))) {
            return false;
        }
        pos = next;
    }
    return true;
}

// The chunk at `pos`: `next` after it, or left at `pos` where none begins.
bool ChunkWalk::ChunkAt(LONGLONG pos, LONGLONG to, LONGLONG& next) {
    next = pos;
    // Too few bytes for a chunk header are no error; Region hands them to Stray.
    if (to - pos < kRMChunkHeaderSize) {
        return true;
    }
    BYTE header[kRMChunkHeaderSize] = {};
    const HRESULT hr = ReadAt(File, pos, header, kRMChunkHeaderSize);
    // A short read leaves `next` at `pos`, so the bytes count as stray; a failed one ends the
    // survey.
    if (hr != S_OK) {
        return SUCCEEDED(hr) || Fail(hr);
    }
    ChunkSpan chunk{U32BE(header), U16BE(header + 8), pos, U32BE(header + 4), 0, false};
    // A known Id is accepted even if its size runs past the end of the file. A merely printable
    // one must also fit, since ordinary text would pass as an Id.
    if (chunk.SizeField < kRMChunkHeaderSize ||
        (!IsKnownRMChunkId(chunk.Id) && !IsPrintableRMChunkId(chunk.Id)) ||
        (!IsKnownRMChunkId(chunk.Id) && chunk.SizeField > Survey.FileSize - pos)) {
        return true;
    }
    // A size field of 300 with 200 bytes left before `to` gives Length 200 and RunsOn, so the scan
    // never enters the data chunk that follows.
    chunk.Length = std::min<LONGLONG>(chunk.SizeField, to - pos);
    chunk.RunsOn = chunk.Length < chunk.SizeField;
    Survey.Chunks.push_back(chunk);
    next = chunk.End();
    return chunk.Id != kRMIndexId || IndexChunk(chunk);
}

// Bytes that are no chunk, up to the next place where a chunk the parser reads begins.
bool ChunkWalk::Stray(LONGLONG pos, LONGLONG to, LONGLONG& next) {
    // Assumes zeros up to `to` until the scan finds otherwise; Length is corrected at the end.
    StrayBytes stray{pos, to - pos, true, false};
    std::array<BYTE, kScanBlock> block{};
    next = to;
    for (LONGLONG start = pos; start < to;) {
        const LONGLONG size = std::min<LONGLONG>(kScanBlock, to - start);
        const HRESULT hr = ReadAt(File, start, block.data(), size);
        if (FAILED(hr)) {
            return Fail(hr);
        }
        // The packet header test applies to the start of the stray bytes, so to the first block
        // alone.
        if (start == pos && size >= kRMPacketHeaderSize) {
            const WORD version = U16BE(block.data());
            const WORD length = U16BE(block.data() + 2);
            // With 300 bytes left in the file, a plausible packet header of length 1000 marks a
            // packet cut by the end. Where a data chunk follows the region, the flag stays false.
            stray.CutPacket = IsRMPacketVersion(version) && length >= kRMPacketHeaderSize &&
                              length > Survey.FileSize - pos && to == Survey.FileSize;
        }
        // Starts at 1 in the first block because ChunkAt has already refused `pos` itself. The
        // bound of 8 keeps both the Id and the size inside the block.
        for (LONGLONG i = start == pos ? 1 : 0; i + 8 <= size && next == to; ++i) {
            const DWORD id = U32BE(block.data() + i);
            const DWORD chunkSize = U32BE(block.data() + i + 4);
            if (IsKnownRMChunkId(id) && chunkSize >= kRMChunkHeaderSize &&
                chunkSize <= Survey.FileSize - (start + i)) {
                next = start + i;
            }
        }
        stray.Zeros = stray.Zeros && std::all_of(block.begin(), block.begin() + size,
                                                 [](BYTE b) { return b == 0; });
        // The last block has to leave here: with 7 bytes or fewer, the step below would not move
        // forward and the loop would not end.
        if (next != to || start + size >= to) {
            break;
        }
        // Blocks overlap by 7 bytes, so an Id and size (8 bytes) that straddle two blocks are seen
        // whole in the second.
        start += size - 7;
    }
    stray.Length = next - pos;
    Survey.Stray.push_back(stray);
    return true;
}

bool ChunkWalk::IndexChunk(const ChunkSpan& chunk) {
    IndexChunkSurvey index;
    index.Pos = chunk.Pos;
    index.SizeField = chunk.SizeField;
    BYTE fields[kRMIndexHeaderSize - kRMChunkHeaderSize] = {};
    const HRESULT hr = ReadAt(File, chunk.Pos + kRMChunkHeaderSize, fields, sizeof fields);
    if (FAILED(hr)) {
        return Fail(hr);
    }
    // The header itself is incomplete, so its fields stay 0 and the chunk is recorded as cut with
    // no entries.
    if (hr != S_OK || chunk.Length < kRMIndexHeaderSize) {
        index.Cut = true;
        Survey.IndexChunks.push_back(index);
        return true;
    }
    index.CountField = U32BE(fields);
    index.Stream = U16BE(fields + 4);
    index.NextField = U32BE(fields + 6);
    // Entries of another version are their two version bytes alone.
    LONGLONG pos = chunk.Pos + kRMIndexHeaderSize;
    // The multiple of 4 GiB added to the offsets of this chunk; each index chunk starts again from
    // 0.
    LONGLONG high = 0;
    // Below every offset, so the first entry never counts as going backwards.
    LONGLONG previous = -1;
    if (!ReadIndex) {
        // Without reading the entries, their number comes from the room alone, as if each were of
        // version 0. Room for 480 against a count of 500 gives 480 entries and Cut.
        const LONGLONG room = (chunk.Length - kRMIndexHeaderSize) / kRMIndexEntrySize;
        index.Entries = std::min<uint64_t>(index.CountField, static_cast<uint64_t>(room));
        index.Cut = index.Entries < index.CountField;
        Survey.IndexChunks.push_back(index);
        return true;
    }
    for (DWORD i = 0; i < index.CountField; ++i) {
        BYTE entry[kRMIndexEntrySize] = {};
        const LONGLONG size = std::min<LONGLONG>(kRMIndexEntrySize, chunk.End() - pos);
        // The chunk's end bounds the loop, so a count field far too large costs no more turns than
        // there are bytes.
        if (size < 2) {
            break;
        }
        if (const HRESULT read = ReadAt(File, pos, entry, size); FAILED(read)) {
            return Fail(read);
        }
        if (U16BE(entry) != 0) {
            ++index.OtherVersions;
            pos += 2;
            continue;
        }
        // Tested after the version, because the last bytes of a chunk may still hold two-byte
        // entries of another version.
        if (size < kRMIndexEntrySize) {
            break;
        }
        LONGLONG offset = U32BE(entry + 6) + high;
        // Positions past 4 GiB stored in 32 bits go backwards, or lie outside the data: as the
        // parser takes them, in the next 4 GiB where the data reaches there.
        while (offset <= Survey.FileSize - kFieldWrap &&
               (offset < previous || !DataChunkHolding(File.DataChunks, offset)) &&
               DataChunkHolding(File.DataChunks, offset + kFieldWrap)) {
            // Kept for the entries that follow: after an offset of 4294963200 a stored 256 becomes
            // 4294967552, if a data chunk holds that place, and a stored 512 next starts out as
            // 4294967808.
            high += kFieldWrap;
            offset += kFieldWrap;
        }
        previous = offset;
        // IndexChunks.size() is the place this chunk will take, as it is pushed after the loop;
        // pushing it earlier would make the index wrong.
        Survey.IndexEntries.push_back({index.Stream, U32BE(entry + 2), offset, U32BE(entry + 10),
                                       Survey.IndexChunks.size(), static_cast<size_t>(i)});
        ++index.Entries;
        pos += kRMIndexEntrySize;
    }
    index.Cut = index.Entries + index.OtherVersions < index.CountField;
    Survey.IndexChunks.push_back(index);
    return true;
}

// --- The index against the packets --------------------------------------------------------------

class IndexMerge {
public:
    explicit IndexMerge(FileSurvey& survey);
    void Packet(const RMMediaPacket& packet, LONGLONG pos, DWORD number);
    void Finish();

private:
    StreamIndexSurvey* IndexOf(WORD stream);
    void Fault(IndexFault kind, const IndexEntryRecord& entry, const std::optional<PacketMark>& at,
               DWORD number);

    FileSurvey& Survey;
    // Points into Survey.IndexEntries, which must not grow or be reordered while the merge lives.
    std::vector<const IndexEntryRecord*> ByOffset;
    // The first entry not yet judged. It moves forward only, so packets must arrive in order of
    // position.
    size_t Next = 0;
    std::map<WORD, DWORD> LastKeyFrameMs;
};

IndexMerge::IndexMerge(FileSurvey& survey) : Survey(survey) {
    // Index chunks without entries get their place here too, and the list follows the chunks'
    // order.
    for (const IndexChunkSurvey& chunk : Survey.IndexChunks) {
        IndexOf(chunk.Stream);
    }
    for (const IndexEntryRecord& entry : Survey.IndexEntries) {
        ByOffset.push_back(&entry);
        IndexOf(entry.Stream)->Entries++;
    }
    // The merge needs ascending offsets; the stable sort leaves entries with one offset in file
    // order, and so their faults as well.
    std::stable_sort(ByOffset.begin(), ByOffset.end(),
                     [](const auto* a, const auto* b) { return a->Offset < b->Offset; });
}

// The pointer holds until another stream is added. The constructor adds every stream that has
// entries, so calls from Fault find one and add nothing.
StreamIndexSurvey* IndexMerge::IndexOf(WORD stream) {
    for (StreamIndexSurvey& index : Survey.Indexes) {
        if (index.Stream == stream) {
            return &index;
        }
    }
    Survey.Indexes.push_back({});
    Survey.Indexes.back().Stream = stream;
    return &Survey.Indexes.back();
}

void IndexMerge::Fault(IndexFault kind, const IndexEntryRecord& entry,
                       const std::optional<PacketMark>& at, DWORD number) {
    StreamIndexSurvey* index = IndexOf(entry.Stream);
    // Each fault is counted, while the examples stop at kDetailsKept for each stream. They come in
    // order of offset, not of chunk.
    ++index->Faults[kind];
    if (index->Examples.size() < kDetailsKept) {
        index->Examples.push_back({kind, entry, at, number});
    }
}

void IndexMerge::Packet(const RMMediaPacket& packet, LONGLONG pos, DWORD number) {
    bool indexed = false;
    // With packets at 1000 and 1500 and entries at 1000, 1200 and 1500, the second packet first
    // finds 1200 without a packet, then matches 1500. Several entries may point at one packet, and
    // each is judged.
    for (; Next < ByOffset.size() && ByOffset[Next]->Offset <= pos; ++Next) {
        const IndexEntryRecord& entry = *ByOffset[Next];
        if (entry.Offset < pos) {
            Fault(IndexFault::NoPacket, entry, std::nullopt, 0);
            continue;
        }
        const PacketMark at{packet.StreamNumber, packet.TimestampMs, pos};
        if (packet.StreamNumber != entry.Stream || !packet.IsKeyFrame()) {
            Fault(IndexFault::NotKeyFrame, entry, at, number);
            continue;
        }
        // Set before the time and number are compared: an entry wrong in those still points at the
        // key frame, and one entry can give both faults.
        indexed = true;
        if (packet.TimestampMs != entry.TimeMs) {
            Fault(IndexFault::OtherTime, entry, at, number);
        }
        if (number != entry.Number) {
            Fault(IndexFault::OtherNumber, entry, at, number);
        }
    }
    if (!packet.IsKeyFrame()) {
        return;
    }
    const auto last = LastKeyFrameMs.find(packet.StreamNumber);
    // True for the first packet of a frame alone. An entry that points at a later packet of the
    // frame is no NotKeyFrame fault, yet the frame does not count as indexed.
    const bool keyFrame = last == LastKeyFrameMs.end() || last->second != packet.TimestampMs;
    LastKeyFrameMs[packet.StreamNumber] = packet.TimestampMs;
    for (StreamIndexSurvey& index : Survey.Indexes) {
        if (keyFrame && index.Stream == packet.StreamNumber) {
            ++index.KeyFrames;
            index.KeyFramesIndexed += indexed ? 1 : 0;
        }
    }
}

void IndexMerge::Finish() {
    // Entries still left point beyond the last packet's header.
    for (; Next < ByOffset.size(); ++Next) {
        Fault(IndexFault::NoPacket, *ByOffset[Next], std::nullopt, 0);
    }
}

}  // namespace

// Where two headers give one number this returns the first; both hold the same tallies.
const StreamSurvey* FileSurvey::StreamNumbered(WORD number) const {
    for (const StreamSurvey& stream : Streams) {
        if (stream.Header->StreamNumber == number) {
            return &stream;
        }
    }
    return nullptr;
}

const ChunkSpan* FileSurvey::FirstChunk(DWORD id) const {
    for (const ChunkSpan& chunk : Chunks) {
        if (chunk.Id == id) {
            return &chunk;
        }
    }
    return nullptr;
}

// Adds to the lists and tallies in `survey`, so it expects a fresh one; a second call would count
// the packets twice.
bool SurveyPackets(CRMFile& file, FileSurvey& survey, const PacketVisit& visit,
                   const SurveyProgress& progress) {
    survey.FileSize = file.TotalLength();
    PacketWalk walk(file, survey);
    const RMPacketLayout layout = PacketLayoutOf(file);
    RMPacketCursor cursor(file, layout);
    std::vector<RMSkippedBytes> skipped;
    // The callback returns nothing and could not stop the walk, so the skips are collected and
    // handed over after Next returns.
    cursor.OnSkipped([&skipped](const RMSkippedBytes& bytes) { skipped.push_back(bytes); });
    RMMediaPacket packet;
    for (size_t n = 0;; ++n) {
        const RMPacketCursor::Step step = cursor.Next(packet, RMPacketRead::HeaderOnly);
        // Handled before the step is looked at, so bytes skipped on the way to the end of the data
        // are recorded too, and ahead of the packet that follows them.
        for (const RMSkippedBytes& bytes : skipped) {
            if (!walk.Skipped(bytes)) {
                return false;
            }
        }
        skipped.clear();
        if (step == RMPacketCursor::Step::Failed) {
            survey.ReadResult = cursor.Error();
            return false;
        }
        if (step != RMPacketCursor::Step::Packet) {
            break;
        }
        if (!walk.Packet(packet, cursor.PacketPlace())) {
            return false;
        }
        // The survey already holds this packet. A stop here leaves ReadResult untouched, which
        // tells it from a failed read, but Finish has not run, so the last chunk's end and the
        // open damaged ranges are incomplete.
        if (visit && !visit(packet, cursor.PacketPlace())) {
            return false;
        }
        if (progress && n % kProgressEvery == 0) {
            progress(cursor.PacketPlace().Pos);
        }
    }
    return walk.Finish();
}

LONGLONG HeaderEnd(const CRMFile& file) {
    // Without a data chunk the whole file counts as header chunks.
    return file.DataChunks.empty()
               ? file.TotalLength()
               : file.DataChunks.front().FirstPacketPos - kRMDataChunkHeaderSize;
}

bool SurveyHeaderChunks(CRMFile& file, FileSurvey& survey, bool readIndex) {
    survey.FileSize = file.TotalLength();
    return ChunkWalk(file, survey, readIndex).Region(0, HeaderEnd(file));
}

bool SurveyTrailingChunks(CRMFile& file, FileSurvey& survey, bool readIndex) {
    survey.FileSize = file.TotalLength();
    ChunkWalk walk(file, survey, readIndex);
    // After each of the container's data chunks: from where the last piece of data it holds
    // ends to the next one's header.
    for (size_t c = 0; c < file.DataChunks.size(); ++c) {
        // Stands when the survey has no piece for this chunk; the stretch then begins right after
        // its header.
        LONGLONG end = file.DataChunks[c].FirstPacketPos;
        for (const DataChunkSurvey& chunk : survey.DataChunks) {
            if (chunk.ParserChunk == c) {
                // Data chunks met inside this one share its index, so the furthest end among them
                // is where its data stops.
                end = std::max(end, chunk.PacketsEnd);
            }
        }
        const LONGLONG to = c + 1 < file.DataChunks.size()
                                ? file.DataChunks[c + 1].FirstPacketPos - kRMDataChunkHeaderSize
                                : survey.FileSize;
        // If the packets end past `to`, the region is empty rather than running backwards.
        if (!walk.Region(std::min(end, to), to)) {
            return false;
        }
    }
    return true;
}

bool SurveyChunks(CRMFile& file, FileSurvey& survey, bool readIndex) {
    // The header part goes first to keep Chunks in file order, and a failure there skips the rest.
    return SurveyHeaderChunks(file, survey, readIndex) &&
           SurveyTrailingChunks(file, survey, readIndex);
}

bool CheckIndexEntries(CRMFile& file, FileSurvey& survey, const SurveyProgress& progress) {
    IndexMerge merge(survey);
    const RMPacketLayout layout = PacketLayoutOf(file);
    RMPacketCursor cursor(file, layout);
    RMMediaPacket packet;
    // Counts packets of all streams from 0 and across data chunks, the number an entry's Number is
    // compared with.
    DWORD number = 0;
    for (;; ++number) {
        const RMPacketCursor::Step step = cursor.Next(packet, RMPacketRead::HeaderOnly);
        if (step == RMPacketCursor::Step::Failed) {
            survey.ReadResult = cursor.Error();
            return false;
        }
        if (step != RMPacketCursor::Step::Packet) {
            break;
        }
        merge.Packet(packet, cursor.PacketPlace().Pos, number);
        if (progress && number % kProgressEvery == 0) {
            progress(cursor.PacketPlace().Pos);
        }
    }
    merge.Finish();
    return true;
}

HeaderFigures StreamFigures(const StreamTally& tally) {
    return {tally.MaxBitRate(),     tally.AverageBitRate(),   tally.LargestPayload(),
            tally.AveragePayload(), Clamp32(tally.Packets()), tally.EndMs()};
}

HeaderFigures FileFigures(const FileSurvey& survey) {
    const StreamTally& all = survey.AllPackets;
    DWORD endMs = 0;
    for (const StreamSurvey& stream : survey.Streams) {
        endMs = std::max(endMs, stream.Packets.EndMs());
    }
    // Bytes times 8000 over milliseconds gives bits per second: 1000000 bytes in 4000 ms are
    // 2000000. A duration of 0 gives 0 instead of a division by zero.
    const DWORD avgBitRate = endMs ? Clamp32(all.PayloadBytes() * 8000 / endMs) : 0;
    // Keeps the maximum from falling below the average written beside it.
    return {std::max(all.MaxBitRate(), avgBitRate),
            avgBitRate,
            all.LargestPayload(),
            all.AveragePayload(),
            Clamp32(all.Packets()),
            endMs};
}

bool SurveyWholeFile(CRMFile& file, FileSurvey& survey,
                     const std::function<void(int walk, LONGLONG position)>& progress) {
    const auto walk = [&progress](int n) {
        // Without a callback this yields an empty SurveyProgress, which the walks test for before
        // calling. The wrapper refers to `progress`, so it must not outlive this call.
        return progress ? SurveyProgress([&progress, n](LONGLONG at) { progress(n, at); })
                        : SurveyProgress();
    };
    if (!SurveyPackets(file, survey, {}, walk(1)) || !SurveyChunks(file, survey, true)) {
        return false;
    }
    // With no entries the second walk is saved, and Indexes then stays empty even if the file has
    // index chunks.
    return survey.IndexEntries.empty() || CheckIndexEntries(file, survey, walk(2));
}

std::string ChunkIdText(DWORD id) {
    std::string text;
    // High byte first, as the Id lies in the file: 0x44415441 gives "DATA".
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((id >> shift) & 0xFF);
        // Bytes from 0x80 up become '?' whether char is signed or not: they are negative in one
        // case and above 0x7F in the other.
        text += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return text;
}

}  // namespace rmsplit

/*
 * Checks a RealMedia file and, unless it is healthy and indexed, writes a repaired copy of it.
 * RepairFile opens the input and runs the check, then hands over to Copy::Run, which works front
 * to back: header chunks, a placeholder for the data chunk's header, the packets, the index and
 * the trailing chunks. The packet walk calls CopyPacket, which gathers neighbouring packets into
 * runs and feeds the index as it goes. Sizes, counts and offsets are known only after that, so
 * FinishData goes back and writes them in place. The output gets its final name in the last step,
 * so an earlier failure leaves no copy.
 */
#include "tools/rmsplit/repair/RepairCopy.h"

#include "realmedia/codec/ByteOrder.h"
#include "tools/rmsplit/repair/FileJudgement.h"
#include "tools/rmsplit/repair/IndexBuilder.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace rmsplit {

using rmbytes::PutU32BE;

namespace {

// Runs of packets copied at a time: the pages they lie in are still cached from the walk.
constexpr LONGLONG kCopyRun = 8 << 20;
// How far ahead of the walk the input is read: the packet headers the walk reads one by one then
// come from memory, and the disk reads the file in order.
constexpr LONGLONG kReadAhead = 32 << 20;

std::string Describe(const char* what, LONGLONG length, LONGLONG pos) {
    char text[160];
    std::snprintf(text, sizeof text, "%s (%lld bytes at %lld)", what,
                  static_cast<long long>(length), static_cast<long long>(pos));
    return text;
}

// A PROP or MDPR chunk of the copy, whose figures are written at the end.
struct HeaderPlace {
    DWORD Id = 0;
    LONGLONG Pos = 0;  // in the copy
    WORD Stream = 0;   // MDPR
};

// Makes one copy and is used once: the survey, the run and the index build up over a single Run.
// Index is initialised from File through IndexStreams, so File must stay declared before it.
class Copy {
public:
    Copy(CRMFile& file, RepairInput& input, const RepairSettings& settings, RepairSummary& summary)
        : File(file), Input(input), Settings(settings), Summary(summary), Index(IndexStreams()) {}

    bool Run(const std::string& out);
    const std::string& Error() const { return Message; }

private:
    std::vector<IndexBuilder::Stream> IndexStreams() const;
    bool Fail(const std::string& message) {
        Message = message;
        return false;
    }
    bool FailRead();
    bool FitsBeforeWriting();
    bool WriteChunks(size_t from, size_t to);
    bool WriteChunk(const ChunkSpan& chunk);
    bool CopyPacket(const RMMediaPacket& packet, const RMDataPlace& place);
    bool FlushRun();
    bool WriteFigures(const HeaderPlace& place);
    bool FinishData();

    CRMFile& File;
    RepairInput& Input;
    const RepairSettings& Settings;
    RepairSummary& Summary;
    FileSurvey Survey;
    RepairOutput Out;
    IndexBuilder Index;
    std::vector<HeaderPlace> Headers;
    // Where the data chunk's header starts in the copy.
    LONGLONG DataAt = 0;
    // Packet bytes accepted so far, including those of a run not yet written; Out.Position() lags
    // behind by that run.
    LONGLONG DataBytes = 0;
    LONGLONG RunFrom = 0;  // the input's bytes copied next, not yet written
    LONGLONG RunTo = 0;
    // The input position up to which reading ahead has been asked for.
    LONGLONG ReadAheadTo = 0;
    std::string Message;
};

// When two headers declare the same stream number the first one decides the rule. Handing both on
// would give every indexed packet two entries, as IndexBuilder::Add serves each slot with a
// matching number.
std::vector<IndexBuilder::Stream> Copy::IndexStreams() const {
    std::vector<IndexBuilder::Stream> streams;
    for (const auto& header : File.Streams) {
        const bool seen = std::any_of(streams.begin(), streams.end(), [&](const auto& stream) {
            return stream.Number == header->StreamNumber;
        });
        if (!seen) {
            streams.push_back({header->StreamNumber, IndexRuleFor(*header)});
        }
    }
    return streams;
}

bool Copy::FailRead() {
    char text[64];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(Survey.ReadResult));
    return Fail(Settings.InputName + ": cannot be read (" + text + ")");
}

// What the copy can hold at most: the chunks before the data, a data chunk with every byte of
// the input's data, and whatever follows it.
bool Copy::FitsBeforeWriting() {
    LONGLONG most = kRMDataChunkHeaderSize;
    for (const ChunkSpan& chunk : Survey.Chunks) {
        most += chunk.Length;
    }
    LONGLONG dataEnd = HeaderEnd(File);
    for (size_t c = 0; c < File.DataChunks.size(); ++c) {
        const LONGLONG end = std::min(DataChunkEnd(File.DataChunks, c), File.TotalLength());
        // A data chunk whose first packet would lie past the end of the file counts as 0, not as a
        // negative length.
        most += std::max<LONGLONG>(0, end - File.DataChunks[c].FirstPacketPos);
        dataEnd = std::max(dataEnd, end);
    }
    most += File.TotalLength() - dataEnd;
    if (most <= kLargestCopy) {
        return true;
    }
    char text[200];
    std::snprintf(text, sizeof text,
                  ": refused: a copy would pass 4 GiB, where the format's 32-bit sizes and "
                  "offsets end (its data chunks hold %lld bytes)",
                  static_cast<long long>(dataEnd - HeaderEnd(File)));
    return Fail(Settings.InputName + text);
}

// Copies one chunk as it stands, or leaves it out and still returns true. Old index chunks are
// dropped without a line in LeftOut, since new ones replace them.
bool Copy::WriteChunk(const ChunkSpan& chunk) {
    const bool cut = chunk.RunsOn && chunk.End() >= Survey.FileSize;
    if (chunk.Id == kRMIndexId || chunk.Id == kRMDataId || cut) {
        if (chunk.Id != kRMIndexId) {
            Summary.LeftOut.push_back(
                Describe(cut ? "a chunk the end of the file cuts" : "a data chunk no walk reads",
                         chunk.Length, chunk.Pos));
        }
        return true;
    }
    HeaderPlace place{chunk.Id, Out.Position(), 0};
    if (!Out.Copy(Input, chunk.Pos, chunk.Length)) {
        return Fail(Out.Error());
    }
    // The size field, 4 bytes into the chunk, still holds the input's figure; the length really
    // copied replaces it, so that a reader stepping by sizes lands on the next chunk.
    if (chunk.RunsOn) {
        BYTE size[4];
        PutU32BE(size, static_cast<DWORD>(chunk.Length));
        if (!Out.WriteAt(place.Pos + 4, size, sizeof size)) {
            return Fail(Out.Error());
        }
    }
    // Only chunks long enough for the fields WriteFigures overwrites are remembered. Its last byte
    // is 45 in a PROP and 39 in an MDPR, so in a shorter chunk the figures would run into whatever
    // follows.
    const bool figures =
        chunk.Version == 0 && ((chunk.Id == kRMPropertiesId && chunk.Length >= 50) ||
                               (chunk.Id == kRMMediaPropertiesId && chunk.Length >= 40));
    if (figures) {
        BYTE stream[2] = {};
        if (chunk.Id == kRMMediaPropertiesId && Input.Read(chunk.Pos + 10, stream, 2) != S_OK) {
            return Fail(Input.Name() + ": cannot be read");
        }
        place.Stream = rmbytes::U16BE(stream);
        Headers.push_back(place);
    }
    return true;
}

bool Copy::WriteChunks(size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
        if (!WriteChunk(Survey.Chunks[i])) {
            return false;
        }
    }
    return true;
}

// Writes the pending run, if there is one, and leaves it empty. It must be called once more after
// the last packet, or the tail of the data would be missing.
bool Copy::FlushRun() {
    if (RunTo > RunFrom && !Out.Copy(Input, RunFrom, RunTo - RunFrom)) {
        return Fail(Out.Error());
    }
    RunFrom = RunTo = 0;
    return true;
}

// Called for the packets in file order. A packet of an undeclared stream is only counted: it takes
// no number and no place in the copy, and the next packet then starts a new run because its
// position differs from RunTo.
bool Copy::CopyPacket(const RMMediaPacket& packet, const RMDataPlace& place) {
    if (!Survey.StreamNumbered(packet.StreamNumber)) {
        ++Summary.UndeclaredPackets;
        return true;
    }
    const LONGLONG length = packet.PacketLength;
    // Asks for the next 32 MiB when less than 16 MiB of the last request lies ahead. A first
    // packet at 1000 requests up to 32 MiB + 1000, and the next request comes once a packet starts
    // past 16 MiB + 1000. After a long gap the request starts at the packet itself.
    if (place.Pos + kReadAhead / 2 > ReadAheadTo) {
        ReadAheadTo = std::max(ReadAheadTo, place.Pos);
        Input.Prefetch(ReadAheadTo, kReadAhead);
        ReadAheadTo += kReadAhead;
    }
    // A run ends where the packets stop being adjacent in the input or once it holds 8 MiB, so it
    // can pass that by up to one packet.
    if (place.Pos != RunTo || RunTo - RunFrom >= kCopyRun) {
        if (!FlushRun()) {
            return false;
        }
        RunFrom = place.Pos;
    }
    RunTo = place.Pos + length;
    // The packet's place in the copy is worked out, not read from Out, because the run it belongs
    // to is still unwritten. Summary.Packets before its increment is the number counted from 0, so
    // the caller must pass in a summary that starts at 0.
    const LONGLONG at = DataAt + kRMDataChunkHeaderSize + DataBytes;
    if (!Index.Add(packet.StreamNumber, packet.TimestampMs, packet.IsKeyFrame(),
                   static_cast<DWORD>(at), static_cast<DWORD>(Summary.Packets))) {
        return Fail(Index.Error());
    }
    DataBytes += length;
    ++Summary.Packets;
    if (Settings.Progress && Summary.Packets % 4096 == 0) {
        Settings.Progress(place.Pos);
    }
    return true;
}

bool Copy::WriteFigures(const HeaderPlace& place) {
    if (place.Id == kRMPropertiesId) {
        const HeaderFigures f = FileFigures(Survey);
        // The index is written straight after the data, so its offset is the data chunk's end; 0
        // stands for no index.
        const DWORD indexAt =
            Index.Bytes() ? static_cast<DWORD>(DataAt + kRMDataChunkHeaderSize + DataBytes) : 0;
        BYTE fields[36];
        const DWORD values[] = {f.MaxBitRate,
                                f.AvgBitRate,
                                f.MaxPacketSize,
                                f.AvgPacketSize,
                                static_cast<DWORD>(Summary.Packets),
                                f.DurationMs,
                                0,
                                indexAt,
                                static_cast<DWORD>(DataAt)};
        // Field i belongs at byte 10 + 4 * i of the chunk, so the index offset, i = 7, goes to 38.
        // The 0 in the seventh place only keeps the later fields aligned and is not written.
        for (size_t i = 0; i < 9; ++i) {
            PutU32BE(fields + 4 * i, values[i]);
        }
        // The preroll (the seventh field) stays as it is.
        return Out.WriteAt(place.Pos + 10, fields, 24) &&
               Out.WriteAt(place.Pos + 38, fields + 28, 8);
    }
    const StreamSurvey* stream = Survey.StreamNumbered(place.Stream);
    if (!stream || stream->Packets.Packets() == 0) {
        return true;  // nothing to tell from: as it stands
    }
    const HeaderFigures f = StreamFigures(stream->Packets);
    BYTE fields[16];
    PutU32BE(fields, f.MaxBitRate);
    PutU32BE(fields + 4, f.AvgBitRate);
    PutU32BE(fields + 8, f.MaxPacketSize);
    PutU32BE(fields + 12, f.AvgPacketSize);
    BYTE duration[4];
    PutU32BE(duration, f.DurationMs);
    // The start time and preroll between them stay as they are.
    return Out.WriteAt(place.Pos + 12, fields, sizeof fields) &&
           Out.WriteAt(place.Pos + 36, duration, sizeof duration);
}

// Fills in the placeholder and the remembered headers. It needs the final packet count, data size
// and index size, so it runs after everything else has been written. The bytes not set here, the
// version and the next data offset, are 0.
bool Copy::FinishData() {
    BYTE header[kRMDataChunkHeaderSize] = {'D', 'A', 'T', 'A'};
    PutU32BE(header + 4, static_cast<DWORD>(kRMDataChunkHeaderSize + DataBytes));
    PutU32BE(header + 10, static_cast<DWORD>(Summary.Packets));
    if (!Out.WriteAt(DataAt, header, sizeof header)) {
        return Fail(Out.Error());
    }
    for (const HeaderPlace& place : Headers) {
        if (!WriteFigures(place)) {
            return Fail(Out.Error());
        }
    }
    return true;
}

bool Copy::Run(const std::string& out) {
    if (!SurveyHeaderChunks(File, Survey)) {
        return FailRead();
    }
    // The trailing survey adds to the same list, so this count marks where the chunks after the
    // data begin.
    const size_t headerChunks = Survey.Chunks.size();
    if (!FitsBeforeWriting() || !Out.Create(out)) {
        return Message.empty() ? Fail(Out.Error()) : false;
    }
    if (!WriteChunks(0, headerChunks)) {
        return false;
    }
    DataAt = Out.Position();
    const BYTE placeholder[kRMDataChunkHeaderSize] = {};
    if (!Out.Write(placeholder, sizeof placeholder)) {
        return Fail(Out.Error());
    }
    const auto visit = [this](const RMMediaPacket& packet, const RMDataPlace& place) {
        return CopyPacket(packet, place);
    };
    if (!SurveyPackets(File, Survey, visit)) {
        // The walk stops with false both when CopyPacket fails and when the input cannot be read.
        // CopyPacket leaves a message, so an empty one means a read failure.
        return Message.empty() ? FailRead() : false;
    }
    if (!FlushRun() || !SurveyTrailingChunks(File, Survey)) {
        return Message.empty() ? FailRead() : false;
    }
    LONGLONG trailing = 0;
    for (size_t i = headerChunks; i < Survey.Chunks.size(); ++i) {
        trailing += Survey.Chunks[i].Id == kRMIndexId ? 0 : Survey.Chunks[i].Length;
    }
    // With the last run flushed, the position is exact and the index size is final. The check has
    // to precede Index.Write, which narrows sizes and offsets to 32 bits.
    if (Out.Position() + Index.Bytes() + trailing > kLargestCopy) {
        return Fail(Settings.InputName +
                    ": refused: with its index the copy would pass 4 GiB, where the format's "
                    "32-bit sizes and offsets end");
    }
    if (!Index.Write(Out)) {
        return Fail(Index.Error());
    }
    if (!WriteChunks(headerChunks, Survey.Chunks.size()) || !FinishData()) {
        return false;
    }
    for (const StrayBytes& stray : Survey.Stray) {
        Summary.LeftOut.push_back(Describe("bytes that are no chunk", stray.Length, stray.Pos));
    }
    Summary.DamagedRanges = Survey.DamagedRanges;
    Summary.DamagedBytes = Survey.DamagedBytes;
    Summary.IndexEntries = Index.Counts();
    Summary.Size = Out.Position();
    // Without Force this fails if a file already stands at the output path, and the temporary file
    // is then removed when Out is destroyed.
    if (!Out.Commit(Settings.Force)) {
        return Fail(Out.Error());
    }
    return true;
}

// A file with an index is left alone when the check finds nothing wrong with it.
bool HealthyAndIndexed(CRMFile& file, const std::string& name, RepairSummary& summary,
                       std::string& error) {
    // With neither an index offset nor entries a copy is needed anyway, so the survey of the whole
    // file is spared.
    if (file.Props.IndexOffset == 0 && file.IndexEntries.empty()) {
        return false;
    }
    FileSurvey survey;
    // False also means a copy is needed, so a failed read is told apart only by the error text.
    if (!SurveyWholeFile(file, survey)) {
        error = name + ": cannot be read";
        return false;
    }
    const FileJudgement judgement = JudgeFile(file, survey);
    summary.Verdict = judgement.Verdict;
    return judgement.Healthy && judgement.Indexed;
}

}  // namespace

RepairResult RepairFile(IAsyncReader* reader, RepairInput& input, const std::string& out,
                        const RepairSettings& settings, RepairSummary& summary,
                        std::string& error) {
    HRESULT hr = E_FAIL;
    CRMFile file(reader, hr);
    if (FAILED(hr)) {
        error = settings.InputName + (hr == E_FAIL ? ": not a RealMedia file" : ": cannot be read");
        return RepairResult::Failed;
    }
    // The check reports a read failure through error alone, which is tested next; the caller must
    // therefore pass error in empty, or the repair stops there.
    if (!settings.Force && HealthyAndIndexed(file, settings.InputName, summary, error)) {
        return RepairResult::Healthy;
    }
    if (!error.empty()) {
        return RepairResult::Failed;
    }
    Copy copy(file, input, settings, summary);
    if (!copy.Run(out)) {
        error = copy.Error();
        return RepairResult::Failed;
    }
    return RepairResult::Written;
}

}  // namespace rmsplit

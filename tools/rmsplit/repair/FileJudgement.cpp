/*
 * Compares what a file's headers and chunks state with what the survey measured, and turns the
 * differences into findings, field tables and a one-sentence verdict. JudgeFile runs a Judge once
 * over the file and its survey; the steps append to the shared Out, Phrases and WrongFields, and
 * Verdict reads these last. Whether the file is healthy follows from the findings alone, but the
 * wording of a bad verdict comes from Phrases and WrongFields. A step that adds a fault therefore
 * has to add a phrase or a wrong field too, or the verdict would not mention it.
 */
#include "tools/rmsplit/repair/FileJudgement.h"

#include "tools/rmsplit/repair/IndexBuilder.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace rmsplit {

namespace {

// ffmpeg's data chunk size counts 18 bytes more than the chunk, past the end of the file.
constexpr LONGLONG kSizeSlack = kRMDataChunkHeaderSize;

// The attribute lets the compiler check arguments against the format, which is why callers pass
// integers through U, L or a cast. The result is cut at 511 bytes.
std::string Text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Text(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}

unsigned long long U(uint64_t value) {
    return static_cast<unsigned long long>(value);
}

long long L(LONGLONG value) {
    return static_cast<long long>(value);
}

std::string Plural(uint64_t count, const char* one, const char* many) {
    return Text("%llu %s", U(count), count == 1 ? one : many);
}

// Puts " and " before the last number and commas before the others: 0, 1, 2 gives "0, 1 and 2",
// two streams give "0 and 1", an empty list gives an empty string.
std::string StreamList(const std::vector<WORD>& streams) {
    std::string text;
    for (size_t i = 0; i < streams.size(); ++i) {
        text += (i == 0                    ? ""
                 : i + 1 == streams.size() ? " and "
                                           : ", ") +
                std::to_string(streams[i]);
    }
    return text;
}

FieldVerdict Exact(uint64_t stated, uint64_t measured) {
    return stated == measured ? FieldVerdict::Right : FieldVerdict::Wrong;
}

FieldVerdict Duration(uint64_t stated, uint64_t measured) {
    return DurationsAgree(stated, measured) ? FieldVerdict::Right : FieldVerdict::Wrong;
}

// A largest size below the largest packet misleads a reader that sizes its buffers by it.
FieldVerdict Largest(uint64_t stated, uint64_t measured) {
    // Stated 1000 against a measured 1400 is Wrong; stated 4000 against 3000 only Differs, since
    // buffers of that size still hold every packet.
    return stated < measured   ? FieldVerdict::Wrong
           : stated > measured ? FieldVerdict::Differs
                               : FieldVerdict::Right;
}

// Has no Wrong result, so a field judged here can't make a file unhealthy. The smaller value is
// taken from the larger because an unsigned difference would wrap.
FieldVerdict Near(uint64_t stated, uint64_t measured, uint64_t slack) {
    const uint64_t off = stated > measured ? stated - measured : measured - stated;
    return off == 0       ? FieldVerdict::Right
           : off <= slack ? FieldVerdict::Right
                          : FieldVerdict::Differs;
}

// The fields a header shares with the packets of a stream (or of the file): the duration and
// the four sizes and rates.
void AddRateFields(std::vector<FieldCheck>& fields, DWORD maxRate, DWORD avgRate, DWORD maxPacket,
                   DWORD avgPacket, DWORD durationMs, const HeaderFigures& data) {
    // The five stated values are all DWORDs, so the compiler won't notice a caller that swaps two
    // of them. The names and labels are literals, which lets the pointers in the result outlive
    // the Judge.
    fields.push_back({"durationMs", "duration (ms)", durationMs, data.DurationMs,
                      Duration(durationMs, data.DurationMs)});
    fields.push_back({"maxPacketSize", "largest packet", maxPacket, data.MaxPacketSize,
                      Largest(maxPacket, data.MaxPacketSize)});
    // A tenth of the measured average, but at least 12 bytes: 600 allows 540 to 660, while 100
    // allows 88 to 112 rather than 90 to 110.
    fields.push_back(
        {"avgPacketSize", "average packet", avgPacket, data.AvgPacketSize,
         Near(avgPacket, data.AvgPacketSize, std::max<uint64_t>(12, data.AvgPacketSize / 10))});
    // A quarter either way: a measured 400000 accepts 300000 to 500000.
    fields.push_back({"maxBitRate", "largest bit rate", maxRate, data.MaxBitRate,
                      Near(maxRate, data.MaxBitRate, data.MaxBitRate / 4)});
    fields.push_back({"avgBitRate", "average bit rate", avgRate, data.AvgBitRate,
                      Near(avgRate, data.AvgBitRate, data.AvgBitRate / 4)});
}

// Holds references to the file and the survey, so both must outlive it. Run moves the result out,
// so an instance serves for one call.
class Judge {
public:
    Judge(const CRMFile& file, const FileSurvey& survey) : File(file), Survey(survey) {}
    FileJudgement Run();

private:
    // Adds the finding only. The caller adds the matching entry to Phrases or WrongFields itself,
    // because several faults may share one phrase.
    void Fault(const std::string& where, const std::string& what) {
        Out.Findings.push_back({true, where, what});
    }
    // A note is reported but leaves the file healthy, so it needs no phrase.
    void Note(const std::string& where, const std::string& what) {
        Out.Findings.push_back({false, where, what});
    }
    // Keeps the order of first mention and drops repeats, so a field that is wrong in several
    // index chunks is named once in the verdict.
    void WrongField(const std::string& field) {
        if (std::find(WrongFields.begin(), WrongFields.end(), field) == WrongFields.end()) {
            WrongFields.push_back(field);
        }
    }
    void Structure();
    void DataChunks();
    void DataChunkSize(size_t index, const DataChunkSurvey& chunk);
    void Damage();
    void Outside();
    void Properties();
    void StreamHeaders();
    void Index();
    void IndexChunks();
    void Verdict();

    const CRMFile& File;
    const FileSurvey& Survey;
    FileJudgement Out;
    std::vector<std::string> Phrases;      // what is wrong, for the verdict
    std::vector<std::string> WrongFields;  // the fields among it
};

// Looks for the parts a file can't do without. Each missing one is a fault of its own, and the
// later steps cope with its absence, so judging goes on.
void Judge::Structure() {
    if (Survey.FileSize > (LONGLONG{1} << 32)) {
        Note("the file",
             "it passes 4 GiB, where the format's 32-bit sizes and offsets end: "
             "only readers that look past them read it whole");
    }
    if (!Survey.FirstChunk(kRMPropertiesId)) {
        Fault("the file", "no properties chunk");
        Phrases.push_back("it has no properties chunk");
    }
    if (Survey.Streams.empty()) {
        Fault("the file", "no stream header");
        Phrases.push_back("it has no stream header");
    }
    if (Survey.DataChunks.empty()) {
        Fault("the file", "no data chunk");
        Phrases.push_back("it has no data chunk");
    }
    // One fault per stream, but a single phrase for the sum: 3 packets of stream 5 and 4 of stream
    // 7 read "7 packets of undeclared streams".
    uint64_t undeclared = 0;
    for (const auto& [stream, packets] : Survey.UndeclaredPackets) {
        Fault("the data", Plural(packets, "packet", "packets") + " of stream " +
                              std::to_string(stream) + ", which no stream header declares");
        undeclared += packets;
    }
    if (undeclared) {
        Phrases.push_back(Plural(undeclared, "packet", "packets") + " of undeclared streams");
    }
}

// Sorts the size field into three cases: it matches modulo 4 GiB (at most a note), it exceeds the
// chunk by a small amount at the end of the file (a note), or it is wrong (a fault).
void Judge::DataChunkSize(size_t index, const DataChunkSurvey& chunk) {
    const std::string where = "data chunk " + std::to_string(index);
    const LONGLONG bytes = chunk.PacketsEnd - chunk.Pos;
    // A chunk of 4 GiB or more can only store the low 32 bits of its size.
    const DWORD excess = chunk.SizeField - static_cast<DWORD>(bytes);
    const bool large = bytes >= (LONGLONG{1} << 32);
    // Fewer bytes than a packet header remain, so no further packet can follow this chunk.
    const bool last = Survey.FileSize - chunk.PacketsEnd < kRMPacketHeaderSize;
    if (excess == 0) {
        if (large) {
            Note(where, Text("%lld bytes: its size field holds the low 32 bits", L(bytes)));
        }
        return;
    }
    // The bytes left after the chunk may be counted as well as the slack. With 10 bytes left, a
    // field up to 28 too large is only noted; 29 is a fault.
    if (last && excess <= Survey.FileSize - chunk.PacketsEnd + kSizeSlack) {
        Note(where,
             Text("size field %lu: %lu bytes more than the chunk's %lld%s, as ffmpeg "
                  "writes it (the file ends there)",
                  static_cast<unsigned long>(chunk.SizeField), static_cast<unsigned long>(excess),
                  L(bytes), large ? " modulo 4 GiB" : ""));
        return;
    }
    // Means something only for a chunk below 4 GiB; a larger one's field lacks the high bits,
    // hence the `!large` in the message.
    const LONGLONG declaredEnd = chunk.Pos + chunk.SizeField;
    Fault(
        where,
        Text("size field %lu, the chunk holds %lld bytes%s",
             static_cast<unsigned long>(chunk.SizeField), L(bytes),
             !large && declaredEnd > Survey.FileSize ? " (it runs past the end of the file)" : ""));
    WrongField(where + "'s size");
}

// Checks each chunk's own fields and then its link to the next. The index in the text is the
// position in the survey's list, counted from 0.
void Judge::DataChunks() {
    for (size_t i = 0; i < Survey.DataChunks.size(); ++i) {
        const DataChunkSurvey& chunk = Survey.DataChunks[i];
        const std::string where = "data chunk " + std::to_string(i);
        if (chunk.CountField != chunk.Packets) {
            Fault(where, Text("packet count field %lu, %llu packets found",
                              static_cast<unsigned long>(chunk.CountField), U(chunk.Packets)));
            WrongField(where + "'s packet count");
        }
        DataChunkSize(i, chunk);
        if (chunk.InsideExtent) {
            Note(where, Text("its header at %lld lies where the size of the chunk before says "
                             "that one goes on: a walk by the chunks' sizes misses it",
                             L(chunk.Pos)));
        }
        // A next offset of 0 is accepted even where another chunk follows. Any other value must
        // equal the low 32 bits of the next chunk's position: for a chunk at 4294967396 that is
        // 100.
        const bool hasNext = i + 1 < Survey.DataChunks.size();
        if (chunk.NextField != 0 &&
            (!hasNext || chunk.NextField != static_cast<DWORD>(Survey.DataChunks[i + 1].Pos))) {
            // The inner Text is a temporary that lives until the whole Fault call ends, so its
            // c_str() is still valid when the outer Text formats it. Taken out into a pointer
            // variable, it would dangle.
            Fault(where,
                  Text("next data offset %lu, %s", static_cast<unsigned long>(chunk.NextField),
                       hasNext
                           ? Text("the next data chunk is at %lld", L(Survey.DataChunks[i + 1].Pos))
                                 .c_str()
                           : "no data chunk follows"));
            WrongField(where + "'s next data offset");
        }
    }
}

// Reports each listed range with the packets on either side of it, where there are any, to show
// how much playing time it touches.
void Judge::Damage() {
    for (const DamagedRange& range : Survey.Damaged) {
        std::string what =
            Text("%lld bytes at %lld that hold no packet", L(range.To - range.From), L(range.From));
        if (range.Before) {
            what += Text(", after stream %u's packet at %lu ms", unsigned{range.Before->Stream},
                         static_cast<unsigned long>(range.Before->TimeMs));
        }
        if (range.After) {
            what += Text(", before stream %u's at %lu ms", unsigned{range.After->Stream},
                         static_cast<unsigned long>(range.After->TimeMs));
        } else {
            what += ", up to the end of the data";
        }
        if (!range.LostStreams.empty()) {
            what += "; packets of stream" + std::string(range.LostStreams.size() > 1 ? "s " : " ") +
                    StreamList(range.LostStreams) + " lost";
        }
        Fault("data chunk " + std::to_string(range.DataChunk), what);
    }
    // The survey may count more ranges than it lists, so the remainder gets one summary line: 120
    // counted and 100 listed gives "20 damaged ranges more".
    if (Survey.DamagedRanges > Survey.Damaged.size()) {
        Fault("the data",
              Text("%llu damaged ranges more", U(Survey.DamagedRanges - Survey.Damaged.size())));
    }
    // Uses the full count, not the length of the list. front() relies on the survey listing at
    // least one range whenever it counts any.
    if (Survey.DamagedRanges) {
        Phrases.push_back(Plural(Survey.DamagedRanges, "damaged range", "damaged ranges") +
                          Text(" in the data (%llu bytes, the first at %lld)",
                               U(Survey.DamagedBytes), L(Survey.Damaged.front().From)));
    }
}

// Judges the bytes that belong to no chunk, then the chunks whose stated size runs on too far.
void Judge::Outside() {
    uint64_t strayBytes = 0;
    for (const StrayBytes& stray : Survey.Stray) {
        // All three conditions must hold: zeros only, shorter than a packet header, and reaching
        // exactly to the end of the file. The same zeros in the middle of the file are a fault.
        const bool trailer = stray.Zeros && stray.Length < kRMPacketHeaderSize &&
                             stray.Pos + stray.Length == Survey.FileSize;
        if (stray.CutPacket) {
            Fault("the file",
                  Text("it ends inside a packet at %lld: it was cut short", L(stray.Pos)));
            Phrases.push_back("the file was cut short inside a packet");
        } else if (trailer) {
            Note("the file",
                 Text("%lld zero bytes after the data, as ffmpeg writes them", L(stray.Length)));
        } else {
            Fault("the file",
                  Text("%lld bytes at %lld that are no chunk", L(stray.Length), L(stray.Pos)));
            // Only bytes faulted here are summed; a cut packet has its own phrase and the trailer
            // is harmless. Runs of 40 and 60 bytes give one phrase of 100.
            strayBytes += static_cast<uint64_t>(stray.Length);
        }
    }
    if (strayBytes) {
        Phrases.push_back(Text("%llu bytes outside the data that are no chunk", U(strayBytes)));
    }
    for (const ChunkSpan& chunk : Survey.Chunks) {
        if (!chunk.RunsOn) {
            continue;
        }
        // Tells the two ways of running on apart: a chunk that reaches the end of the file has
        // lost its tail, one that stops earlier overlaps the data.
        const bool cut = chunk.End() >= Survey.FileSize;
        Fault(ChunkIdText(chunk.Id) + " chunk at " + std::to_string(chunk.Pos),
              Text("size field %lu runs %s", static_cast<unsigned long>(chunk.SizeField),
                   cut ? "past the end of the file: the chunk is cut" : "into a data chunk"));
        Phrases.push_back("the " + ChunkIdText(chunk.Id) + " chunk at " +
                          std::to_string(chunk.Pos) + (cut ? " is cut" : " runs into the data"));
    }
}

void Judge::Properties() {
    // Structure has already faulted the missing chunk. Going on would compare fields the file
    // never stated; Out.Properties stays empty instead.
    if (!Survey.FirstChunk(kRMPropertiesId)) {
        return;
    }
    const RMProperties& props = File.Props;
    const HeaderFigures data = FileFigures(Survey);
    const ChunkSpan* index = Survey.FirstChunk(kRMIndexId);
    // Without an index chunk the field must be 0, so an offset to an index that isn't there is
    // wrong, as is 0 when there is one. Positions are cut to 32 bits, the width of the stored
    // field.
    const DWORD indexAt = index ? static_cast<DWORD>(index->Pos) : 0;
    const DWORD dataAt =
        Survey.DataChunks.empty() ? 0 : static_cast<DWORD>(Survey.DataChunks[0].Pos);
    auto& fields = Out.Properties;
    fields.push_back({"packetCount", "packet count", props.PacketCount, Survey.AllPackets.Packets(),
                      Exact(props.PacketCount, Survey.AllPackets.Packets())});
    AddRateFields(fields, props.MaxBitRate, props.AvgBitRate, props.MaxPacketSize,
                  props.AvgPacketSize, props.DurationMs, data);
    fields.push_back({"indexOffset", "index offset", props.IndexOffset, indexAt,
                      Exact(props.IndexOffset, indexAt)});
    fields.push_back(
        {"dataOffset", "data offset", props.DataOffset, dataAt, Exact(props.DataOffset, dataAt)});
    // A different stream count is kept in the table as Differs and doesn't count as a fault.
    fields.push_back(
        {"streamCount", "stream count", props.StreamCount, Survey.Streams.size(),
         props.StreamCount == Survey.Streams.size() ? FieldVerdict::Right : FieldVerdict::Differs});
    // Only Wrong fields become findings; those that merely differ can be seen in Out.Properties
    // alone.
    for (const FieldCheck& field : fields) {
        if (field.Verdict == FieldVerdict::Wrong) {
            Fault("the properties", Text("%s %llu, the data says %llu", field.Label,
                                         U(field.Stated), U(field.Measured)));
            WrongField(std::string("the properties' ") + field.Label);
        }
    }
}

// Judges each header by the packets of its own stream, with the same field rules as the
// properties.
void Judge::StreamHeaders() {
    for (const StreamSurvey& stream : Survey.Streams) {
        const RMStreamHeader& header = *stream.Header;
        StreamFields fields{header.StreamNumber, stream.Packets.Packets() > 0, {}};
        // Without packets there is nothing to measure, and comparing with zeros would fault the
        // header. The stream still gets its entry, with an empty field list.
        if (fields.HasPackets) {
            AddRateFields(fields.Fields, header.MaxBitRate, header.AvgBitRate, header.MaxPacketSize,
                          header.AvgPacketSize, header.DurationMs, StreamFigures(stream.Packets));
        }
        const std::string name = "stream " + std::to_string(header.StreamNumber);
        for (const FieldCheck& field : fields.Fields) {
            if (field.Verdict == FieldVerdict::Wrong) {
                Fault(name + "'s header", Text("%s %llu, its packets say %llu", field.Label,
                                               U(field.Stated), U(field.Measured)));
                WrongField(name + "'s " + field.Label);
            }
        }
        // Moved last because the loop above still reads the fields.
        Out.StreamHeaders.push_back(std::move(fields));
    }
}

// Checks the index chunks as containers: stream, entry versions, count, size and chain. What the
// entries point at is judged in Index.
void Judge::IndexChunks() {
    for (size_t i = 0; i < Survey.IndexChunks.size(); ++i) {
        const IndexChunkSurvey& chunk = Survey.IndexChunks[i];
        const std::string where = "index chunk at " + std::to_string(chunk.Pos);
        if (!Survey.StreamNumbered(chunk.Stream)) {
            Fault(where, Text("it indexes stream %u, which no stream header declares",
                              unsigned{chunk.Stream}));
            Phrases.push_back("an index of an undeclared stream");
        }
        if (chunk.OtherVersions) {
            Fault(where, Plural(chunk.OtherVersions, "entry", "entries") +
                             " of a version other than 0, which no reader knows");
            Phrases.push_back("index entries of an unknown version");
        }
        // The size is compared only when every counted entry was found. In a cut chunk it would
        // report the same damage a second time.
        if (chunk.Cut) {
            Fault(where, Text("its count field says %lu entries, its bytes hold %llu",
                              static_cast<unsigned long>(chunk.CountField), U(chunk.Entries)));
            Phrases.push_back("the index is cut");
        } else if (chunk.Entries == chunk.CountField &&
                   chunk.SizeField != kRMIndexHeaderSize + kRMIndexEntrySize * chunk.CountField) {
            Fault(where, Text("size field %lu, its %lu entries take %lld bytes",
                              static_cast<unsigned long>(chunk.SizeField),
                              static_cast<unsigned long>(chunk.CountField),
                              L(kRMIndexHeaderSize + kRMIndexEntrySize * chunk.CountField)));
            WrongField("the index chunks' sizes");
        }
        // The value a right chain holds here, 0 for the last chunk. With the next chunk at 5000, a
        // stored 5000 passes, 0 is noted and 4000 is a fault; in the last chunk any value but 0 is
        // a fault.
        const DWORD next = i + 1 < Survey.IndexChunks.size()
                               ? static_cast<DWORD>(Survey.IndexChunks[i + 1].Pos)
                               : 0;
        // 0 ends the chain early (a reader that follows it finds the chunks before); another
        // place leads it astray.
        if (chunk.NextField == 0 && next != 0) {
            Note(where, Text("next index offset 0, the next index chunk is at %lu",
                             static_cast<unsigned long>(next)));
        } else if (chunk.NextField != next) {
            Fault(
                where,
                Text("next index offset %lu, %s", static_cast<unsigned long>(chunk.NextField),
                     next ? Text("the next index chunk is at %lu", static_cast<unsigned long>(next))
                                .c_str()
                          : "no index chunk follows"));
            WrongField("the index chunks' next index offsets");
        }
    }
}

// Reports the chunks first, then what their entries name, then the streams that have no index
// chunk.
void Judge::Index() {
    IndexChunks();
    // The order sets which kind the verdict names, since it quotes only the first one found.
    static const std::pair<IndexFault, const char*> kKinds[] = {
        {IndexFault::NoPacket, "point where no packet starts"},
        {IndexFault::NotKeyFrame, "point at a packet that is not a key frame of the stream"},
        {IndexFault::OtherTime, "give a time other than the packet's"},
        {IndexFault::OtherNumber, "give a packet number other than the packet's"},
    };
    for (const StreamIndexSurvey& index : Survey.Indexes) {
        const std::string where = "the index of stream " + std::to_string(index.Stream);
        std::vector<std::string> faults;
        for (const auto& [kind, text] : kKinds) {
            const auto found = index.Faults.find(kind);
            if (found != index.Faults.end()) {
                faults.push_back(Plural(found->second, "entry", "entries") + " " + text);
                Fault(where, faults.back());
            }
        }
        // All kinds become findings, but the verdict gets one phrase per stream: 3 entries without
        // a packet and 2 with another time read "3 entries point where no packet starts and more".
        if (!faults.empty()) {
            Phrases.push_back(where + ": " + faults.front() +
                              (faults.size() > 1 ? " and more" : ""));
        }
        // An audio index needs an entry every few seconds only.
        const StreamSurvey* stream = Survey.StreamNumbered(index.Stream);
        // The stream is null for an index of an undeclared stream, which IndexChunks has already
        // faulted, so it is tested before its header is read.
        if (stream && IndexRuleFor(*stream->Header) == IndexRule::KeyFrames &&
            index.KeyFramesIndexed < index.KeyFrames) {
            Note(where, Text("entries name %llu of its %llu key frames", U(index.KeyFramesIndexed),
                             U(index.KeyFrames)));
        }
    }
    const int32_t indexStream = File.FindIndexStream();
    for (const StreamSurvey& stream : Survey.Streams) {
        const WORD number = stream.Header->StreamNumber;
        // Asks only whether a chunk for the stream exists; one with faulty entries counts as well.
        const bool indexed =
            std::any_of(Survey.IndexChunks.begin(), Survey.IndexChunks.end(),
                        [number](const IndexChunkSurvey& chunk) { return chunk.Stream == number; });
        // Out.Indexed describes this one stream and stays false when no stream header has the
        // number.
        if (number == indexStream) {
            Out.Indexed = indexed;
        }
        // A stream without packets has nothing to index, so it gets no note.
        if (!indexed && stream.Packets.Packets() > 0) {
            Note("stream " + std::to_string(number), "no index chunk");
        }
    }
}

// Has to run after all other steps, as it reads what they collected. The wrong fields are joined
// into one phrase that closes the list, as in "wrong: the file was cut short inside a packet;
// wrong fields: data chunk 0's size and the properties' packet count".
void Judge::Verdict() {
    if (!WrongFields.empty()) {
        std::string fields = "wrong fields: ";
        for (size_t i = 0; i < WrongFields.size(); ++i) {
            fields += (i == 0 ? "" : i + 1 == WrongFields.size() ? " and " : ", ") + WrongFields[i];
        }
        Phrases.push_back(fields);
    }
    // Decided by the findings' flags, not by Phrases, so a fault without a phrase still makes the
    // file unhealthy.
    Out.Healthy = std::none_of(Out.Findings.begin(), Out.Findings.end(),
                               [](const Finding& finding) { return finding.Fault; });
    if (Out.Healthy) {
        // The same limit as in Structure. Past it the advice to write an index is left out,
        // because index entries can't name such offsets.
        const bool large = Survey.FileSize > (LONGLONG{1} << 32);
        Out.Verdict = Out.Indexed ? "healthy"
                      : large     ? "healthy, but without an index: players that seek only "
                                    "through one cannot seek in it (past 4 GiB no index can "
                                    "name its packets)"
                                  : "healthy, but without an index: players that seek only "
                                    "through one cannot seek in it (rmsplit repair writes one)";
        return;
    }
    Out.Verdict = "wrong: ";
    for (size_t i = 0; i < Phrases.size(); ++i) {
        Out.Verdict += (i == 0 ? "" : "; ") + Phrases[i];
    }
}

// The order of the calls is the order of the findings in the report and of the phrases in the
// verdict. Only Verdict depends on the others having run.
FileJudgement Judge::Run() {
    Structure();
    Damage();
    Outside();
    DataChunks();
    Index();
    Properties();
    StreamHeaders();
    Verdict();
    // Out is a member, so a plain return would copy it. The move leaves this object without its
    // findings.
    return std::move(Out);
}

}  // namespace

bool DurationsAgree(uint64_t stated, uint64_t measured) {
    // Handled apart because the one-second allowance would otherwise let an unwritten duration
    // pass for a very short file, such as 0 against 500 ms.
    if (stated == 0) {
        return measured == 0;  // never written
    }
    const uint64_t off = stated > measured ? stated - measured : measured - stated;
    // The allowance follows the measured value and passes one second above 50000 ms: 30000 allows
    // 1000 off, 100000 allows 2000.
    return off <= std::max<uint64_t>(1000, measured / 50);
}

// The Judge is a temporary, so its references need to hold only for this call, and its move-out in
// Run can't be seen by anyone else.
FileJudgement JudgeFile(const CRMFile& file, const FileSurvey& survey) {
    return Judge(file, survey).Run();
}

}  // namespace rmsplit

/*
 * Renders the result of a file check, already measured and judged, as lines of text or as one JSON
 * object. The two entry points at the end take the same survey and judgement and pass them through
 * parallel sets of helpers in the same order: chunks, data, streams, index, findings, then the
 * verdict. Nothing here reads the file or decides what is wrong; the helpers only format, and
 * share no state but the output object handed to them. Measured values come from the survey, while
 * field verdicts, findings and overall health come from the judgement. A value added to one format
 * needs its own line in the other.
 */
#include "tools/rmsplit/CheckReport.h"

#include "tools/rmsplit/JsonWriter.h"
#include "tools/rmsplit/TextFormat.h"

#include <cstdio>

namespace rmsplit {

namespace {

// Limits the text report only, per stream; the JSON lists all the examples the survey kept.
constexpr size_t kIndexExamplesShown = 10;

// A printf-style call does not convert its arguments, so each must have exactly the type its
// format names. This cast fits %lld whatever integer type LONGLONG is on the platform.
long long L(LONGLONG value) {
    return static_cast<long long>(value);
}

// The same for %llu: uint64_t is unsigned long on some platforms and unsigned long long on others.
unsigned long long U(uint64_t value) {
    return static_cast<unsigned long long>(value);
}

// These strings are both the words of the text report and keys and values in the JSON, so changing
// one changes what a program reading the JSON has to look for.
const char* FaultName(IndexFault kind) {
    switch (kind) {
        case IndexFault::NoPacket:
            return "noPacket";
        case IndexFault::NotKeyFrame:
            return "notKeyFrame";
        case IndexFault::OtherTime:
            return "otherTime";
        // Leaves the switch for the return below it, so the function returns a string even for a
        // value outside the enumeration.
        case IndexFault::OtherNumber:
            break;
    }
    return "otherNumber";
}

// Used for the JSON only. The text report leaves a right field unmarked and puts the other two in
// brackets.
const char* VerdictName(FieldVerdict verdict) {
    return verdict == FieldVerdict::Right   ? "right"
           : verdict == FieldVerdict::Wrong ? "wrong"
                                            : "differs";
}

std::string MarkText(const std::optional<PacketMark>& mark) {
    if (!mark) {
        return "none";
    }
    // Ample room: the longest numbers (5 digits of stream, 10 of time, 20 characters of position)
    // give just over 50 characters, and snprintf would cut a longer text rather than overrun.
    char text[96];
    std::snprintf(text, sizeof text, "stream %u at %lu ms (%lld)", unsigned{mark->Stream},
                  static_cast<unsigned long>(mark->TimeMs), L(mark->Pos));
    return text;
}

// --- Text ---------------------------------------------------------------------------------------

void ChunksText(TextOut& out, const FileSurvey& s) {
    out.Line("chunks outside the data: %zu", s.Chunks.size());
    for (const ChunkSpan& c : s.Chunks) {
        out.Line("  %s at %lld: %lld bytes (size field %lu%s)", ChunkIdText(c.Id).c_str(), L(c.Pos),
                 L(c.Length), static_cast<unsigned long>(c.SizeField), c.RunsOn ? ", runs on" : "");
    }
    // A range can carry both flags. The cut packet is tested first and wins here, while the JSON
    // gives the two flags separately.
    for (const StrayBytes& b : s.Stray) {
        out.Line("  %lld bytes at %lld that are no chunk%s", L(b.Length), L(b.Pos),
                 b.CutPacket ? " (a packet the end of the file cuts)"
                 : b.Zeros   ? " (zeros)"
                             : "");
    }
}

void DataText(TextOut& out, const FileSurvey& s) {
    out.Line("data chunks: %zu", s.DataChunks.size());
    for (size_t i = 0; i < s.DataChunks.size(); ++i) {
        const DataChunkSurvey& c = s.DataChunks[i];
        // The chunk's length is measured from its own start, not from its first packet, so that it
        // can be set beside the size field: a chunk at 1000 whose packets end at 5000 is shown as
        // 4000 bytes.
        out.Line(
            "  chunk %zu at %lld: %llu packets from %lld to %lld; count field %lu, size field "
            "%lu (the chunk: %lld bytes), next data offset %lu%s",
            i, L(c.Pos), U(c.Packets), L(c.FirstPacket), L(c.PacketsEnd),
            static_cast<unsigned long>(c.CountField), static_cast<unsigned long>(c.SizeField),
            L(c.PacketsEnd - c.Pos), static_cast<unsigned long>(c.NextField),
            c.InsideExtent ? "; inside the chunk before's size" : "");
    }
    // These totals are counters of the survey, not sums over the list that follows.
    out.Line("damaged ranges: %llu (%llu bytes)", U(s.DamagedRanges), U(s.DamagedBytes));
    for (const DamagedRange& r : s.Damaged) {
        std::string lost;
        for (WORD stream : r.LostStreams) {
            // The separator goes before each number but the first, so streams 0 and 2 give "0, 2".
            lost += (lost.empty() ? "" : ", ") + std::to_string(stream);
        }
        // The strings MarkText returns are temporaries that live until the end of this whole
        // statement, so their c_str() pointers hold during the call. Storing such a pointer in a
        // variable first would leave it dangling.
        out.Line(
            "  %lld bytes at %lld in chunk %zu; before: %s; after: %s; streams that lost "
            "packets: %s",
            L(r.To - r.From), L(r.From), r.DataChunk, MarkText(r.Before).c_str(),
            MarkText(r.After).c_str(), lost.empty() ? "none seen" : lost.c_str());
    }
    for (const auto& [stream, packets] : s.UndeclaredPackets) {
        out.Line("  %llu packets of stream %u, which no header declares", U(packets),
                 unsigned{stream});
    }
}

// `measured` is the phrase that names the source of the second number. With "its packets", a
// stated 120 against a measured 118 judged wrong reads "stated 120, its packets 118 (wrong)".
void FieldsText(TextOut& out, const std::vector<FieldCheck>& fields, const char* measured) {
    for (const FieldCheck& f : fields) {
        out.Line("  %s: stated %llu, %s %llu%s", f.Label, U(f.Stated), measured, U(f.Measured),
                 f.Verdict == FieldVerdict::Wrong     ? " (wrong)"
                 : f.Verdict == FieldVerdict::Differs ? " (differs)"
                                                      : "");
    }
}

// Streams and their judged headers are matched by position, so j.StreamHeaders must have an entry
// for each of s.Streams, in the same order. Header is followed without a test and must still point
// to a live stream header when the report is made.
void StreamsText(TextOut& out, const FileSurvey& s, const FileJudgement& j) {
    for (size_t i = 0; i < s.Streams.size(); ++i) {
        const StreamSurvey& stream = s.Streams[i];
        const StreamTally& t = stream.Packets;
        out.Line("stream %u \"%s\" %s: %llu packets, %llu key frames, %lu to %lu ms",
                 unsigned{stream.Header->StreamNumber}, LineSafe(stream.Header->StreamName).c_str(),
                 LineSafe(stream.Header->MimeType).c_str(), U(t.Packets()), U(stream.KeyFrames),
                 static_cast<unsigned long>(t.FirstMs()), static_cast<unsigned long>(t.EndMs()));
        FieldsText(out, j.StreamHeaders[i].Fields, "its packets");
    }
    // With no judged properties the heading is left out too; the JSON writes null instead.
    if (!j.Properties.empty()) {
        out.Line("properties:");
        FieldsText(out, j.Properties, "the data");
    }
}

void IndexText(TextOut& out, const FileSurvey& s) {
    out.Line("index chunks: %zu", s.IndexChunks.size());
    for (const IndexChunkSurvey& c : s.IndexChunks) {
        out.Line("  at %lld for stream %u: %llu entries (count field %lu), next index offset %lu%s",
                 L(c.Pos), unsigned{c.Stream}, U(c.Entries),
                 static_cast<unsigned long>(c.CountField), static_cast<unsigned long>(c.NextField),
                 c.Cut ? ", cut" : "");
    }
    // First the chunks as they lie in the file, then what the survey gathered per stream.
    for (const StreamIndexSurvey& index : s.Indexes) {
        std::string faults;
        for (const auto& [kind, count] : index.Faults) {
            // The std::string is needed: the separator and FaultName are both plain character
            // pointers, which cannot be added. Two kinds come out as "noPacket 2, otherTime 1".
            faults += std::string(faults.empty() ? "" : ", ") + FaultName(kind) + " " +
                      std::to_string(count);
        }
        out.Line("  stream %u: %llu entries for %llu of its %llu key frames; faults: %s",
                 unsigned{index.Stream}, U(index.Entries), U(index.KeyFramesIndexed),
                 U(index.KeyFrames), faults.empty() ? "none" : faults.c_str());
        // Only the examples are cut short; the counts in the line above are the survey's full
        // ones.
        for (size_t i = 0; i < index.Examples.size() && i < kIndexExamplesShown; ++i) {
            const IndexFaultRecord& f = index.Examples[i];
            out.Line(
                "    %s: entry %zu (%lu ms, at %lld, number %lu); the packet there: %s, "
                "number %lu",
                FaultName(f.Kind), f.Entry.Entry, static_cast<unsigned long>(f.Entry.TimeMs),
                L(f.Entry.Offset), static_cast<unsigned long>(f.Entry.Number),
                MarkText(f.Packet).c_str(), static_cast<unsigned long>(f.PacketNumber));
        }
    }
}

void FindingsText(TextOut& out, const FileJudgement& j) {
    // Two passes over the same list put the faults before the notes and keep the judgement's order
    // within each group.
    for (const bool fault : {true, false}) {
        bool any = false;
        for (const Finding& f : j.Findings) {
            if (f.Fault == fault) {
                // The heading waits for the group's first finding, so a group without any prints
                // nothing.
                if (!any) {
                    out.Line("%s:", fault ? "faults" : "notes");
                    any = true;
                }
                out.Line("  %s: %s", f.Where.c_str(), f.What.c_str());
            }
        }
    }
}

// --- JSON ---------------------------------------------------------------------------------------

void MarkJson(JsonWriter& w, const char* key, const std::optional<PacketMark>& mark) {
    w.Key(key);
    if (!mark) {
        w.Null();
        return;
    }
    w.BeginObject();
    w.Key("stream").Int(mark->Stream);
    w.Key("timeMs").Int(mark->TimeMs);
    w.Key("position").Int(mark->Pos);
    w.EndObject();
}

// Unlike MarkJson, this writes only the value: the caller must have written the key just before.
// Each field's Name becomes a key, so names within one list have to differ; the text report shows
// Label instead.
void FieldsJson(JsonWriter& w, const std::vector<FieldCheck>& fields) {
    w.BeginObject();
    for (const FieldCheck& f : fields) {
        w.Key(f.Name).BeginObject();
        w.Key("stated").Int(static_cast<int64_t>(f.Stated));
        w.Key("measured").Int(static_cast<int64_t>(f.Measured));
        w.Key("verdict").String(VerdictName(f.Verdict));
        w.EndObject();
    }
    w.EndObject();
}

// Adds two keys to the object the caller has open, and closes what it opens itself. The other
// section helpers work the same way.
void ChunksJson(JsonWriter& w, const FileSurvey& s) {
    w.Key("chunks").BeginArray();
    for (const ChunkSpan& c : s.Chunks) {
        w.BeginObject();
        w.Key("id").String(ChunkIdText(c.Id));
        w.Key("position").Int(c.Pos);
        w.Key("length").Int(c.Length);
        w.Key("sizeField").Int(c.SizeField);
        w.Key("runsOn").Bool(c.RunsOn);
        w.EndObject();
    }
    w.EndArray();
    w.Key("stray").BeginArray();
    for (const StrayBytes& b : s.Stray) {
        w.BeginObject();
        w.Key("position").Int(b.Pos);
        w.Key("length").Int(b.Length);
        w.Key("zeros").Bool(b.Zeros);
        w.Key("cutPacket").Bool(b.CutPacket);
        w.EndObject();
    }
    w.EndArray();
}

void DataJson(JsonWriter& w, const FileSurvey& s) {
    w.Key("dataChunks").BeginArray();
    for (const DataChunkSurvey& c : s.DataChunks) {
        w.BeginObject();
        w.Key("position").Int(c.Pos);
        w.Key("firstPacket").Int(c.FirstPacket);
        w.Key("packetsEnd").Int(c.PacketsEnd);
        w.Key("packets").Int(static_cast<int64_t>(c.Packets));
        w.Key("countField").Int(c.CountField);
        w.Key("sizeField").Int(c.SizeField);
        w.Key("nextDataOffset").Int(c.NextField);
        w.Key("insideExtent").Bool(c.InsideExtent);
        w.EndObject();
    }
    w.EndArray();
    w.Key("damagedRanges").Int(static_cast<int64_t>(s.DamagedRanges));
    w.Key("damagedBytes").Int(static_cast<int64_t>(s.DamagedBytes));
    w.Key("damaged").BeginArray();
    for (const DamagedRange& r : s.Damaged) {
        w.BeginObject();
        w.Key("position").Int(r.From);
        // The text and the JSON both give a range as start and length: From 5000 and To 5300
        // become position 5000, length 300.
        w.Key("length").Int(r.To - r.From);
        w.Key("dataChunk").Int(static_cast<int64_t>(r.DataChunk));
        MarkJson(w, "before", r.Before);
        MarkJson(w, "after", r.After);
        w.Key("lostStreams").BeginArray();
        for (WORD stream : r.LostStreams) {
            w.Int(stream);
        }
        w.EndArray();
        w.EndObject();
    }
    w.EndArray();
    // An object, not an array, with the stream number as key. JSON keys are strings, hence
    // to_string: 12 packets of stream 5 give "5": 12. It is empty when there are none.
    w.Key("undeclaredPackets").BeginObject();
    for (const auto& [stream, packets] : s.UndeclaredPackets) {
        w.Key(std::to_string(stream)).Int(static_cast<int64_t>(packets));
    }
    w.EndObject();
}

void StreamsJson(JsonWriter& w, const FileSurvey& s, const FileJudgement& j) {
    w.Key("streams").BeginArray();
    for (size_t i = 0; i < s.Streams.size(); ++i) {
        const StreamSurvey& stream = s.Streams[i];
        w.BeginObject();
        w.Key("number").Int(stream.Header->StreamNumber);
        w.Key("mimeType").String(stream.Header->MimeType);
        w.Key("packets").Int(static_cast<int64_t>(stream.Packets.Packets()));
        // Packets and frames are counted apart, since one key frame may be spread over several key
        // packets.
        w.Key("keyPackets").Int(static_cast<int64_t>(stream.Packets.KeyPackets()));
        w.Key("keyFrames").Int(static_cast<int64_t>(stream.KeyFrames));
        w.Key("firstMs").Int(stream.Packets.FirstMs());
        w.Key("endMs").Int(stream.Packets.EndMs());
        w.Key("fields");
        FieldsJson(w, j.StreamHeaders[i].Fields);
        w.EndObject();
    }
    w.EndArray();
    w.Key("properties");
    // The key is already written, so a value has to follow on both branches.
    if (j.Properties.empty()) {
        w.Null();
    } else {
        FieldsJson(w, j.Properties);
    }
}

void IndexJson(JsonWriter& w, const FileSurvey& s, const FileJudgement& j) {
    w.Key("index").BeginObject();
    w.Key("indexed").Bool(j.Indexed);
    w.Key("chunks").BeginArray();
    for (const IndexChunkSurvey& c : s.IndexChunks) {
        w.BeginObject();
        w.Key("position").Int(c.Pos);
        w.Key("stream").Int(c.Stream);
        w.Key("entries").Int(static_cast<int64_t>(c.Entries));
        w.Key("countField").Int(c.CountField);
        w.Key("sizeField").Int(c.SizeField);
        w.Key("nextIndexOffset").Int(c.NextField);
        w.Key("cut").Bool(c.Cut);
        w.EndObject();
    }
    w.EndArray();
    w.Key("streams").BeginArray();
    for (const StreamIndexSurvey& index : s.Indexes) {
        w.BeginObject();
        w.Key("stream").Int(index.Stream);
        w.Key("entries").Int(static_cast<int64_t>(index.Entries));
        w.Key("keyFrames").Int(static_cast<int64_t>(index.KeyFrames));
        w.Key("keyFramesIndexed").Int(static_cast<int64_t>(index.KeyFramesIndexed));
        // Goes through the kinds rather than the map, so that each key is present, with 0 for a
        // kind that did not occur. A kind added to the enumeration must be added to this list and
        // to FaultName.
        for (const IndexFault kind : {IndexFault::NoPacket, IndexFault::NotKeyFrame,
                                      IndexFault::OtherTime, IndexFault::OtherNumber}) {
            // The survey is const, which rules out operator[]; find also avoids adding an entry
            // for an absent kind.
            const auto found = index.Faults.find(kind);
            w.Key(FaultName(kind))
                .Int(found == index.Faults.end() ? 0 : static_cast<int64_t>(found->second));
        }
        w.Key("examples").BeginArray();
        for (const IndexFaultRecord& f : index.Examples) {
            w.BeginObject();
            w.Key("fault").String(FaultName(f.Kind));
            w.Key("entry").Int(static_cast<int64_t>(f.Entry.Entry));
            w.Key("timeMs").Int(f.Entry.TimeMs);
            w.Key("offset").Int(f.Entry.Offset);
            w.Key("number").Int(f.Entry.Number);
            MarkJson(w, "packet", f.Packet);
            w.EndObject();
        }
        w.EndArray();
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
}

// Keeps the judgement's order and marks each finding with a flag, where the text report sorts them
// into two groups.
void FindingsJson(JsonWriter& w, const FileJudgement& j) {
    w.Key("findings").BeginArray();
    for (const Finding& f : j.Findings) {
        w.BeginObject();
        w.Key("fault").Bool(f.Fault);
        w.Key("where").String(f.Where);
        w.Key("what").String(f.What);
        w.EndObject();
    }
    w.EndArray();
}

}  // namespace

// Both pointers in the input are followed without a test, so the caller must set them and keep the
// survey and judgement alive during the call. The same holds for CheckJson.
std::string CheckText(const CheckInput& input) {
    const FileSurvey& s = *input.Survey;
    const FileJudgement& j = *input.Judgement;
    TextOut out;
    out.Line("%s: %lld bytes", LineSafe(input.Path).c_str(), L(s.FileSize));
    ChunksText(out, s);
    DataText(out, s);
    StreamsText(out, s, j);
    IndexText(out, s);
    FindingsText(out, j);
    // The verdict is passed as an argument, not as the format, so a percent sign in it is printed
    // as it stands.
    out.Line("%s", j.Verdict.c_str());
    return out.Out;
}

std::string CheckJson(const CheckInput& input) {
    const FileSurvey& s = *input.Survey;
    const FileJudgement& j = *input.Judgement;
    JsonWriter w;
    w.BeginObject();
    // The path goes in as given, without the LineSafe the text report applies.
    w.Key("file").String(input.Path);
    w.Key("size").Int(s.FileSize);
    ChunksJson(w, s);
    DataJson(w, s);
    StreamsJson(w, s, j);
    IndexJson(w, s, j);
    FindingsJson(w, j);
    w.Key("healthy").Bool(j.Healthy);
    w.Key("verdict").String(j.Verdict);
    w.EndObject();
    std::string text = w.Text();
    // The command writes the returned string to stdout unchanged, so the final line break has to
    // be part of it.
    text += '\n';
    return text;
}

}  // namespace rmsplit

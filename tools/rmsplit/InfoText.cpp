/*
 * Renders the same model as the JSON report as lines for a person to read, collected in one
 * TextOut whose string is returned. InfoText handles a RealMedia file itself and passes a
 * RealAudio file to RealAudioFileText; both share ContentLines and FilterLines, and the filter's
 * part comes last when there is one. Strings taken from the file go through Printable, so that
 * they cannot break a line or send control bytes to the terminal, while the filter's UTF-8 text
 * goes through LineSafe. The two id formatters at the end also serve the JSON report.
 */
#include "realmedia/codec/RealVideoHeader.h"
#include "tools/rmsplit/HResultNames.h"
#include "tools/rmsplit/InfoReport.h"
#include "tools/rmsplit/MediaTypeReport.h"
#include "tools/rmsplit/RealAudioSummary.h"
#include "tools/rmsplit/TextFormat.h"

#include <cstdio>

namespace rmsplit {

namespace {

// Keeps a long index from flooding the terminal; the JSON report has no such limit.
constexpr size_t kIndexEntriesShown = 20;
// Keep this even, so that the two digits of a byte are not split between lines; 64 digits are 32
// bytes.
constexpr size_t kHexDigitsPerLine = 64;

// File bytes for a terminal: printable ASCII as is, the rest as \xNN.
std::string Printable(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        // A plain char may be signed. Without the cast a byte such as 0xE9 would be negative and
        // print as FFFFFFE9, which does not fit in the escape buffer.
        const unsigned char b = static_cast<unsigned char>(c);
        // The backslash is escaped too, as \x5C, so that the characters \x41 stored in a file
        // cannot be mistaken for an escape written here. Quotes pass unchanged.
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out += c;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", b);
            out += escape;
        }
    }
    return out;
}

void RealVideoLines(TextOut& out, const RMStreamHeader& stream) {
    const auto& data = stream.TypeSpecificData;
    const RealVideoHeader header = ParseRealVideoHeader(data.data(), data.size());
    // Without the FourCC the line would have nothing to start with, so only the size of the data
    // is reported. The JSON report writes the remaining fields it has instead.
    if (!header.Has(RealVideoFourCCField)) {
        out.Line("    RealVideo header too short (%zu bytes)", data.size());
        return;
    }
    std::string line;
    AppendF(line, "    RealVideo %s", FourCCText(header.FourCC).c_str());
    if (header.Has(RealVideoWidth | RealVideoHeight)) {
        // The braces widen the field to the unsigned that %u expects, and refuse to compile if its
        // type ever became one that does not fit.
        AppendF(line, " %ux%u", unsigned{header.Width}, unsigned{header.Height});
    }
    if (header.Has(RealVideoBitCount)) {
        AppendF(line, ", %u bits", unsigned{header.BitCount});
    }
    if (header.Has(RealVideoFrameRate)) {
        // The rate is a fixed-point number with 16 fraction bits: 1638400 / 65536.0 prints as
        // 25.000 fps.
        char rate[32];
        std::snprintf(rate, sizeof rate, ", %.3f fps", header.FrameRate / 65536.0);
        line += rate;
    }
    // The finished text is passed as an argument, not as the format, because a FourCC may contain
    // a '%'.
    out.Line("%s", line.c_str());
    // Both dimensions must be nonzero to count as a coded size. A zero does not tell whether the
    // size matched the header or was never looked for, hence the wording of the other branch.
    if (stream.PictureWidth && stream.PictureHeight) {
        out.Line("    coded picture size %ux%u (differs from the header)",
                 static_cast<unsigned>(stream.PictureWidth),
                 static_cast<unsigned>(stream.PictureHeight));
    } else {
        out.Line("    coded picture size: as announced (or not probed)");
    }
}

// Builds one line from the fields that are present, so a short header gives a shorter line and not
// made-up zeros.
void RealAudioLines(TextOut& out, const RMStreamHeader& stream) {
    const RealAudioSummary audio = SummarizeRealAudio(stream.TypeSpecificData);
    if (!audio.Found) {
        out.Line("    no RealAudio header");
        return;
    }
    std::string line;
    AppendF(line, "    RealAudio version %u", unsigned{audio.Version});
    if (!audio.CodecId.empty()) {
        AppendF(line, ", codec %s", Printable(audio.CodecId).c_str());
    }
    // True when the field was stored, whatever its value: a stored rate of 0 prints as "0 Hz".
    if (audio.SampleRate) {
        AppendF(line, ", %u Hz", unsigned{*audio.SampleRate});
    }
    if (audio.SampleSize) {
        AppendF(line, ", %u bits", unsigned{*audio.SampleSize});
    }
    if (audio.Channels) {
        AppendF(line, ", %u channels", unsigned{*audio.Channels});
    }
    if (audio.FrameSize) {
        AppendF(line, ", frame size %u", unsigned{*audio.FrameSize});
    }
    out.Line("%s", line.c_str());
}

void StreamLines(TextOut& out, const RMStreamHeader& s) {
    out.Line("  stream %u \"%s\": %s, %zu bytes of type-specific data",
             static_cast<unsigned>(s.StreamNumber), Printable(s.StreamName).c_str(),
             Printable(s.MimeType).c_str(), s.TypeSpecificData.size());
    out.Line("    bit rate max %u avg %u, packet size max %u avg %u", s.MaxBitRate, s.AvgBitRate,
             s.MaxPacketSize, s.AvgPacketSize);
    out.Line("    start %u ms, preroll %u ms, duration %u ms", s.StartTimeMs, s.PrerollMs,
             s.DurationMs);
    // Streams of other types, such as those with a MIME type this report does not know, end after
    // the three common lines.
    if (s.MimeType == kRealVideoMimeType) {
        RealVideoLines(out, s);
    } else if (s.MimeType == kRealAudioMimeType) {
        RealAudioLines(out, s);
    }
}

void FilterLines(TextOut& out, const FilterView& view) {
    // Nothing else in the view is filled in after a failed connection, so the message is all there
    // is to show.
    if (FAILED(view.Result)) {
        out.Line("filter: refuses the file: %s", view.Message.c_str());
        return;
    }
    // A missing duration does not make the rest useless: the content answers and pins are still
    // listed below.
    if (SUCCEEDED(view.DurationResult)) {
        out.Line("filter: duration %lld (%s s), %zu output pins",
                 static_cast<long long>(view.Duration), Seconds(view.Duration).c_str(),
                 view.Pins.size());
    } else {
        out.Line("filter: no duration (%s), %zu output pins",
                 HResultName(view.DurationResult).c_str(), view.Pins.size());
    }
    for (const ContentAnswer& answer : view.Content) {
        // Only S_OK brings text; for any other result, S_FALSE included, its name is printed
        // without quotes. Printable would be wrong here, since it would turn each non-ASCII byte
        // of the UTF-8 text into \xNN.
        out.Text(std::string("  content ") + answer.Field + ": " +
                 (answer.Result == S_OK ? "\"" + LineSafe(answer.Text) + "\""
                                        : HResultName(answer.Result)));
    }
    for (size_t pin = 0; pin < view.Pins.size(); ++pin) {
        const PinDescription& description = view.Pins[pin];
        out.Line("  pin %zu \"%s\": %zu types", pin, LineSafe(description.Name).c_str(),
                 description.Types.size());
        for (size_t t = 0; t < description.Types.size(); ++t) {
            const CMediaType& type = description.Types[t];
            out.Line("    type %zu: %s", t, MediaTypeLine(type).c_str());
            const std::string hex = FormatHex(type);
            // A type without a format block gives an empty string and so no line. The last line
            // may be short, as substr stops at the end: at two digits a byte, 146 bytes make 292
            // digits, four lines of 64 and one of 36.
            for (size_t at = 0; at < hex.size(); at += kHexDigitsPerLine) {
                out.Line("      %s", hex.substr(at, kHexDigitsPerLine).c_str());
            }
        }
    }
}

void ContentLines(TextOut& out, const RMContentDescription& c) {
    out.Line("content: title \"%s\", author \"%s\"", Printable(c.Title).c_str(),
             Printable(c.Author).c_str());
    out.Line("  rights \"%s\", comment \"%s\"", Printable(c.Rights).c_str(),
             Printable(c.Comment).c_str());
}

// Counterpart of InfoText's main body for a file with AudioFile set. It must not touch input.File,
// which is null then.
std::string RealAudioFileText(const InfoInput& input) {
    const CRAFile& f = *input.AudioFile;
    const RealAudioHeader& a = f.Audio;
    const RADataInfo& d = f.Data;
    TextOut out;
    out.Line("%s: %lld bytes", input.Path.c_str(), static_cast<long long>(f.TotalLength()));
    out.Line("RealAudio file: version %u, codec %s, interleaver %s, %zu header bytes",
             unsigned{a.Version}, RealAudioIdText(a.CodecId).c_str(),
             RealAudioIdText(a.Interleaver).c_str(), f.Stream.TypeSpecificData.size());
    out.Line("  %u Hz, %u bits, %u channels, frame size %u, %u frames per block",
             unsigned{a.SampleRate}, unsigned{a.SampleSize}, unsigned{a.Channels}, d.FrameSize,
             d.BlockFrames);
    // Shows the measured length beside the size stored in the header, so that a file cut short or
    // with a wrong header stands out.
    out.Line("  data: %lld bytes of whole frames from %lld (the header says %u), %u bytes a minute",
             static_cast<long long>(d.Length), static_cast<long long>(d.Start), d.StoredSize,
             d.BytesPerMinute);
    ContentLines(out, f.Content);
    if (input.Filter) {
        FilterLines(out, *input.Filter);
    }
    return out.Out;
}

}  // namespace

// Needs one of the two models to be set; AudioFile is tested first because File is dereferenced
// without a check after it.
std::string InfoText(const InfoInput& input) {
    if (input.AudioFile) {
        return RealAudioFileText(input);
    }
    const CRMFile& f = *input.File;
    TextOut out;
    // S_FALSE is a success code, so the parse went through and the report is still complete in
    // form, but may lack what the missing headers would have held.
    out.Line("%s: %lld bytes%s", input.Path.c_str(), static_cast<long long>(f.TotalLength()),
             input.Outcome == S_FALSE ? " (headers end early: S_FALSE)" : "");
    out.Line("file header: version %u, %u headers", f.FileVersion, f.HeaderCount);
    const RMProperties& p = f.Props;
    out.Line("properties: duration %u ms, preroll %u ms, %u packets, %u streams, flags 0x%04X",
             p.DurationMs, p.PrerollMs, p.PacketCount, p.StreamCount, p.Flags);
    out.Line("  bit rate max %u avg %u, packet size max %u avg %u", p.MaxBitRate, p.AvgBitRate,
             p.MaxPacketSize, p.AvgPacketSize);
    out.Line("  index offset %u, data offset %u", p.IndexOffset, p.DataOffset);
    ContentLines(out, f.Content);
    out.Line("streams: %zu", f.Streams.size());
    for (const auto& stream : f.Streams) {
        StreamLines(out, *stream);
    }
    out.Line("data chunks: %zu", f.DataChunks.size());
    for (size_t i = 0; i < f.DataChunks.size(); ++i) {
        const RMDataChunkInfo& d = f.DataChunks[i];
        out.Line("  chunk %zu: %u packets from %lld to %lld (size field %u), next data offset %u",
                 i, d.PacketCount, static_cast<long long>(d.FirstPacketPos),
                 static_cast<long long>(d.End), d.StoredSize, d.NextDataOffset);
    }
    out.Line("index: %zu entries for stream %d", f.IndexEntries.size(), f.FindIndexStream());
    // Both bounds are needed: the index may be empty or hold fewer entries than the limit.
    for (size_t i = 0; i < f.IndexEntries.size() && i < kIndexEntriesShown; ++i) {
        const RMIndexEntry& e = f.IndexEntries[i];
        out.Line("  %u ms: packet %u at %lld", e.TimestampMs, e.PacketNumber,
                 static_cast<long long>(e.FileOffset));
    }
    // With 25 entries, 20 are printed and this line says 5 more; with exactly 20 it is left out.
    // The test also keeps the unsigned subtraction from wrapping.
    if (f.IndexEntries.size() > kIndexEntriesShown) {
        out.Line("  ... %zu more (all of them with --json)",
                 f.IndexEntries.size() - kIndexEntriesShown);
    }
    out.Line("subtitle tracks: %zu", f.SubtitleTracks.size());
    for (size_t i = 0; i < f.SubtitleTracks.size(); ++i) {
        out.Line("  track %zu \"%s\": %zu bytes", i, Printable(f.SubtitleTracks[i].Name).c_str(),
                 f.SubtitleTracks[i].Data.size());
    }
    if (input.Filter) {
        FilterLines(out, *input.Filter);
    }
    return out.Out;
}

std::string RealAudioIdText(const std::array<BYTE, 4>& id) {
    // Only four zero bytes count as not stored. An id with some zero bytes goes on to Printable,
    // which shows each of them as \x00.
    if (id == std::array<BYTE, 4>{}) {
        return "-";
    }
    return Printable(std::string(id.begin(), id.end()));
}

std::string FourCCText(DWORD fourCC) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        // Takes the lowest byte first: 0x30345652 gives 0x52, 0x56, 0x34, 0x30, which reads
        // "RV40". The result has four characters for any input, unlike Printable, whose escapes
        // are longer.
        const unsigned char c = static_cast<unsigned char>(fourCC >> (8 * i));
        text += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    return text;
}

}  // namespace rmsplit

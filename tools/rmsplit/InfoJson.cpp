/*
 * Renders the container model and the filter's view as one JSON object followed by a newline,
 * built in a single pass through one JsonWriter. InfoJson opens the outer object and hands the
 * writer to the helpers, which append to whatever is open at that moment, so the order of the
 * calls is the order of the output. A helper closes what it opens, and a Key has to be followed by
 * exactly one value. Numbers go out unscaled, as the model holds them. Bytes from the file go
 * through String, text that is already UTF-8 through Utf8.
 */
#include "realmedia/codec/RealVideoHeader.h"
#include "tools/rmsplit/HResultNames.h"
#include "tools/rmsplit/InfoReport.h"
#include "tools/rmsplit/JsonWriter.h"
#include "tools/rmsplit/MediaTypeReport.h"
#include "tools/rmsplit/RealAudioSummary.h"

namespace rmsplit {

namespace {

// A header that ends early still gives a realVideo object, only with fewer members, down to none.
// A missing key therefore means "not stored", which a reader must not confuse with a stored 0.
void RealVideoJson(JsonWriter& j, const RMStreamHeader& s) {
    const RealVideoHeader h =
        ParseRealVideoHeader(s.TypeSpecificData.data(), s.TypeSpecificData.size());
    j.Key("realVideo").BeginObject();
    if (h.Has(RealVideoFourCCField)) {
        j.Key("fourCC").String(FourCCText(h.FourCC));
    }
    if (h.Has(RealVideoWidth)) {
        j.Key("width").Int(h.Width);
    }
    if (h.Has(RealVideoHeight)) {
        j.Key("height").Int(h.Height);
    }
    if (h.Has(RealVideoBitCount)) {
        j.Key("bitCount").Int(h.BitCount);
    }
    // The value stays in 1/65536 of a frame per second: 25 fps appears as 1638400. The text report
    // is the one that divides.
    if (h.Has(RealVideoFrameRate)) {
        j.Key("frameRate").Int(h.FrameRate);
    }
    j.EndObject();
}

// "found" is written in either case, so a program can tell a missing RealAudio header from one
// that lacks some fields.
void RealAudioJson(JsonWriter& j, const RMStreamHeader& s) {
    const RealAudioSummary a = SummarizeRealAudio(s.TypeSpecificData);
    j.Key("realAudio").BeginObject();
    j.Key("found").Bool(a.Found);
    if (a.Found) {
        j.Key("version").Int(a.Version);
        j.Key("codecId").String(a.CodecId);
        const std::pair<const char*, std::optional<WORD>> fields[] = {{"frameSize", a.FrameSize},
                                                                      {"sampleRate", a.SampleRate},
                                                                      {"sampleSize", a.SampleSize},
                                                                      {"channels", a.Channels}};
        for (const auto& [name, value] : fields) {
            // Tests whether the optional holds a value, not whether the value is nonzero: a stored
            // 0 is still written, an absent field gets no key.
            if (value) {
                j.Key(name).Int(*value);
            }
        }
    }
    j.EndObject();
}

// One element of the "streams" array, so unlike the helpers that start with a Key it opens an
// unnamed object.
void StreamJson(JsonWriter& j, const RMStreamHeader& s) {
    j.BeginObject();
    j.Key("number").Int(s.StreamNumber);
    j.Key("name").String(s.StreamName);
    j.Key("mimeType").String(s.MimeType);
    j.Key("maxBitRate").Int(s.MaxBitRate);
    j.Key("avgBitRate").Int(s.AvgBitRate);
    j.Key("maxPacketSize").Int(s.MaxPacketSize);
    j.Key("avgPacketSize").Int(s.AvgPacketSize);
    j.Key("startTimeMs").Int(s.StartTimeMs);
    j.Key("prerollMs").Int(s.PrerollMs);
    j.Key("durationMs").Int(s.DurationMs);
    j.Key("typeSpecificDataSize").Int(static_cast<int64_t>(s.TypeSpecificData.size()));
    // Written even when zero. The text report reads a zero in either dimension as "as announced
    // (or not probed)".
    j.Key("pictureWidth").Int(s.PictureWidth);
    j.Key("pictureHeight").Int(s.PictureHeight);
    // The comparison is exact, so a stream with another MIME type keeps the common members and
    // gets no codec object.
    if (s.MimeType == kRealVideoMimeType) {
        RealVideoJson(j, s);
    } else if (s.MimeType == kRealAudioMimeType) {
        RealAudioJson(j, s);
    }
    j.EndObject();
}

// Int takes 64 bits, so an unsigned 32-bit field keeps its value: an indexOffset of 0xFFFFFFFF is
// written as 4294967295, not as -1.
void PropertiesJson(JsonWriter& j, const RMProperties& p) {
    j.Key("properties").BeginObject();
    j.Key("maxBitRate").Int(p.MaxBitRate);
    j.Key("avgBitRate").Int(p.AvgBitRate);
    j.Key("maxPacketSize").Int(p.MaxPacketSize);
    j.Key("avgPacketSize").Int(p.AvgPacketSize);
    j.Key("packetCount").Int(p.PacketCount);
    j.Key("durationMs").Int(p.DurationMs);
    j.Key("prerollMs").Int(p.PrerollMs);
    j.Key("indexOffset").Int(p.IndexOffset);
    j.Key("dataOffset").Int(p.DataOffset);
    j.Key("streamCount").Int(p.StreamCount);
    // Decimal here, while the text report shows the same flags in hex: 0x000B there is 11 here.
    j.Key("flags").Int(p.Flags);
    j.EndObject();
}

void FilterJson(JsonWriter& j, const FilterView& view) {
    j.Key("filter").BeginObject();
    j.Key("result").String(HResultName(view.Result));
    // When the connection failed, the other fields of the view were not filled in, so only the
    // result and the message are written. The object must be closed before returning, or the
    // caller's next EndObject would close this one instead of the outer one.
    if (FAILED(view.Result)) {
        j.Key("message").String(view.Message);
        j.EndObject();
        return;
    }
    j.Key("durationResult").String(HResultName(view.DurationResult));
    // In 100 ns units, so 10000000 is one second. It is written even when durationResult is a
    // failure; check that member first.
    j.Key("duration").Int(view.Duration);
    j.Key("content").BeginObject();
    for (const ContentAnswer& answer : view.Content) {
        j.Key(answer.Field).BeginObject();
        j.Key("result").String(HResultName(answer.Result));
        // The key is written once for both branches, so each of them must write a value. An answer
        // of S_OK with empty text gives "", any other result gives null.
        j.Key("text");
        if (answer.Result == S_OK) {
            j.Utf8(answer.Text);
        } else {
            j.Null();
        }
        j.EndObject();
    }
    j.EndObject();
    j.Key("pins").BeginArray();
    for (const PinDescription& pin : view.Pins) {
        j.BeginObject();
        j.Key("name").Utf8(pin.Name);
        j.Key("types").BeginArray();
        for (const CMediaType& type : pin.Types) {
            j.BeginObject();
            // MediaTypeJson writes bare members, so the object around them is opened and closed
            // here.
            MediaTypeJson(j, type);
            j.EndObject();
        }
        j.EndArray();
        j.EndObject();
    }
    j.EndArray();
    j.EndObject();
}

void ContentJson(JsonWriter& j, const RMContentDescription& c) {
    j.Key("content").BeginObject();
    j.Key("title").String(c.Title);
    j.Key("author").String(c.Author);
    j.Key("rights").String(c.Rights);
    j.Key("comment").String(c.Comment);
    j.EndObject();
}

// Adds two members to the outer object, realAudioFile and content, so that the tags sit at the
// same place as for a RealMedia file.
void RealAudioFileJson(JsonWriter& j, const CRAFile& f) {
    const RealAudioHeader& a = f.Audio;
    const RADataInfo& d = f.Data;
    j.Key("realAudioFile").BeginObject();
    j.Key("version").Int(a.Version);
    // The id arrives as printable text: "-" for four zero bytes, and \xNN for an unprintable byte,
    // whose backslash the writer then escapes once more.
    j.Key("codecId").String(RealAudioIdText(a.CodecId));
    j.Key("interleaver").String(RealAudioIdText(a.Interleaver));
    j.Key("headerSize").Int(static_cast<int64_t>(f.Stream.TypeSpecificData.size()));
    j.Key("sampleRate").Int(a.SampleRate);
    j.Key("sampleSize").Int(a.SampleSize);
    j.Key("channels").Int(a.Channels);
    j.Key("frameSize").Int(d.FrameSize);
    j.Key("blockFrames").Int(d.BlockFrames);
    j.Key("dataStart").Int(d.Start);
    // The size the header states; dataLength beside it counts whole frames only, so the two may
    // differ.
    j.Key("storedDataSize").Int(d.StoredSize);
    j.Key("dataLength").Int(d.Length);
    j.Key("bytesPerMinute").Int(d.BytesPerMinute);
    j.EndObject();
    ContentJson(j, f.Content);
}

}  // namespace

std::string InfoJson(const InfoInput& input) {
    JsonWriter j;
    j.BeginObject();
    j.Key("file").String(input.Path);
    // Must come first: for a RealAudio file File is null, and this branch returns before it would
    // be dereferenced below. With neither pointer set the function must not be called.
    if (input.AudioFile) {
        j.Key("size").Int(input.AudioFile->TotalLength());
        j.Key("result").String(HResultName(input.Outcome));
        RealAudioFileJson(j, *input.AudioFile);
        if (input.Filter) {
            FilterJson(j, *input.Filter);
        }
        j.EndObject();
        return j.Text() + "\n";
    }
    const CRMFile& f = *input.File;
    j.Key("size").Int(f.TotalLength());
    j.Key("result").String(HResultName(input.Outcome));
    j.Key("fileHeader").BeginObject();
    j.Key("fileVersion").Int(f.FileVersion);
    j.Key("headerCount").Int(f.HeaderCount);
    j.EndObject();
    PropertiesJson(j, f.Props);
    ContentJson(j, f.Content);
    j.Key("streams").BeginArray();
    for (const auto& stream : f.Streams) {
        StreamJson(j, *stream);
    }
    j.EndArray();
    j.Key("dataChunks").BeginArray();
    for (const RMDataChunkInfo& d : f.DataChunks) {
        j.BeginObject();
        j.Key("firstPacketPos").Int(d.FirstPacketPos);
        j.Key("end").Int(d.End);
        j.Key("storedSize").Int(d.StoredSize);
        j.Key("packetCount").Int(d.PacketCount);
        j.Key("nextDataOffset").Int(d.NextDataOffset);
        j.EndObject();
    }
    j.EndArray();
    j.Key("indexStream").Int(f.FindIndexStream());
    j.Key("indexEntries").BeginArray();
    // Every entry is listed, where the text report stops after 20.
    for (const RMIndexEntry& e : f.IndexEntries) {
        j.BeginObject();
        j.Key("timestampMs").Int(e.TimestampMs);
        j.Key("fileOffset").Int(e.FileOffset);
        j.Key("packetNumber").Int(e.PacketNumber);
        j.EndObject();
    }
    j.EndArray();
    j.Key("subtitleTracks").BeginArray();
    for (const RMSubtitleTrack& t : f.SubtitleTracks) {
        j.BeginObject();
        j.Key("name").String(t.Name);
        // Only the size of the track is reported, not its contents.
        j.Key("dataSize").Int(static_cast<int64_t>(t.Data.size()));
        j.EndObject();
    }
    j.EndArray();
    if (input.Filter) {
        FilterJson(j, *input.Filter);
    }
    j.EndObject();
    return j.Text() + "\n";
}

}  // namespace rmsplit

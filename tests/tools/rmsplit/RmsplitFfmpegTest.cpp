// rmsplit on files ffmpeg wrote, checked against ffmpeg reading the same files: the samples the
// filter delivers are ffmpeg's packets byte for byte, the extracted AC-3 decodes, and a file cut
// in its data plays as far as it goes.
#include "tests/tools/rmsplit/RmsplitFixture.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace {

using namespace rmsplit_test;
using rmtest::Bytes;

// A packet as ffmpeg's framemd5 lists it: its time in milliseconds and its MD5.
struct FfmpegPacket {
    // The presentation time. Lists of expected packets also hold times relative to a start
    // position, so it can be negative.
    int64_t TimeMs = 0;
    std::string Md5;
    // Lets whole vectors be compared with one EXPECT_EQ, which checks the count, the order, each
    // time and each digest together.
    bool operator==(const FfmpegPacket&) const = default;
    // GoogleTest finds this by argument-dependent lookup and prints a differing packet as
    // "40:<md5>" instead of as raw bytes.
    friend void PrintTo(const FfmpegPacket& p, std::ostream* os) {
        *os << p.TimeMs << ":" << p.Md5;
    }
};

// Encodes one file for the whole suite, since each test only reads it; whatever a test writes goes
// into the per-test folder of the base class.
class RmsplitFfmpeg : public Rmsplit {
protected:
    // Static, so it runs before a fixture object exists and can't use Shell or Dir; it calls
    // std::system itself. If no folder can be made, Made stays false and SetUp fails every test
    // with a message.
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "rmsplitffXXXXXX").string();
        // mkdtemp replaces the X's in place, which is why the pattern is a mutable string and is
        // read back afterwards.
        if (!::mkdtemp(pattern.data())) {
            return;
        }
        Files = pattern;
        // RV20 with AC-3, which RealMedia stores as DNET with its bytes swapped in pairs.
        const std::string command =
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
            "sine=frequency=440:sample_rate=48000 -t 3 -c:v rv20 -g 10 -c:a ac3 -b:a 192k "
            "-fflags +bitexact '" +
            (Files / "rv20-ac3.rm").string() + "' </dev/null >/dev/null 2>&1";
        // Zero means that the shell ran and ffmpeg succeeded; a missing ffmpeg makes the shell
        // return a nonzero status, which ends up as false here too.
        Made = std::system(command.c_str()) == 0;
    }
    static void TearDownTestSuite() {
        // With an error_code a failed removal is not thrown as an exception, so cleaning up can't
        // turn a passed run into a failed one.
        std::error_code ignored;
        fs::remove_all(Files, ignored);
    }
    void SetUp() override {
        // The base creates Dir, where Shell puts the captured output, so it has to run before any
        // command.
        Rmsplit::SetUp();
        ASSERT_TRUE(Made) << "ffmpeg could not write the test file (is it installed?)";
        // Quoted once here, so the tests paste it into command lines as it is and must not quote
        // it again.
        File = Quote(Files / "rv20-ac3.rm");
    }

    // ffmpeg's packets of one stream of the file.
    std::vector<FfmpegPacket> FfmpegPackets(int stream) {
        // With -c copy nothing is decoded: the digests are of the packets as ffmpeg's demuxer
        // hands them out, which is what the filter's samples can be compared with.
        const Outcome run = Shell("ffmpeg -nostdin -v error -i " + File +
                                  " -map 0:" + std::to_string(stream) + " -c copy -f framemd5 -");
        EXPECT_EQ(run.Status, 0) << run.Err;
        std::vector<FfmpegPacket> packets;
        std::istringstream in(run.Out);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') {
                continue;
            }
            // stream, dts, pts, duration, size, md5 (time base 1/1000)
            long long dts = 0, pts = 0, duration = 0, size = 0;
            char md5[40] = {};
            int index = 0;
            // The format's spaces match any run of padding, and %32s fits the 32 hex digits with
            // room for the terminator. A line that doesn't yield all six fields is skipped. Of the
            // two times pts is kept: "0, 80, 80, 40, 900, <md5>" becomes 80 with its digest.
            if (std::sscanf(line.c_str(), "%d, %lld, %lld, %lld, %lld, %32s", &index, &dts, &pts,
                            &duration, &size, md5) == 6) {
                packets.push_back({pts, md5});
            }
        }
        return packets;
    }

    // Brings the filter's samples into the form of FfmpegPackets. Sample times count 100 ns units,
    // so a start of 400000 becomes 40 ms; the division drops any part below a millisecond.
    static std::vector<FfmpegPacket> OurPackets(const std::vector<JsonValue>& lines, int pin) {
        std::vector<FfmpegPacket> packets;
        for (const JsonValue& sample : SamplesOf(EventsOfPin(lines, pin))) {
            packets.push_back(
                {static_cast<int64_t>(sample["start"].Number) / 10000, sample["md5"].Text});
        }
        return packets;
    }

    static inline fs::path Files;
    static inline bool Made = false;
    std::string File;
};

TEST_F(RmsplitFfmpeg, SamplesAreFfmpegsPacketsByteForByte) {
    // ffmpeg hands out RealVideo frames in the same slice-table layout and AC-3 with its bytes
    // put back in order: the filter's samples must be the same bytes at the same times.
    const std::vector<JsonValue> lines = DumpJson(File);
    const std::vector<FfmpegPacket> video = FfmpegPackets(0);
    const std::vector<FfmpegPacket> audio = FfmpegPackets(1);
    // Also keeps the comparisons below from passing on two empty lists; 3 s times 25 frames gives
    // 75.
    ASSERT_EQ(video.size(), 75u) << "3 s at 25 fps";
    EXPECT_FALSE(audio.empty());
    EXPECT_EQ(OurPackets(lines, 0), video);
    EXPECT_EQ(OurPackets(lines, 1), audio);

    // Key frames: ffprobe's K flags are the samples' sync points.
    const Outcome probe = Shell(
        "ffprobe -v error -select_streams v -show_entries packet=flags "
        "-of csv=p=0 " +
        File);
    ASSERT_EQ(probe.Status, 0);
    std::istringstream flags(probe.Out);
    const std::vector<JsonValue> samples = SamplesOf(EventsOfPin(lines, 0));
    std::string flag;
    // Stops at the shorter of the two lists; that the counts agree is already checked by the
    // comparison of the video packets above.
    for (size_t i = 0; std::getline(flags, flag) && i < samples.size(); ++i) {
        EXPECT_EQ(samples[i]["sync"].Boolean, flag[0] == 'K') << "frame " << i;
    }
}

TEST_F(RmsplitFfmpeg, AStartOnAFileWithoutIndexBeginsAtTheKeyFrameBefore) {
    // ffmpeg writes no index: the filter builds one from the video key frames, and a run from
    // 1.3 s reads from the last key frame at or before it, every stream from there on in file
    // order, with times relative to 1.3 s.
    const Outcome probe = Shell(
        "ffprobe -v error -show_entries packet=stream_index,pts,pos,flags "
        "-of csv=p=0 " +
        File);
    ASSERT_EQ(probe.Status, 0);
    struct Probed {
        int Stream;
        int64_t PtsMs;
        int64_t Pos;
        bool Key;
    };
    // Packets of both streams as ffprobe lists them, with the byte position that decides below
    // which of them a start reads.
    std::vector<Probed> probed;
    std::istringstream in(probe.Out);
    std::string line;
    while (std::getline(in, line)) {
        int stream = 0;
        long long pts = 0, pos = 0;
        char flags[8] = {};
        if (std::sscanf(line.c_str(), "%d,%lld,%lld,%7s", &stream, &pts, &pos, flags) == 4) {
            probed.push_back({stream, pts, pos, flags[0] == 'K'});
        }
    }
    constexpr int64_t kStartMs = 1300;
    // Stays -1 when no key frame qualifies, which the assertion after the loop catches.
    int64_t from = -1;
    for (const Probed& p : probed) {
        // Takes the qualifying key frame furthest into the file. The file is encoded with -g 10 at
        // 25 fps, so key frames are at most 400 ms apart; with key frames at 0, 400, 800 and 1200
        // ms, a start at 1300 ms picks the one at 1200.
        if (p.Stream == 0 && p.Key && p.PtsMs <= kStartMs && p.Pos > from) {
            from = p.Pos;
        }
    }
    ASSERT_GT(from, 0);
    const std::vector<JsonValue> lines = DumpJson(File, "--start 1.3");
    for (int stream : {0, 1}) {
        SCOPED_TRACE("stream " + std::to_string(stream));
        std::vector<FfmpegPacket> all = FfmpegPackets(stream);
        std::vector<FfmpegPacket> want;
        // Index into this stream's list from framemd5. The two ffmpeg tools are matched by
        // position: the n-th probed packet of a stream is the n-th entry of that list.
        size_t n = 0;
        for (const Probed& p : probed) {
            if (p.Stream != stream) {
                continue;
            }
            ASSERT_LT(n, all.size());
            // Chosen by place in the file, not by time: an audio packet stored after the key frame
            // is expected even if it is earlier than the start, and one stored before the key
            // frame is not.
            if (p.Pos >= from) {
                // Times become relative to the start, so a frame at 1200 ms is expected at -100.
                want.push_back({all[n].TimeMs - kStartMs, all[n].Md5});
            }
            // Advances for packets that are not wanted as well; otherwise later digests would be
            // paired with the wrong packets.
            ++n;
        }
        ASSERT_FALSE(want.empty());
        std::vector<FfmpegPacket> got;
        for (const JsonValue& sample : SamplesOf(EventsOfPin(lines, stream))) {
            const int64_t start = static_cast<int64_t>(sample["start"].Number);
            // Whole milliseconds make the division below exact, for negative times too: -1000000
            // becomes -100.
            EXPECT_EQ(start % 10000, 0);
            // Preroll must be set on exactly the samples before the requested time; a sample at 0
            // is already part of what was asked for.
            EXPECT_EQ(sample["preroll"].Boolean, start < 0);
            got.push_back({start / 10000, sample["md5"].Text});
        }
        EXPECT_EQ(got, want);
        // The pin's second event carries the absolute start, 1300 ms or 13000000 units, while the
        // samples that follow count from it.
        EXPECT_EQ(EventsOfPin(lines, stream)[1]["start"].Number, kStartMs * 10000);
    }
}

TEST_F(RmsplitFfmpeg, TheMetadataFfmpegStoresIsWhatTheFilterAnswersForPlayers) {
    // ffmpeg stores title, author, copyright and comment in the content description, as the
    // UTF-8 bytes it was given; players get that text, as ffmpeg itself shows it.
    const std::string tagged = Quote(Dir / "tagged.rm");
    const std::string bare = Quote(Dir / "bare.rm");
    const std::string write =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=10 -t 1 -c:v rv20 "
        "-fflags +bitexact ";
    // A hex escape takes in every hex digit that follows, so each one here ends before a space, a
    // quote or a letter beyond f; keep that when changing the texts. The comment's first character
    // takes four bytes in UTF-8 and a surrogate pair in UTF-16.
    ASSERT_EQ(Shell(write +
                    "-metadata title='Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC' "
                    "-metadata author='Zo\xC3\xAB' -metadata copyright='(c) 2024' "
                    "-metadata comment='\xF0\x9F\x8E\xB5 na\xC3\xAFve' " +
                    tagged)
                  .Status,
              0);
    ASSERT_EQ(Shell(write + bare).Status, 0);
    struct Field {
        const char* Name;
        std::string Text;  // UTF-8; empty: VFW_E_NOT_FOUND
    };
    // The names asked for differ from ffmpeg's keys: author is answered as authorName and comment
    // as description. The bare file covers the same four fields when nothing was stored.
    const struct {
        std::string File;
        std::vector<Field> Fields;
    } cases[] = {
        {tagged,
         {{"title", "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC"},
          {"authorName", "Zo\xC3\xAB"},
          {"copyright", "(c) 2024"},
          {"description", "\xF0\x9F\x8E\xB5 na\xC3\xAFve"}}},
        {bare, {{"title", ""}, {"authorName", ""}, {"copyright", ""}, {"description", ""}}}};
    for (const auto& c : cases) {
        const Outcome run = Exec("info " + c.File + " --json");
        ASSERT_EQ(run.Status, 0) << run.Err;
        JsonValue doc;
        ASSERT_TRUE(MiniJson::Parse(run.Out, doc)) << run.Out;
        const JsonValue& content = doc["filter"]["content"];
        for (const Field& field : c.Fields) {
            const JsonValue& answer = content[field.Name];
            EXPECT_EQ(answer["result"].Text, field.Text.empty() ? "VFW_E_NOT_FOUND" : "S_OK")
                << c.File << " " << field.Name;
            // A field that isn't there is JSON null rather than an empty string, so the output
            // tells the two apart.
            EXPECT_EQ(answer["text"].Type,
                      field.Text.empty() ? JsonValue::Kind::Null : JsonValue::Kind::String);
            EXPECT_EQ(answer["text"].Text, field.Text) << c.File << " " << field.Name;
        }
    }
}

TEST_F(RmsplitFfmpeg, ExtractedAc3IsWhatFfmpegExtractsAndDecodes) {
    const fs::path out = Dir / "out";
    const Outcome run = Exec("extract " + File + " -o " + Quote(out));
    ASSERT_EQ(run.Status, 0) << run.Err;
    ASSERT_TRUE(fs::exists(out / "pin1.ac3")) << run.Out;
    const Outcome reference = Shell("ffmpeg -nostdin -v error -y -i " + File +
                                    " -map 0:a -c copy -f ac3 " + Quote(Dir / "reference.ac3"));
    ASSERT_EQ(reference.Status, 0) << reference.Err;
    // Compares the raw files, so a wrong byte order, a lost frame or an extra header would show
    // here before anything is decoded.
    EXPECT_EQ(ReadBytes(out / "pin1.ac3"), ReadBytes(Dir / "reference.ac3"));

    // It decodes, to the same sound as decoding the RealMedia file itself.
    const Outcome ours =
        Shell("ffmpeg -nostdin -v error -i " + Quote(out / "pin1.ac3") + " -f md5 -");
    // Without -c copy ffmpeg decodes the audio and the digest is of the resulting sound.
    const Outcome theirs = Shell("ffmpeg -nostdin -v error -i " + File + " -map 0:a -f md5 -");
    ASSERT_EQ(ours.Status, 0) << ours.Err;
    // ffmpeg can report damaged frames and still exit with 0, so its error output has to be empty
    // as well.
    EXPECT_TRUE(ours.Err.empty()) << ours.Err;
    ASSERT_EQ(theirs.Status, 0) << theirs.Err;
    // Rules out that the two outputs are equal only because neither holds a digest.
    EXPECT_EQ(ours.Out.rfind("MD5=", 0), 0u) << ours.Out;
    EXPECT_EQ(ours.Out, theirs.Out);

    // The video went into the RMSF framing: a 60-byte header with a 122-byte format block, then
    // one record per frame.
    const Bytes framed = ReadBytes(out / "pin0.RV20.rmsf");
    ASSERT_GT(framed.size(), 60u);
    EXPECT_EQ(std::string(framed.begin(), framed.begin() + 4), "RMSF");
    size_t records = 0;
    // The format block's size is a little-endian 16-bit value at byte 56; with 122 bytes the first
    // record starts at 182.
    size_t at = 60 + (framed[56] | (framed[57] << 8));
    while (at + 24 <= framed.size()) {
        // A record has 24 bytes before its data, and the first three hold the data size, low byte
        // first: 10 27 00 is 10000, so the next record is 10024 bytes on. A size reaching past the
        // end stops the loop and fails the check of the final position.
        const size_t size = framed[at] | (framed[at + 1] << 8) | (size_t{framed[at + 2]} << 16);
        at += 24 + size;
        ++records;
    }
    EXPECT_EQ(at, framed.size());
    EXPECT_EQ(records, FfmpegPackets(0).size());
}

TEST_F(RmsplitFfmpeg, DnetConnectedAsItselfKeepsTheStoredByteOrder) {
    const std::vector<JsonValue> ac3 = SamplesOf(EventsOfPin(DumpJson(File, "--data"), 1));
    // The argument reads pin=type, both counted from zero: pin 1 connects with its second type
    // instead of the AC-3 one it uses by default.
    const std::vector<JsonValue> lines = DumpJson(File, "--data --type 1=1");
    const std::vector<JsonValue> dnet = SamplesOf(EventsOfPin(lines, 1));
    EXPECT_EQ(EventsOfPin(lines, 1).front()["subtype"].Text,
              "{54454E44-0000-0010-8000-00AA00389B71}");
    ASSERT_EQ(dnet.size(), ac3.size());
    ASSERT_FALSE(dnet.empty());
    for (size_t i = 0; i < dnet.size(); ++i) {
        const std::string& stored = dnet[i]["data"].Text;
        const std::string& swapped = ac3[i]["data"].Text;
        ASSERT_EQ(stored.size(), swapped.size());
        std::string unswapped = swapped;
        // The data is hexadecimal text, so a pair of bytes is four characters and its halves trade
        // places: "0B77" becomes "770B". A last odd byte stays where it is.
        for (size_t byte = 0; byte + 4 <= unswapped.size(); byte += 4) {
            std::swap_ranges(unswapped.begin() + static_cast<std::ptrdiff_t>(byte),
                             unswapped.begin() + static_cast<std::ptrdiff_t>(byte + 2),
                             unswapped.begin() + static_cast<std::ptrdiff_t>(byte + 2));
        }
        EXPECT_EQ(stored, unswapped) << "packet " << i;
        // Makes sure that the two connections really deliver different bytes.
        EXPECT_NE(dnet[i]["md5"].Text, ac3[i]["md5"].Text);
    }
}

TEST_F(RmsplitFfmpeg, AFileCutInItsDataPlaysAsFarAsItGoes) {
    const Bytes whole = ReadBytes(Files / "rv20-ac3.rm");
    // ffmpeg writes the headers first, so keeping three fifths of the bytes leaves them whole and
    // ends inside the packets.
    const std::string cut =
        Write("cut.rm", Bytes(whole.begin(), whole.begin() + whole.size() * 3 / 5));
    const std::vector<JsonValue> full = DumpJson(File);
    const std::vector<JsonValue> part = DumpJson(cut);
    for (int pin : {0, 1}) {
        SCOPED_TRACE("pin " + std::to_string(pin));
        const std::vector<FfmpegPacket> all = OurPackets(full, pin);
        const std::vector<FfmpegPacket> some = OurPackets(part, pin);
        ASSERT_FALSE(some.empty());
        EXPECT_LT(some.size(), all.size());
        // What is delivered must be a prefix of the full run. A packet cut short and sent anyway
        // would have another digest and fail here.
        EXPECT_EQ(some, std::vector<FfmpegPacket>(all.begin(), all.begin() + some.size()));
        EXPECT_EQ(EventsOfPin(part, pin).back()["event"].Text, "eos");
    }
    // The cut file's properties announce the whole duration; its scan finds less and the graph
    // hears of it once.
    auto graphEvents = [](const std::vector<JsonValue>& lines) {
        // Graph events carry no pin, so EventsOfPin never returns them and they are picked from
        // all lines.
        std::vector<JsonValue> found;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                     [](const JsonValue& line) { return line["event"].Text == "graph"; });
        return found;
    };
    const std::vector<JsonValue> changes = graphEvents(part);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0]["code"].Text, "EC_LENGTH_CHANGED");
    const std::vector<JsonValue> fullChanges = graphEvents(full);
    // The whole file may also cause one such event or none; its duration is compared only if there
    // is one.
    ASSERT_LE(fullChanges.size(), 1u);
    if (!fullChanges.empty()) {
        EXPECT_LT(changes[0]["duration"].Number, fullChanges[0]["duration"].Number);
    }
    const Outcome play = Exec("play " + cut);
    EXPECT_EQ(play.Status, 0) << play.Err;
}

// ADTS frames as ffmpeg writes them: their raw access units and the AudioSpecificConfig their
// headers stand for.
struct AdtsStream {
    std::vector<Bytes> Units;
    Bytes AudioSpecificConfig;
};

// Walks from header to header and keeps only the payloads, so two streams can be compared even if
// their headers differ in detail.
AdtsStream SplitAdts(const Bytes& adts) {
    AdtsStream stream;
    size_t at = 0;
    // A header is at least 7 bytes and starts with twelve set bits. The subtraction can't wrap,
    // because a frame is only stepped over once its length is known to fit.
    while (adts.size() - at >= 7 && adts[at] == 0xFF && (adts[at + 1] & 0xF0) == 0xF0) {
        const size_t header = (adts[at + 1] & 1) ? 7 : 9;  // protection_absent
        // The 13-bit length is spread over three bytes and includes the header: 80 2E 7F gives 0 +
        // 368 + 3 = 371.
        const size_t length =
            ((adts[at + 3] & 3u) << 11) | (size_t{adts[at + 4]} << 3) | (adts[at + 5] >> 5);
        if (length < header || length > adts.size() - at) {
            break;
        }
        // Taken from the first frame only. Header bytes 50 80 give object type 1 + 1 = 2,
        // frequency index 4 and 2 channels, packed as 5, 4 and 4 bits into 12 10.
        if (stream.AudioSpecificConfig.empty()) {
            const unsigned objectType = (adts[at + 2] >> 6) + 1;
            const unsigned frequency = (adts[at + 2] >> 2) & 15;
            const unsigned channels = ((adts[at + 2] & 1) << 2) | (adts[at + 3] >> 6);
            stream.AudioSpecificConfig = {
                static_cast<BYTE>((objectType << 3) | (frequency >> 1)),
                static_cast<BYTE>(((frequency & 1) << 7) | (channels << 3))};
        }
        stream.Units.emplace_back(adts.begin() + static_cast<std::ptrdiff_t>(at + header),
                                  adts.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    // Leaving the loop early for a bad sync or length leaves the position short of the end and
    // fails here.
    EXPECT_EQ(at, adts.size()) << "ffmpeg's ADTS stream splits into whole frames";
    return stream;
}

TEST_F(RmsplitFfmpeg, ExtractedAacIsAnAdtsStreamFfmpegDecodes) {
    // Real AAC from ffmpeg, stored as a RAAC stream by the test writer, four units a packet.
    const fs::path original = Dir / "original.aac";
    ASSERT_EQ(Shell("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=1000:sample_rate=44100 "
                    "-t 2 -ac 2 -c:a aac -b:a 96k -f adts " +
                    Quote(original))
                  .Status,
              0);
    const AdtsStream aac = SplitAdts(ReadBytes(original));
    // Two seconds at 44100 Hz in units of 1024 samples are about 86 units, so 40 is a cautious
    // lower bound that still fills many packets.
    ASSERT_GT(aac.Units.size(), 40u);
    ASSERT_EQ(aac.AudioSpecificConfig, (Bytes{0x12, 0x10})) << "AAC LC, 44100 Hz, stereo";

    constexpr size_t kUnitsPerPacket = 4;
    std::vector<rmtest::PacketParams> packets;
    DWORD largest = 0;
    for (size_t first = 0; first < aac.Units.size(); first += kUnitsPerPacket) {
        const std::vector<Bytes> units(
            aac.Units.begin() + static_cast<std::ptrdiff_t>(first),
            aac.Units.begin() +
                static_cast<std::ptrdiff_t>(std::min(first + kUnitsPerPacket, aac.Units.size())));
        // A unit lasts 1024 samples, so the packet starting at unit 4 is stamped 4096000 / 44100 =
        // 92 ms, rounded down.
        packets.push_back({.StreamNumber = 0,
                           .TimestampMs = static_cast<DWORD>(first * 1024 * 1000 / 44100),
                           .Flags = rmtest::kKeyFrame,
                           .Payload = rmtest::AacPayload(units)});
        largest = std::max(largest, static_cast<DWORD>(12 + packets.back().Payload.size()));
    }
    rmtest::RMWriter w;
    w.FileHeader({.HeaderCount = 3});
    RMProperties props;
    props.DurationMs = 2000;
    props.StreamCount = 1;
    props.MaxPacketSize = largest;
    props.PacketCount = static_cast<DWORD>(packets.size());
    w.Properties(props);
    w.MediaProperties({.StreamNumber = 0,
                       .MaxPacketSize = largest,
                       .DurationMs = 2000,
                       .StreamName = "AAC",
                       .MimeType = kRealAudioMimeType,
                       .TypeSpecificData = rmtest::RealAudioTypeSpecific(
                           {.Version = 5,
                            .CodecId = "raac",
                            .SampleRate = 44100,
                            .SampleSize = 16,
                            .Channels = 2,
                            .CodecData = rmtest::AacCodecData(aac.AudioSpecificConfig)})});
    w.Data({.Packets = packets});
    w.FillPropertiesOffsets();
    const std::string file = Write("aac.rm", w.Build());

    const fs::path out = Dir / "out";
    const Outcome run = Exec("extract " + file + " -o " + Quote(out));
    ASSERT_EQ(run.Status, 0) << run.Err;
    const AdtsStream extracted = SplitAdts(ReadBytes(out / "pin0.aac"));
    EXPECT_EQ(extracted.AudioSpecificConfig, aac.AudioSpecificConfig);
    // The units must come back one by one and unchanged, although they were stored four to a
    // packet, with fewer in the last one if they don't divide evenly.
    EXPECT_EQ(extracted.Units, aac.Units);

    const Outcome ours =
        Shell("ffmpeg -nostdin -v error -i " + Quote(out / "pin0.aac") + " -f md5 -");
    const Outcome theirs = Shell("ffmpeg -nostdin -v error -i " + Quote(original) + " -f md5 -");
    ASSERT_EQ(ours.Status, 0) << ours.Err;
    EXPECT_TRUE(ours.Err.empty()) << ours.Err;
    EXPECT_EQ(ours.Out.rfind("MD5=", 0), 0u);
    EXPECT_EQ(ours.Out, theirs.Out) << "the same sound as ffmpeg's own file";
}

}  // namespace

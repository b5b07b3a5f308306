// bench/add-index.py, which gives the benchmarks a copy of an ffmpeg file with an index chunk: the
// copy's index is the one a careful muxer writes (one entry per key frame of the stream the filter
// seeks by), the filter plays the copy as it plays the original, ffmpeg reads the same packets
// from it, and a file the tool cannot index is refused and leaves nothing behind.
#include "tests/support/TestStreams.h"
#include "tests/tools/rmsplit/RmsplitFixture.h"
#include "tests/support/FfmpegFile.h"
#include "realmedia/writer/SampleFile.h"

#include <functional>
#include <set>
#include <tuple>
#include <utility>

namespace {

using namespace rmsplit_test;
using rmsplittest::WholeFrame;
using rmtest::Bytes;

const std::string kTool = "python3 '" RMS_SOURCE_DIR "/bench/add-index.py'";

// A file without an index, and its twin: the same packets at the same places, followed by the
// index chunks a careful muxer writes.
struct Twins {
    Bytes Plain;
    Bytes Indexed;
    size_t PacketsEnd = 0;  // where the plain file's last packet ends
};

struct IndexCase {
    std::string Name;
    std::function<Twins()> Make;
    int IndexStream = 0;
    double SeekSeconds = 0;
    friend void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.Name; }
};

Twins SampleTwins(rmtest::SampleFileParams params) {
    params.WithIndex = false;
    Twins twins{.Plain = rmtest::BuildSampleFile(params).File};
    params.WithIndex = true;
    twins.Indexed = rmtest::BuildSampleFile(params).File;
    twins.PacketsEnd = twins.Plain.size();
    return twins;
}

// Video in two data chunks, a key frame split over two packets of one time among them. With
// `ffmpegTail`, the last chunk's size overshoots the file by 10 bytes and 8 zero bytes follow its
// packets, as ffmpeg writes them.
Twins TwoChunkTwins(bool ffmpegTail) {
    const Bytes frame = rmtest::Filler(40);
    const std::vector<std::vector<rmtest::PacketParams>> chunks = {
        {WholeFrame(0, 0, frame, true), WholeFrame(0, 100, frame, false),
         WholeFrame(0, 200, frame, true), WholeFrame(0, 200, frame, true)},
        {WholeFrame(0, 300, frame, false), WholeFrame(0, 400, frame, true),
         WholeFrame(0, 500, frame, false)}};
    auto build = [&](bool plain) {
        rmtest::RMWriter w;
        w.FileHeader({.HeaderCount = 4}).Properties({.DurationMs = 600});
        w.MediaProperties(rmsplittest::VideoStream(0, {.FourCC = "RV30"}));
        w.Data({.Packets = chunks[0]});
        rmtest::DataChunkParams last{.Packets = chunks[1]};
        if (plain && ffmpegTail) {
            size_t size = 18;
            for (const rmtest::PacketParams& p : chunks[1]) {
                size += 12 + p.Payload.size();
            }
            last.Header.Size = static_cast<DWORD>(size + 8 + 10);
        }
        w.Data(last);
        const size_t end = w.Size();
        if (plain && ffmpegTail) {
            w.Raw(Bytes(8, 0));
        } else if (!plain) {
            w.Index({.StreamNumber = 0, .Entries = w.KeyFrameIndex(0)});
        }
        w.FillPropertiesOffsets();
        return std::make_pair(w.Build(), end);
    };
    Twins twins;
    std::tie(twins.Plain, twins.PacketsEnd) = build(true);
    twins.Indexed = build(false).first;
    return twins;
}

using Entry = std::tuple<int64_t, int64_t, int64_t>;  // time, offset, packet number

std::vector<Entry> EntriesOf(const JsonValue& info) {
    std::vector<Entry> entries;
    for (const JsonValue& e : info["indexEntries"].Items) {
        entries.emplace_back(static_cast<int64_t>(e["timestampMs"].Number),
                             static_cast<int64_t>(e["fileOffset"].Number),
                             static_cast<int64_t>(e["packetNumber"].Number));
    }
    return entries;
}

// Every pin's samples as "pin start md5" lines, in each pin's order.
std::vector<std::string> SamplesByPin(const std::vector<JsonValue>& lines) {
    std::vector<std::string> samples;
    for (int pin = 0; pin < 8; ++pin) {
        for (const JsonValue& s : SamplesOf(EventsOfPin(lines, pin))) {
            samples.push_back(std::to_string(pin) + " " +
                              std::to_string(static_cast<int64_t>(s["start"].Number)) + " " +
                              s["md5"].Text);
        }
    }
    return samples;
}

class AddIndexTool : public Rmsplit {
protected:
    // Runs the tool on IN, writing OUT (both in the scratch folder).
    Outcome AddIndex(const std::string& in, const std::string& out) {
        return Shell(kTool + " " + Quote(Dir / in) + " " + Quote(Dir / out));
    }
    JsonValue Info(const std::string& name) {
        const Outcome run = Exec("info " + Quote(Dir / name) + " --json");
        EXPECT_EQ(run.Status, 0) << run.Err;
        JsonValue info;
        EXPECT_TRUE(MiniJson::Parse(run.Out, info)) << run.Out;
        return info;
    }
    // The copy plays as the original does, from the start and after a seek.
    void ExpectSamePlay(const std::string& original, const std::string& copy, double seek) {
        for (const std::string& args : {std::string(), "--start " + std::to_string(seek)}) {
            const auto ours = SamplesByPin(DumpJson(Quote(Dir / copy), args));
            EXPECT_FALSE(ours.empty()) << args;
            EXPECT_EQ(ours, SamplesByPin(DumpJson(Quote(Dir / original), args))) << args;
        }
    }
};

class AddIndexLayouts : public AddIndexTool, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(AddIndexLayouts, TheCopyHasTheIndexACarefulMuxerWritesAndPlaysAsTheOriginal) {
    const Twins twins = GetParam().Make();
    Write("plain.rm", twins.Plain);
    Write("twin.rm", twins.Indexed);
    const Outcome run = AddIndex("plain.rm", "copy.rm");
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(run.Err.empty()) << run.Err;

    const JsonValue copy = Info("copy.rm");
    const JsonValue twin = Info("twin.rm");
    const JsonValue plain = Info("plain.rm");
    EXPECT_EQ(copy["indexStream"].Number, GetParam().IndexStream);
    ASSERT_FALSE(EntriesOf(twin).empty());
    EXPECT_EQ(EntriesOf(copy), EntriesOf(twin));
    EXPECT_EQ(copy["properties"]["indexOffset"].Number, static_cast<double>(twins.PacketsEnd));
    EXPECT_EQ(copy["fileHeader"]["headerCount"].Number,
              plain["fileHeader"]["headerCount"].Number + 1);
    EXPECT_EQ(copy["dataChunks"].Items.size(), plain["dataChunks"].Items.size());
    ExpectSamePlay("plain.rm", "copy.rm", GetParam().SeekSeconds);
}

INSTANTIATE_TEST_SUITE_P(
    Files, AddIndexLayouts,
    ::testing::Values(IndexCase{"VideoAudioAndSubtitle", [] { return SampleTwins({}); }, 0, 2.5},
                      IndexCase{"AudioOnly", [] { return SampleTwins({.Video = false}); }, 1, 2.5},
                      IndexCase{"TwoDataChunks", [] { return TwoChunkTwins(false); }, 0, 0.45},
                      IndexCase{"OvershootingChunkAndTrailer", [] { return TwoChunkTwins(true); },
                                0, 0.45}),
    [](const auto& param) { return param.param.Name; });

// The packet header at `offset`: "stream time key" (key 1 when its key-frame flag is set).
std::string PacketAt(const Bytes& file, int64_t offset) {
    if (offset < 0 || static_cast<size_t>(offset) + 12 > file.size()) {
        return "none";
    }
    const BYTE* h = file.data() + offset;
    auto u = [h](int at, int size) {
        uint64_t value = 0;
        for (int i = 0; i < size; ++i) {
            value = (value << 8) | h[at + i];
        }
        return value;
    };
    if (u(0, 2) > 1) {
        return "not a packet header";
    }
    return std::to_string(u(4, 2)) + " " + std::to_string(u(6, 4)) + " " +
           std::to_string((h[11] & rmtest::kKeyFrame) ? 1 : 0);
}

// On a file ffmpeg wrote, the entries are ffmpeg's own key frames of the video stream, each at
// the header of a key-frame packet of that time, and ffmpeg reads the same packets from the copy.
TEST_F(AddIndexTool, AnFfmpegFileGetsFfmpegsKeyFramesAndStaysReadableByFfmpeg) {
    const std::optional<Bytes> made = rmrobust::MakeFfmpegFile(
        "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=sample_rate=48000 -t 3 "
        "-c:v rv20 -g 10 -c:a ac3 -b:a 192k");
    ASSERT_TRUE(made) << "ffmpeg could not write the test file (is it installed?)";
    Write("made.rm", *made);
    const Outcome run = AddIndex("made.rm", "copy.rm");
    ASSERT_EQ(run.Status, 0) << run.Err;

    const Outcome keys =
        Shell("ffprobe -v error -select_streams v:0 -show_entries packet=pts,flags -of csv " +
              Quote(Dir / "made.rm"));
    ASSERT_EQ(keys.Status, 0) << keys.Err;
    std::vector<int64_t> expected;
    std::istringstream lines(keys.Out);
    std::string line;
    while (std::getline(lines, line)) {
        long long pts = 0;
        char flags[8] = {};
        if (std::sscanf(line.c_str(), "packet,%lld,%7s", &pts, flags) == 2 && flags[0] == 'K') {
            expected.push_back(pts);
        }
    }
    ASSERT_GT(expected.size(), 1u) << keys.Out;
    const Bytes copyBytes = ReadBytes(Dir / "copy.rm");
    std::vector<int64_t> times;
    for (const auto& [time, offset, number] : EntriesOf(Info("copy.rm"))) {
        times.push_back(time);
        EXPECT_EQ(PacketAt(copyBytes, offset), "0 " + std::to_string(time) + " 1") << offset;
    }
    EXPECT_EQ(times, expected);

    const std::string framemd5 = " -map 0 -c copy -f framemd5 -";
    const Outcome original =
        Shell("ffmpeg -nostdin -v error -i " + Quote(Dir / "made.rm") + framemd5);
    const Outcome copy = Shell("ffmpeg -nostdin -v error -i " + Quote(Dir / "copy.rm") + framemd5);
    ASSERT_EQ(copy.Status, 0) << copy.Err;
    EXPECT_TRUE(copy.Err.empty()) << copy.Err;
    EXPECT_EQ(copy.Out, original.Out);
    ExpectSamePlay("made.rm", "copy.rm", 1.5);
}

struct RefusedCase {
    std::string Name;
    std::function<Bytes()> Make;
    std::string Reason;
    friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.Name; }
};

class AddIndexRefusals : public AddIndexTool, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(AddIndexRefusals, NamesTheReasonAndWritesNothing) {
    Write("in.rm", GetParam().Make());
    const Outcome run = AddIndex("in.rm", "out.rm");
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(OneLine(run.Err)) << run.Err;
    EXPECT_NE(run.Err.find(GetParam().Reason), std::string::npos) << run.Err;
    EXPECT_FALSE(fs::exists(Dir / "out.rm"));
    EXPECT_FALSE(fs::exists(Dir / "out.rm.part"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, AddIndexRefusals,
    ::testing::Values(RefusedCase{"Indexed", [] { return rmtest::BuildSampleFile({}).File; },
                                  "index chunk"},
                      RefusedCase{"NotRealMedia",
                                  [] {
                                      Bytes riff(64, 0);
                                      std::copy_n("RIFF", 4, riff.begin());
                                      return riff;
                                  },
                                  "not a RealMedia file"},
                      RefusedCase{"CutInsideItsPackets",
                                  [] {
                                      Bytes file =
                                          rmtest::BuildSampleFile({.WithIndex = false}).File;
                                      file.resize(file.size() - 5);
                                      return file;
                                  },
                                  "ends inside its packets"}),
    [](const auto& param) { return param.param.Name; });

}  // namespace

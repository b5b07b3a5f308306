// Files no one here wrote: RealMedia files that ffmpeg makes at test time (RV10 and RV20 video,
// AC-3 audio, which ffmpeg stores under the codec id "dnet"). Every frame the RealVideo pin
// delivers must be byte-identical to the packet ffmpeg's own demuxer gives for it, at the same
// time; so must every sample of the pin connected with the AC-3 type, and those samples must
// decode with ffmpeg without an error. ffmpeg is required: without it these tests fail.
#include "tests/realmedia/splitter/NewSplitter.h"
#include "realmedia/splitter/StreamMediaTypes.h"
#include "host/graph/Graph.h"
#include "host/Md5.h"
#include "tests/support/GraphWait.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs a shell command; its exit status, with standard output and error in `output`.
int RunCommand(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        return -1;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, got);
    }
    return pclose(pipe);
}

// One packet line of ffmpeg's framemd5 output, its time in 100-ns units.
struct FfmpegPacket {
    REFERENCE_TIME Time = 0;
    LONG Size = 0;
    std::string Md5;
};

// Parses "#tb 0: N/D" and the lines "stream, dts, pts, duration, size, hash".
std::vector<FfmpegPacket> ParseFrameMd5(const std::string& text) {
    std::vector<FfmpegPacket> packets;
    long long num = 1, den = 1;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("#tb 0:", 0) == 0) {
            EXPECT_EQ(std::sscanf(line.c_str(), "#tb 0: %lld/%lld", &num, &den), 2) << line;
            continue;
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        int stream = 0;
        long long dts = 0, pts = 0, duration = 0, size = 0;
        char hash[64] = {};
        if (std::sscanf(line.c_str(), "%d, %lld, %lld, %lld, %lld, %63s", &stream, &dts, &pts,
                        &duration, &size, hash) != 6) {
            ADD_FAILURE() << "unexpected framemd5 line: " << line;
            continue;
        }
        packets.push_back({pts * 10000000 * num / den, static_cast<LONG>(size), hash});
    }
    return packets;
}

class FfmpegFiles : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        std::string output;
        ASSERT_EQ(RunCommand("ffmpeg -version", output), 0) << "ffmpeg is needed for these tests";
        std::string pattern = (fs::temp_directory_path() / "rmsplit-ffmpeg-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Dir = pattern;
    }
    void TearDown() override {
        Graph.Teardown();
        if (!Dir.empty()) {
            std::error_code ignored;
            fs::remove_all(Dir, ignored);
        }
    }

    // Five seconds of test picture and a sine tone, the given video codec and AC-3 audio.
    std::string MakeFile(const std::string& videoCodec) {
        const std::string path = (Dir / ("in-" + videoCodec + ".rm")).string();
        std::string output;
        const int status = RunCommand(
            "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine -t 5 "
            "-c:v " +
                videoCodec + " -c:a ac3 -fflags +bitexact " + path,
            output);
        EXPECT_EQ(status, 0) << output;
        return path;
    }

    std::vector<FfmpegPacket> FfmpegPackets(const std::string& path, const char* map) {
        std::string output;
        const std::string list = (Dir / "framemd5.txt").string();
        EXPECT_EQ(RunCommand(std::string("ffmpeg -v error -y -i ") + path + " -map " + map +
                                 " -c copy -f framemd5 " + list,
                             output),
                  0)
            << output;
        std::ifstream in(list);
        std::stringstream text;
        text << in.rdbuf();
        return ParseFrameMd5(text.str());
    }

    // Plays the file to its end: video with its first type, audio with the AC-3 type.
    void Play(const std::string& path) {
        ASSERT_EQ(rmsplittest::NewSplitter(Filter), S_OK);
        ASSERT_EQ(Graph.AddFilter(Filter.Get()), S_OK);
        ASSERT_EQ(Graph.ConnectSourceFile(path), S_OK);
        ASSERT_EQ(Graph.PinCount(), 3) << "video, audio, input";
        ASSERT_EQ(Graph.ConnectOutputs(), S_OK);
        ASSERT_EQ(Graph.Run(), S_OK);
        ASSERT_TRUE(Graph.WaitForEndOfStream(kGraphWait));
    }

    std::vector<SinkEvent> Samples(int pin) const {
        return OfKind(Graph.Sink(pin)->Events(), SinkEventKind::Sample);
    }

    fs::path Dir;
    ::Graph Graph;
    ComRef<IBaseFilter> Filter;
};

// Samples against ffmpeg's packets: count, then per sample size, MD5 and start time.
void ExpectSameAsFfmpeg(const std::vector<SinkEvent>& samples,
                        const std::vector<FfmpegPacket>& packets) {
    ASSERT_FALSE(packets.empty());
    ASSERT_EQ(samples.size(), packets.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i));
        EXPECT_EQ(samples[i].Length, packets[i].Size);
        EXPECT_EQ(Md5Hex(samples[i].Bytes.data(), samples[i].Bytes.size()), packets[i].Md5);
        EXPECT_EQ(samples[i].Times, SampleTimes::StartStop);
        EXPECT_EQ(samples[i].Start, packets[i].Time);
        EXPECT_EQ(samples[i].Stop, packets[i].Time + 1);
    }
}

TEST_P(FfmpegFiles, VideoFramesAreFfmpegsPacketsByteForByte) {
    const std::string path = MakeFile(GetParam());
    const std::vector<FfmpegPacket> packets = FfmpegPackets(path, "0:v");
    Play(path);
    const std::vector<SinkEvent> samples = Samples(0);
    ExpectSameAsFfmpeg(samples, packets);
    ASSERT_FALSE(samples.empty());
    EXPECT_TRUE(samples[0].IsSyncPoint);
    EXPECT_TRUE(samples[0].IsDiscontinuity);
    // Each frame starts with its slice table, whose offsets lie inside the frame data.
    for (const SinkEvent& sample : samples) {
        const size_t slices = size_t{sample.Bytes.at(0)} + 1;
        ASSERT_GE(sample.Bytes.size(), 1 + 8 * slices);
        const size_t dataSize = sample.Bytes.size() - 1 - 8 * slices;
        for (size_t i = 0; i < slices; ++i) {
            const BYTE* entry = &sample.Bytes[1 + 8 * i];
            EXPECT_EQ(entry[0] | entry[1] << 8 | entry[2] << 16 | entry[3] << 24, 1);
            EXPECT_LT(size_t(entry[4] | entry[5] << 8 | entry[6] << 16 | entry[7] << 24), dataSize);
        }
    }
}

TEST_P(FfmpegFiles, Ac3SamplesAreFfmpegsPacketsAndDecode) {
    const std::string path = MakeFile(GetParam());
    const std::vector<FfmpegPacket> packets = FfmpegPackets(path, "0:a");
    Play(path);
    ComRef<IPin> audio = Graph.Pin(1);
    AM_MEDIA_TYPE mt{};
    ASSERT_EQ(audio->ConnectionMediaType(&mt), S_OK);
    EXPECT_EQ(mt.subtype, WaveFormatTagSubtype(kAc3FormatTag)) << "connected as AC-3";
    FreeMediaType(mt);
    const std::vector<SinkEvent> samples = Samples(1);
    ExpectSameAsFfmpeg(samples, packets);

    const std::string ac3 = (Dir / "out.ac3").string();
    {
        std::ofstream out(ac3, std::ios::binary);
        for (const SinkEvent& sample : samples) {
            out.write(reinterpret_cast<const char*>(sample.Bytes.data()),
                      static_cast<std::streamsize>(sample.Bytes.size()));
        }
    }
    std::string output;
    EXPECT_EQ(RunCommand("ffmpeg -v error -i " + ac3 + " -f null -", output), 0);
    EXPECT_EQ(output, "") << "ffmpeg reports errors decoding the AC-3 samples";
}

INSTANTIATE_TEST_SUITE_P(Codecs, FfmpegFiles, ::testing::Values("rv10", "rv20"),
                         [](const auto& param) { return param.param; });

}  // namespace

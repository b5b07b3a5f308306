// Damaged and unfinished files, played whole through the filter: on writer-made and ffmpeg-made
// files, for every kind of damage a broken download, an interrupted recording or bit rot does,
// each pin receives exactly the samples the packets after the damage make (from the first whole
// packet after it), preceded by those of the packets before it, and no damaged byte reaches a
// pin. Where only counts, sizes or the index lie, every pin receives what the healthy file gives.
// A seek past the damage, on a just-opened file, lands as on the healthy file.
#include "tests/realmedia/splitter/RobustnessFixture.h"
#include "tests/support/Damage.h"
#include "tests/support/FfmpegFile.h"
#include "tests/support/TestStreams.h"
#include "tests/support/GraphWait.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using rmrobust::Playback;
using rmtest::Bytes;
using rmtest::DamageKind;

constexpr DWORD kFrameMs = 40;
constexpr DWORD kFrames = 500;
constexpr WORD kStrayStream = 5;

// Frame i of the video: 200 to 900 bytes, one of every 25 a key frame, travelling whole, in two
// parts and two to a packet in turn.
void AddVideo(std::vector<rmtest::PacketParams>& packets, DWORD i) {
    rmsplittest::AddVideoFrame(packets, 0, i * kFrameMs,
                               rmtest::Filler(200 + (i * 7919) % 700, i + 1), i % 25 == 0,
                               rmsplittest::PackingInTurn(i % 3));
}

// What a file may hold besides: a packet a frame of a stream whose header it lacks, and index
// entries that point this many bytes before their packets (as after an edit of its headers).
struct Extras {
    bool Strays = false;
    DWORD IndexEarlyBy = 0;
};

// RV20 video and cook audio interleaved, 20 s, in `chunks` data chunks, with an index chunk of
// the video's key frames when `indexed`.
Bytes WriterFile(size_t chunks, bool indexed, Extras extras = {}) {
    rmtest::RMWriter w;
    w.FileHeader().Properties({.DurationMs = kFrames * kFrameMs});
    w.MediaProperties(rmsplittest::VideoStream(0, {.FourCC = "RV20"}));
    w.MediaProperties(rmsplittest::AudioStream(1, {.CodecId = "cook"}));
    std::vector<rmtest::PacketParams> packets;
    for (DWORD i = 0; i < kFrames; ++i) {
        AddVideo(packets, i);
        packets.push_back(rmsplittest::AudioPacket(1, i * kFrameMs + kFrameMs / 2,
                                                   rmtest::Filler(300, i + 100000)));
        if (extras.Strays) {
            packets.push_back(rmsplittest::AudioPacket(kStrayStream, i * kFrameMs + 30,
                                                       rmtest::Filler(150, i + 200000)));
        }
    }
    rmsplittest::AddDataChunks(w, packets, chunks);
    if (indexed) {
        std::vector<rmtest::IndexEntryParams> entries = w.KeyFrameIndex(0);
        for (rmtest::IndexEntryParams& entry : entries) {
            entry.FileOffset -= extras.IndexEarlyBy;
        }
        w.Index({.StreamNumber = 0, .Entries = entries});
    }
    return w.Build();
}

struct DamageCase {
    std::string Name;
    std::function<Bytes()> Healthy;
    DamageKind Kind;
    double At = 0.4;
};

std::vector<DamageCase> Cases() {
    const std::map<std::string, std::function<Bytes()>> files{
        {"Writer", [] { return WriterFile(1, true); }},
        {"WriterThreeChunks", [] { return WriterFile(3, false); }},
        {"Ffmpeg", [] { return rmrobust::FfmpegRv20Ac3File(); }},
    };
    std::vector<DamageCase> cases;
    for (const rmtest::DamageOfFile& damage : rmtest::DamageTable()) {
        cases.push_back({damage.Name(), files.at(damage.File), damage.Kind, damage.At});
    }
    return cases;
}

std::vector<std::vector<SinkEvent>> SamplesOf(const Playback& played) {
    std::vector<std::vector<SinkEvent>> samples;
    for (const std::vector<SinkEvent>& events : played.Events) {
        samples.push_back(OfKind(events, SinkEventKind::Sample));
    }
    return samples;
}

// Every pin's samples of the file, played from the start to its end.
std::vector<std::vector<SinkEvent>> Play(const Bytes& file) {
    const Playback played = rmrobust::PlayToEnd(file);
    EXPECT_EQ(played.Connected, S_OK);
    EXPECT_TRUE(played.Ended);
    return SamplesOf(played);
}

class DamagedFiles : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedFiles, EveryPinGetsThePacketsAroundTheDamageAndNothingOfIt) {
    const DamageCase& c = GetParam();
    const Bytes healthy = c.Healthy();
    ASSERT_FALSE(healthy.empty()) << "the file could not be made (is ffmpeg installed?)";
    const rmtest::FileMap map = rmtest::MapHealthyFile(healthy);
    const std::optional<rmtest::DamagedFile> damaged = rmtest::Damage(healthy, map, c.Kind, c.At);
    ASSERT_TRUE(damaged);
    const auto got = Play(damaged->File);
    for (const auto& pin : got) {
        EXPECT_EQ(rmtest::CheckNoNoise(pin, damaged->Noise), "");
    }
    if (!damaged->TouchesPackets()) {
        EXPECT_EQ(got, Play(healthy)) << "counts, sizes and the index are claims";
        return;
    }
    std::vector<rmtest::PacketSpan> before = rmtest::PacketsBefore(map, damaged->From);
    const auto after =
        Play(rmtest::WithPackets(healthy, map, rmtest::PacketsAfter(map, damaged->To)));
    const auto whole = Play(rmtest::WithPackets(healthy, map, before));
    if (!before.empty()) {
        before.pop_back();
    }
    const auto lessOne = Play(rmtest::WithPackets(healthy, map, before));
    ASSERT_EQ(got.size(), after.size());
    for (size_t pin = 0; pin < got.size(); ++pin) {
        EXPECT_EQ(rmtest::CheckDamagedRun(got[pin], {whole[pin], lessOne[pin]}, after[pin]), "")
            << "pin " << pin;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedFiles, ::testing::ValuesIn(Cases()),
                         [](const auto& param) { return param.param.Name; });

// Opens the file, seeks while stopped (before any scan has read it) and plays to the end.
std::vector<std::vector<SinkEvent>> PlayFrom(const Bytes& file, REFERENCE_TIME start) {
    ComRef<CRMSplitter> filter = rmrobust::NewSplitter();
    ComRef<MemoryAsyncReader> reader = MemoryAsyncReader::Create(file);
    Graph graph;
    EXPECT_EQ(graph.AddFilter(filter.Get()), S_OK);
    EXPECT_EQ(graph.ConnectSource(reader.Get()), S_OK);
    EXPECT_EQ(graph.ConnectOutputs({.Sink = {.Mode = SinkMode::Digest}}), S_OK);
    EXPECT_EQ(graph.SeekTo(start), S_OK);
    EXPECT_EQ(graph.Run(), S_OK);
    EXPECT_TRUE(graph.WaitForEndOfStream(kGraphWait));
    std::vector<std::vector<SinkEvent>> samples;
    for (SinkFilter* sink : graph.Sinks()) {
        samples.push_back(OfKind(sink->Events(), SinkEventKind::Sample));
    }
    EXPECT_EQ(graph.Stop(), S_OK);
    return samples;
}

std::vector<DamageCase> SeekCases() {
    const std::vector<std::pair<std::string, std::function<Bytes()>>> files{
        {"WriterIndexed", [] { return WriterFile(1, true); }},
        {"Writer", [] { return WriterFile(1, false); }},
        {"Ffmpeg", [] { return rmrobust::FfmpegRv20Ac3File(); }},
    };
    std::vector<DamageCase> cases;
    for (const auto& [file, make] : files) {
        for (DamageKind kind :
             {DamageKind::RandomBytes, DamageKind::Zeros, DamageKind::CutOut, DamageKind::OneHeader,
              DamageKind::CountZero, DamageKind::Unfinalized}) {
            cases.push_back({file + "_" + rmtest::DamageName(kind), make, kind});
        }
    }
    return cases;
}

class SeeksPastDamage : public ::testing::TestWithParam<DamageCase> {};

// With the index, through the scan's entries or by the search of the data: the key frame at or
// before the target lies after the damage, and the run from it is the healthy file's.
TEST_P(SeeksPastDamage, LandOnTheKeyFrameOfTheHealthyFile) {
    const DamageCase& c = GetParam();
    const Bytes healthy = c.Healthy();
    ASSERT_FALSE(healthy.empty()) << "the file could not be made (is ffmpeg installed?)";
    const std::optional<rmtest::DamagedFile> damaged =
        rmtest::Damage(healthy, rmtest::MapHealthyFile(healthy), c.Kind, c.At);
    ASSERT_TRUE(damaged);
    // The properties' duration, which both files announce.
    LONGLONG duration = 0;
    {
        ComRef<CRMSplitter> filter = rmrobust::NewSplitter();
        ComRef<MemoryAsyncReader> reader = MemoryAsyncReader::Create(healthy);
        Graph graph;
        ASSERT_EQ(graph.AddFilter(filter.Get()), S_OK);
        ASSERT_EQ(graph.ConnectSource(reader.Get()), S_OK);
        ASSERT_EQ(graph.FilterSeeking()->GetDuration(&duration), S_OK);
        ASSERT_GT(duration, 0);
    }
    for (const LONGLONG target : {duration * 8 / 10, duration * 95 / 100}) {
        SCOPED_TRACE("target " + std::to_string(target / 10000) + " ms");
        const auto want = PlayFrom(healthy, target);
        EXPECT_EQ(PlayFrom(damaged->File, target), want);
        ASSERT_FALSE(want.empty());
        EXPECT_FALSE(want[0].empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SeeksPastDamage, ::testing::ValuesIn(SeekCases()),
                         [](const auto& param) { return param.param.Name; });

// Packets of a stream the file does not declare (its header lost) reach no pin and change
// nothing on the others, on a seek too: through the index, also where its entries point a few
// bytes before their packets and the chain of headers that finds the packet reads through those
// packets, and by the search of the data.
TEST(UndeclaredStream, ChangesNothingOnTheOtherPins) {
    for (const bool indexed : {true, false}) {
        SCOPED_TRACE(indexed ? "indexed" : "without an index");
        const Bytes plain = WriterFile(1, indexed);
        const Bytes strays = WriterFile(1, indexed, {.Strays = true, .IndexEarlyBy = 5});
        for (const REFERENCE_TIME target : {0LL, 16LL * 10000000, 19LL * 10000000}) {
            SCOPED_TRACE("target " + std::to_string(target / 10000) + " ms");
            const auto want = PlayFrom(plain, target);
            ASSERT_EQ(want.size(), 2u);
            EXPECT_FALSE(want[0].empty());
            EXPECT_EQ(PlayFrom(strays, target), want);
        }
    }
}

}  // namespace

namespace {

// A recording never finalized announces no duration (its properties and stream headers say 0):
// the scan's end gives it, and players hear of it.
TEST(UnfinishedRecording, TakesItsDurationFromTheScan) {
    const Bytes healthy = WriterFile(1, false);
    const std::optional<rmtest::DamagedFile> damaged =
        rmtest::Damage(healthy, rmtest::MapHealthyFile(healthy), DamageKind::Unfinalized);
    ASSERT_TRUE(damaged);
    ComRef<CRMSplitter> filter = rmrobust::NewSplitter();
    ComRef<MemoryAsyncReader> reader = MemoryAsyncReader::Create(damaged->File);
    Graph graph;
    ASSERT_EQ(graph.AddFilter(filter.Get()), S_OK);
    ASSERT_EQ(graph.ConnectSource(reader.Get()), S_OK);
    ASSERT_EQ(graph.ConnectOutputs({.Sink = {.Mode = SinkMode::CountOnly}}), S_OK);
    LONGLONG duration = -1;
    ASSERT_EQ(graph.FilterSeeking()->GetDuration(&duration), S_OK);
    EXPECT_EQ(duration, 0);
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(graph.WaitForEndOfStream(kGraphWait));
    ASSERT_TRUE(filter->WaitForIndexScan(static_cast<DWORD>(kGraphWait.count())));
    ASSERT_EQ(graph.FilterSeeking()->GetDuration(&duration), S_OK);
    // The last packet: the audio packet after the last frame.
    EXPECT_EQ(duration, RMMsToTime((kFrames - 1) * kFrameMs + kFrameMs / 2));
    EXPECT_EQ(graph.Events().Events(), (std::vector<GraphEvent>{{EC_LENGTH_CHANGED, 0, 0}}));
    EXPECT_EQ(graph.Stop(), S_OK);
}

}  // namespace

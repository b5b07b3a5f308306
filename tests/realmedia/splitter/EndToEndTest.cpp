// The RealMedia splitter in the in-process graph, with files from the test writer: whole runs,
// subtitle tracks first in every run, seeks while running, Stop and Pause/Run cycles.
#include "realmedia/splitter/Gab2Payload.h"
#include "tests/realmedia/splitter/NewSplitter.h"
#include "tests/support/TestStreams.h"
#include "host/AsyncReaderBase.h"
#include "tests/support/MemoryAsyncReader.h"
#include "host/graph/Graph.h"
#include "host/graph/SteadyClock.h"
#include "tests/support/GraphWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

namespace {

using namespace rmsplittest;
using rmtest::Filler;
using rmtest::RMWriter;
using Kind = rmtest::VideoSubPacketKind;

constexpr WORD kVideo = 0, kCook = 1, kAac = 2;
constexpr int kVideoPin = 0, kCookPin = 1, kAacPin = 2, kFirstSubtitlePin = 3;
constexpr DWORD kDurationMs = 3000;
constexpr REFERENCE_TIME kAacUnit = 232199;  // 1024 samples at 44100 Hz

// A sample a pin is to deliver, at its absolute time (before the segment start is taken off).
struct Expected {
    int Pin = 0;
    REFERENCE_TIME Start = 0;
    REFERENCE_TIME Stop = 0;
    Bytes Data;
    bool Sync = false;
};

// What one data packet makes its pin deliver (a key frame's first part: nothing).
struct PacketOutput {
    std::vector<Expected> Samples;
};

// Video (RV40, 30 frames of 100 ms, a key frame every second split over two packets), COOK every
// 100 ms, AAC every 200 ms with two units, two subtitle tracks; an index unless told otherwise.
struct PlayFile {
    Bytes File;
    std::vector<PacketOutput> Packets;  // in file order
    std::vector<rmtest::WrittenPacket> Written;
    std::vector<RMSubtitleTrack> Subtitles;
};

PlayFile BuildPlayFile(bool withIndex) {
    PlayFile out;
    struct Item {
        rmtest::PacketParams Params;
        PacketOutput Output;
    };
    std::vector<Item> items;
    for (DWORD n = 0; n < 30; ++n) {
        const DWORD ms = n * 100;
        const REFERENCE_TIME t = REFERENCE_TIME{ms} * 10000;
        const bool key = n % 10 == 0;
        if (key) {
            const Bytes frame = Filler(1500, n + 1);
            const Bytes a(frame.begin(), frame.begin() + 1000),
                b(frame.begin() + 1000, frame.end());
            items.push_back({{.StreamNumber = kVideo,
                              .TimestampMs = ms,
                              .Flags = rmtest::kKeyFrame,
                              .Payload = rmtest::VideoPayload(
                                  {{.Kind = Kind::Partial, .Data = a, .FrameLength = 1500}})},
                             {}});
            items.push_back(
                {{.StreamNumber = kVideo,
                  .TimestampMs = ms,
                  .Flags = rmtest::kKeyFrame,
                  .Payload = rmtest::VideoPayload(
                      {{.Kind = Kind::Last, .Data = b, .FrameLength = 1500, .Position = 500}})},
                 {{{kVideoPin, t, t + 1, AssembledFrame(1, {0, 1000}, frame), true}}}});
        } else {
            const Bytes frame = Filler(400, n + 1);
            items.push_back({WholeFrame(kVideo, ms, frame, false),
                             {{{kVideoPin, t, t + 1, AssembledFrame(0, {0}, frame), false}}}});
        }
        const Bytes cook = Filler(300, 100 + n);
        items.push_back({AudioPacket(kCook, ms + 50, cook),
                         {{{kCookPin, t + 500000, t + 500001, cook, true}}}});
        if (n % 2 == 0) {
            const std::vector<Bytes> units{Filler(100, 200 + n), Filler(120, 300 + n)};
            items.push_back({AudioPacket(kAac, ms, rmtest::AacPayload(units)),
                             {{{kAacPin, t, t + kAacUnit, units[0], true},
                               {kAacPin, t + kAacUnit, t + 2 * kAacUnit, units[1], true}}}});
        }
    }
    RMWriter w;
    w.FileHeader().Properties({.DurationMs = kDurationMs});
    w.MediaProperties(VideoStream(kVideo, {.FourCC = "RV40"}));
    w.MediaProperties(AudioStream(kCook, {.CodecId = "cook"}));
    w.MediaProperties(AudioStream(
        kAac,
        {.CodecId = "raac", .SampleRate = 44100, .CodecData = rmtest::AacCodecData({0x12, 0x10})}));
    out.Subtitles = {{"en", "1\n00:00:00,000 --> 00:00:01,000\nHello\n"}, {"fr", "Bonjour"}};
    w.Subtitles({{.Name = "en", .Data = out.Subtitles[0].Data},
                 {.Name = "fr", .Data = out.Subtitles[1].Data}});
    std::vector<rmtest::PacketParams> packetParams;
    for (Item& item : items) {
        packetParams.push_back(item.Params);
        out.Packets.push_back(item.Output);
    }
    w.Data({.Packets = packetParams});
    if (withIndex) {
        w.Index({.StreamNumber = kVideo, .Entries = w.KeyFrameIndex(kVideo)});
    }
    out.File = w.Build();
    out.Written = w.Packets();
    return out;
}

// A sample a renderer sink let go: its start time and the clock's time when it went.
struct Presented {
    REFERENCE_TIME Start = 0;
    REFERENCE_TIME At = 0;
};

// The events a sink is to record for a run starting at `segmentStart` from packet `first`: the
// new segment, the samples (the first of each pin marked discontinuous, those before the segment
// start as preroll), the end of stream.
std::map<int, std::vector<SinkEvent>> ExpectedRun(const PlayFile& file, size_t first,
                                                  REFERENCE_TIME segmentStart) {
    std::map<int, std::vector<SinkEvent>> events;
    const auto add = [&](int pin, const Expected& e) {
        auto& list = events[pin];
        unsigned flags = e.Sync ? SyncPoint : NoFlags;
        if (list.empty()) {
            flags |= Discontinuity;
        }
        const REFERENCE_TIME start = e.Start - segmentStart;
        if (start < 0) {
            flags |= Preroll;
        }
        list.push_back(SinkEvent::TimedSample(start, e.Stop - segmentStart, e.Data, flags));
    };
    for (size_t i = 0; i < file.Subtitles.size(); ++i) {
        Bytes payload;
        EXPECT_TRUE(BuildGab2Payload(file.Subtitles[i], payload));
        add(kFirstSubtitlePin + static_cast<int>(i), {0, 0, 1, payload, true});
    }
    for (size_t p = first; p < file.Packets.size(); ++p) {
        for (const Expected& e : file.Packets[p].Samples) {
            add(e.Pin, e);
        }
    }
    for (auto& [pin, list] : events) {
        list.insert(list.begin(),
                    SinkEvent::NewSegment(segmentStart, REFERENCE_TIME{kDurationMs} * 10000, 1.0));
        list.push_back(SinkEvent::Eos());
    }
    return events;
}

// Everything a sink recorded after its last connection or flush.
std::vector<SinkEvent> SinceLastFlush(const std::vector<SinkEvent>& events) {
    auto it = std::find_if(events.rbegin(), events.rend(), [](const SinkEvent& e) {
        return e.Kind == SinkEventKind::Connect || e.Kind == SinkEventKind::EndFlush;
    });
    return std::vector<SinkEvent>(it.base(), events.end());
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override { Baseline = CUnknown::ObjectsActive(); }
    void TearDown() override {
        Graph.Teardown();
        Filter.Reset();
        EXPECT_EQ(CUnknown::ObjectsActive(), Baseline) << "every object released";
    }

    void Open(const Bytes& file, const OutputPlan& plan = {}) {
        ASSERT_EQ(NewSplitter(Filter), S_OK);
        Reader = MemoryAsyncReader::Create(file);
        ASSERT_EQ(Graph.AddFilter(Filter.Get()), S_OK);
        ASSERT_EQ(Graph.ConnectSource(Reader.Get()), S_OK);
        ASSERT_EQ(Graph.ConnectOutputs(plan), S_OK);
    }

    // Waits until a sink's record ends with an end of stream after a segment at `start`.
    bool WaitForRunEnd(int pin, REFERENCE_TIME start) {
        return Graph.Sink(pin)->WaitForEvents(
            [start](const std::vector<SinkEvent>& events) {
                const std::vector<SinkEvent> run = SinceLastFlush(events);
                return !run.empty() && run.back().Kind == SinkEventKind::EndOfStream &&
                       std::any_of(run.begin(), run.end(), [start](const SinkEvent& e) {
                           return e.Kind == SinkEventKind::Segment && e.Start == start;
                       });
            },
            kGraphWait);
    }

    void ExpectRun(const std::map<int, std::vector<SinkEvent>>& expected) {
        for (const auto& [pin, events] : expected) {
            SinkFilter* sink = Graph.Sink(pin);
            if (!sink) {
                continue;
            }
            SCOPED_TRACE("pin " + std::to_string(pin));
            const std::vector<SinkEvent> run = SinceLastFlush(sink->Events());
            std::vector<SinkEvent> segmentOn(
                std::find_if(run.begin(), run.end(),
                             [](const SinkEvent& e) { return e.Kind == SinkEventKind::Segment; }),
                run.end());
            EXPECT_EQ(segmentOn, events);
        }
    }

    LONG Baseline = 0;
    ::Graph Graph;
    ComRef<IBaseFilter> Filter;
    ComRef<MemoryAsyncReader> Reader;
};

TEST_F(EndToEnd, AWholeFilePlaysToTheEndOnEveryPin) {
    const PlayFile file = BuildPlayFile(true);
    Open(file.File);
    ASSERT_EQ(Graph.ConnectedPins(), (std::vector<int>{0, 1, 2, 3, 4}));
    ASSERT_EQ(Graph.Run(), S_OK);
    ASSERT_TRUE(Graph.WaitForEndOfStream(kGraphWait));
    const auto expected = ExpectedRun(file, 0, 0);
    for (int pin = 0; pin < 5; ++pin) {
        SCOPED_TRACE("pin " + std::to_string(pin));
        const std::vector<SinkEvent> events = Graph.Sink(pin)->Events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front().Kind, SinkEventKind::Connect);
        EXPECT_EQ(std::vector<SinkEvent>(events.begin() + 1, events.end()), expected.at(pin));
    }
}

TEST_F(EndToEnd, UnconnectedPinsTakeNoPart) {
    const PlayFile file = BuildPlayFile(true);
    Open(file.File, {.Pins = {{kCookPin, {.Connect = false}}, {4, {.Connect = false}}}});
    ASSERT_EQ(Graph.ConnectedPins(), (std::vector<int>{0, 2, 3}));
    ASSERT_EQ(Graph.Run(), S_OK);
    ASSERT_TRUE(Graph.WaitForEndOfStream(kGraphWait));
    ExpectRun(ExpectedRun(file, 0, 0));
}

TEST_F(EndToEnd, AudioConnectedWithItsRealAudioTypeKeepsItsPackets) {
    const PlayFile file = BuildPlayFile(true);
    // The AAC pin's second type is the RAAC FOURCC type: its packets are cut all the same.
    Open(file.File, {.Pins = {{kAacPin, {.TypeIndex = 1}}}});
    ASSERT_EQ(Graph.Run(), S_OK);
    ASSERT_TRUE(Graph.WaitForEndOfStream(kGraphWait));
    ExpectRun(ExpectedRun(file, 0, 0));
}

class EndToEndSeek : public EndToEnd, public ::testing::WithParamInterface<bool> {};

TEST_P(EndToEndSeek, ASeekWhileRunningRestartsAtTheIndexEntryBeforeTheTarget) {
    const PlayFile file = BuildPlayFile(GetParam());
    Open(file.File);
    // The video sink holds its pin's delivery up until the seek, while the others finish the run:
    // a seek that lands while a delivery thread is between taking a packet from its queue and
    // delivering it lets that packet of the old run out after the flush, which is not what this
    // test is about.
    Graph.Sink(kVideoPin)->BlockReceives(2);
    ASSERT_EQ(Graph.Run(), S_OK);
    ASSERT_TRUE(Graph.Sink(kVideoPin)->WaitForBlockedReceive(kGraphWait));
    for (int pin = 1; pin < 5; ++pin) {
        ASSERT_TRUE(Graph.Sink(pin)->WaitForEndOfStream(kGraphWait)) << "pin " << pin;
    }
    const REFERENCE_TIME target = 25000000;  // 2.5 s: the key frame at 2 s is the entry
    ASSERT_EQ(Graph.SeekTo(target), S_OK);
    Graph.Sink(kVideoPin)->StopBlocking();
    for (int pin = 0; pin < 5; ++pin) {
        ASSERT_TRUE(WaitForRunEnd(pin, target)) << "pin " << pin;
    }
    // The entry at 2000 ms is the first part of key frame 20.
    size_t first = 0;
    while (
        !(file.Written[first].StreamNumber == kVideo && file.Written[first].TimestampMs == 2000)) {
        ++first;
    }
    ExpectRun(ExpectedRun(file, first, target));
    // One flush per pin, and the video sink saw the seek interrupt its first run.
    for (int pin = 0; pin < 5; ++pin) {
        EXPECT_EQ(Graph.Sink(pin)->Counts().BeginFlushes, 1u) << "pin " << pin;
    }
    EXPECT_EQ(Graph.Sink(kVideoPin)->Counts().EndOfStreams, 1u);
}

INSTANTIATE_TEST_SUITE_P(Index, EndToEndSeek, ::testing::Values(true, false),
                         [](const auto& param) {
                             return param.param ? "StoredIndex" : "BuiltIndex";
                         });

TEST_F(EndToEnd, ASeekAfterTheEndStartsANewRun) {
    const PlayFile file = BuildPlayFile(true);
    Open(file.File);
    ASSERT_EQ(Graph.Run(), S_OK);
    ASSERT_TRUE(Graph.WaitForEndOfStream(kGraphWait));
    ASSERT_EQ(Graph.SeekTo(10000000), S_OK);
    for (int pin = 0; pin < 5; ++pin) {
        ASSERT_TRUE(WaitForRunEnd(pin, 10000000)) << "pin " << pin;
    }
    size_t first = 0;
    while (
        !(file.Written[first].StreamNumber == kVideo && file.Written[first].TimestampMs == 1000)) {
        ++first;
    }
    ExpectRun(ExpectedRun(file, first, 10000000));
}

// A reader that calls a hook once, on the first SyncRead at or after `position` once armed.
class WatchedReader : public AsyncReaderBase {
public:
    explicit WatchedReader(ComRef<MemoryAsyncReader> inner) : Inner(std::move(inner)) {}
    void Arm(LONGLONG position, std::function<void()> hook) {
        std::lock_guard<std::mutex> lock(Mutex);
        From = position;
        Hook = std::move(hook);
    }
    STDMETHODIMP SyncRead(LONGLONG position, LONG length, BYTE* buffer) override {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(Mutex);
            if (Hook && position + length > From) {
                hook = std::move(Hook);
                Hook = nullptr;
            }
        }
        if (hook) {
            hook();
        }
        return Inner->SyncRead(position, length, buffer);
    }
    STDMETHODIMP Length(LONGLONG* total, LONGLONG* available) override {
        return Inner->Length(total, available);
    }

private:
    ~WatchedReader() override = default;

    ComRef<MemoryAsyncReader> Inner;
    std::mutex Mutex;
    LONGLONG From = 0;
    std::function<void()> Hook;
};

TEST_F(EndToEnd, SubtitleTracksAreRoutedBeforeAnyDataInEveryRun) {
    const PlayFile file = BuildPlayFile(true);
    auto reader =
        ComRef<WatchedReader>::Adopt(new WatchedReader(MemoryAsyncReader::Create(file.File)));
    ASSERT_EQ(NewSplitter(Filter), S_OK);
    ASSERT_EQ(Graph.AddFilter(Filter.Get()), S_OK);
    ASSERT_EQ(Graph.ConnectSource(reader.Get()), S_OK);
    ASSERT_EQ(Graph.ConnectOutputs(), S_OK);

    // When the streaming thread first reads data in a run, both subtitle samples of that run
    // must have reached their sinks: it is held until they have (or the limit passes).
    std::atomic<int> held{0};
    std::atomic<bool> subtitlesFirst{true};
    const auto armFor = [&](uint64_t run, LONGLONG from) {
        reader->Arm(from, [&, run] {
            ++held;
            for (int pin : {kFirstSubtitlePin, kFirstSubtitlePin + 1}) {
                if (!Graph.Sink(pin)->WaitForCounts(
                        [run](const SinkCounts& c) { return c.Samples >= run; }, kGraphWait)) {
                    subtitlesFirst = false;
                }
            }
        });
    };
    // The data begins at the first packet; the second run at the entry of 2000 ms.
    armFor(1, static_cast<LONGLONG>(file.Written.front().Offset));
    ASSERT_EQ(Graph.Run(), S_OK);
    ASSERT_TRUE(Graph.WaitForEndOfStream(kGraphWait));
    size_t entry = 0;
    while (
        !(file.Written[entry].StreamNumber == kVideo && file.Written[entry].TimestampMs == 2000)) {
        ++entry;
    }
    armFor(2, static_cast<LONGLONG>(file.Written[entry].Offset));
    ASSERT_EQ(Graph.SeekTo(20000000), S_OK);
    for (int pin = 0; pin < 5; ++pin) {
        ASSERT_TRUE(WaitForRunEnd(pin, 20000000)) << "pin " << pin;
    }
    EXPECT_EQ(held, 2) << "the data of both runs was read through the reader";
    EXPECT_TRUE(subtitlesFirst);
    // Sent in full in every run, at time 0 of the file.
    for (int pin : {kFirstSubtitlePin, kFirstSubtitlePin + 1}) {
        const auto samples = OfKind(Graph.Sink(pin)->Events(), SinkEventKind::Sample);
        ASSERT_EQ(samples.size(), 2u);
        EXPECT_EQ(samples[1].Start, -20000000);
        EXPECT_TRUE(samples[1].IsPreroll);
        EXPECT_EQ(samples[1].Bytes, samples[0].Bytes);
    }
    Graph.Teardown();
}

TEST_F(EndToEnd, StopAndPauseRunCyclesPlayEveryTimeAndLeaveNothingBehind) {
    const PlayFile file = BuildPlayFile(false);
    Open(file.File);
    for (int cycle = 0; cycle < 5; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        Graph.ClearSinks();
        ASSERT_EQ(Graph.Pause(), S_OK);
        ASSERT_EQ(Graph.Run(), S_OK);
        ASSERT_TRUE(Graph.WaitForEndOfStream(kGraphWait));
        const auto expected = ExpectedRun(file, 0, 0);
        for (int pin = 0; pin < 5; ++pin) {
            EXPECT_EQ(Graph.Sink(pin)->Events(), expected.at(pin)) << "pin " << pin;
        }
        ASSERT_EQ(Graph.Pause(), S_OK);
        ASSERT_EQ(Graph.Stop(), S_OK);
    }
}

TEST_F(EndToEnd, RenderersOnAClockHoldTheFirstSamplesWhilePausedAndEachUntilItsTime) {
    const PlayFile file = BuildPlayFile(true);
    std::mutex lock;
    std::map<int, std::vector<Presented>> presented;
    OutputPlan plan;
    for (int pin = 0; pin < 5; ++pin) {
        SinkConfig& sink = plan.Pins[pin].Sink.emplace();
        sink.Mode = SinkMode::Digest;
        sink.Renderer = true;
        sink.OnSample = [&, pin](const SinkEvent& sample, const BYTE*, LONG) {
            std::lock_guard<std::mutex> guard(lock);
            presented[pin].push_back({sample.Start, SteadyClock::Now()});
        };
    }
    Open(file.File, plan);
    ComRef<SteadyClock> clock = SteadyClock::Create();
    Graph.SetClock(clock.Get());
    // A tenth of the file's 3 s: the filter divides its times by the rate.
    ASSERT_EQ(Graph.FilterSeeking()->SetRate(10), S_OK);
    ASSERT_EQ(Graph.Pause(), S_OK);
    ASSERT_TRUE(Graph.WaitForCue(kGraphWait));
    for (SinkFilter* sink : Graph.Sinks()) {
        EXPECT_EQ(sink->Counts().Samples, 1u) << "only the first sample reaches a paused sink";
        EXPECT_TRUE(sink->Holding());
    }
    const REFERENCE_TIME runStart = SteadyClock::Now();
    ASSERT_EQ(Graph.Run(runStart), S_OK);
    ASSERT_TRUE(Graph.WaitForEndOfStream(kGraphWait));
    const auto expected = ExpectedRun(file, 0, 0);
    std::lock_guard<std::mutex> guard(lock);
    for (int pin = 0; pin < 5; ++pin) {
        SCOPED_TRACE("pin " + std::to_string(pin));
        const std::vector<SinkEvent> samples =
            OfKind(Graph.Sink(pin)->Events(), SinkEventKind::Sample);
        EXPECT_EQ(samples.size(), OfKind(expected.at(pin), SinkEventKind::Sample).size());
        ASSERT_EQ(presented[pin].size(), samples.size());
        for (size_t i = 0; i < samples.size(); ++i) {
            EXPECT_EQ(presented[pin][i].Start, samples[i].Start);
            EXPECT_GE(presented[pin][i].At, runStart + samples[i].Start) << "sample " << i;
        }
    }
    EXPECT_EQ(presented[kVideoPin].back().Start, 29000000 / 10) << "the last frame, at 2.9 s";
}

TEST_F(EndToEnd, StopWhileDeliveryIsBlockedReturnsAndTheNextRunIsWhole) {
    const PlayFile file = BuildPlayFile(true);
    Open(file.File);
    Graph.Sink(kVideoPin)->BlockReceives(3);
    ASSERT_EQ(Graph.Run(), S_OK);
    ASSERT_TRUE(Graph.Sink(kVideoPin)->WaitForBlockedReceive(kGraphWait));
    ASSERT_EQ(Graph.Stop(), S_OK);
    Graph.Sink(kVideoPin)->StopBlocking();
    Graph.ClearSinks();
    ASSERT_EQ(Graph.Run(), S_OK);
    ASSERT_TRUE(Graph.WaitForEndOfStream(kGraphWait));
    const auto expected = ExpectedRun(file, 0, 0);
    for (int pin = 0; pin < 5; ++pin) {
        EXPECT_EQ(Graph.Sink(pin)->Events(), expected.at(pin)) << "pin " << pin;
    }
}

TEST_F(EndToEnd, AFileWithoutDataSendsItsSubtitlesAndEnds) {
    RMWriter w;
    w.FileHeader().Properties({.DurationMs = 1000});
    w.Subtitles({{.Name = "abc", .Data = "0123456789"}});
    Open(w.Build());
    ASSERT_EQ(Graph.ConnectedPins(), std::vector<int>{0});
    ASSERT_EQ(Graph.Run(), S_OK);
    ASSERT_TRUE(Graph.WaitForEndOfStream(kGraphWait));
    Bytes payload;
    ASSERT_TRUE(BuildGab2Payload({"abc", "0123456789"}, payload));
    ASSERT_EQ(payload.size(), 35u);
    EXPECT_EQ(
        Graph.Sink(0)->Events(),
        (std::vector<SinkEvent>{
            Graph.Sink(0)->Events().front(), SinkEvent::NewSegment(0, 10000000, 1.0),
            SinkEvent::TimedSample(0, 1, payload, SyncPoint | Discontinuity), SinkEvent::Eos()}));
    // A seek has no data to go to either; the subtitle comes again.
    ASSERT_EQ(Graph.SeekTo(5000000), S_OK);
    ASSERT_TRUE(WaitForRunEnd(0, 5000000));
}

TEST_F(EndToEnd, AFileCutInsideItsDataPlaysWhatIsThere) {
    const PlayFile file = BuildPlayFile(false);
    // Cut in the middle of a packet: the packets before it play, then the run ends.
    size_t cutPacket = file.Written.size() / 2;
    const size_t cut = file.Written[cutPacket].Offset + 20;
    Open(Bytes(file.File.begin(), file.File.begin() + static_cast<ptrdiff_t>(cut)));
    ASSERT_EQ(Graph.Run(), S_OK);
    ASSERT_TRUE(Graph.WaitForEndOfStream(kGraphWait));
    PlayFile played = file;
    played.Packets.resize(cutPacket);
    // What an unfinished key frame had collected never leaves: the run ended in it.
    const auto expected = ExpectedRun(played, 0, 0);
    for (int pin = 0; pin < 5; ++pin) {
        const std::vector<SinkEvent> events = Graph.Sink(pin)->Events();
        EXPECT_EQ(std::vector<SinkEvent>(events.begin() + 1, events.end()), expected.at(pin))
            << "pin " << pin;
    }
}

TEST_F(EndToEnd, ReconnectingTheSourceReplacesThePins) {
    const PlayFile file = BuildPlayFile(true);
    Open(file.File);
    EXPECT_EQ(Graph.PinCount(), 6);
    RMWriter other;
    other.FileHeader().Properties({.DurationMs = 500});
    other.MediaProperties(AudioStream(7, {.CodecId = "cook"}));
    other.Data({.Packets = {AudioPacket(7, 0, Filler(50, 1)), AudioPacket(7, 100, Filler(50, 2))}});
    auto reader = MemoryAsyncReader::Create(other.Build());
    ASSERT_EQ(Graph.ConnectSource(reader.Get()), S_OK);
    ASSERT_EQ(Graph.PinCount(), 2);
    ASSERT_EQ(Graph.ConnectOutputs(), S_OK);
    ASSERT_EQ(Graph.Run(), S_OK);
    ASSERT_TRUE(Graph.WaitForEndOfStream(kGraphWait));
    EXPECT_EQ(KindsOf(Graph.Sink(0)->Events()),
              (std::vector<SinkEventKind>{SinkEventKind::Connect, SinkEventKind::Segment,
                                          SinkEventKind::Sample, SinkEventKind::Sample,
                                          SinkEventKind::EndOfStream}));
}

}  // namespace

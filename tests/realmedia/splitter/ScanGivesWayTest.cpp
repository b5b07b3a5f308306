// The index scan gives way to playback: it reads only while the streaming thread does not need
// the source. A reader that logs every read with the thread that made it, and that can hold the
// streaming thread's reads, shows that the scan reads nothing while the first run reads and that
// it reads while the streaming thread waits for room in the queues, on a running graph whose
// sinks hold their samples and on a paused one; in each case it still ends with the index and
// the duration of a whole scan, and the duration's change reaches the graph.
#include "tests/realmedia/splitter/ScanFixture.h"
#include "tests/support/CaseName.h"
#include "tests/support/GraphWait.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace rmsplittest;

constexpr REFERENCE_TIME kMs = 10000;

// The reads logged from `from` on: whether the last one of the streaming thread (exempt) came
// before the first one of the scan.
bool StreamingReadsComeFirst(const std::vector<HoldingAsyncReader::Call>& log, size_t from) {
    const auto begin = log.begin() + static_cast<std::ptrdiff_t>(from);
    const auto firstScan = std::find_if(begin, log.end(), [](const auto& c) { return !c.Exempt; });
    return std::none_of(firstScan, log.end(), [](const auto& c) { return c.Exempt; });
}

size_t ScanReadsFrom(const std::vector<HoldingAsyncReader::Call>& log, size_t from) {
    return static_cast<size_t>(std::count_if(log.begin() + static_cast<std::ptrdiff_t>(from),
                                             log.end(), [](const auto& c) { return !c.Exempt; }));
}

class ScanGivesWay : public HeldScanTest {
protected:
    void TearDown() override { ReleaseAllAndTeardown(); }
    CAMEvent Waiting{TRUE};
};

// The file fits in the queues, so the first run reads it without waiting: the scan, begun with
// the run, waits for its turn, and reads only once the run has read the data.
TEST_F(ScanGivesWay, TheScanReadsNothingWhileTheFirstRunReadsAndAllOnceItHasReadTheData) {
    const rmtest::RMWriter w = ScanFile();
    ASSERT_NO_FATAL_FAILURE(Open(w, 100));
    const size_t opened = Reader->Log().size();
    Reader->HoldExemptAt(static_cast<LONGLONG>(w.Packets()[300].Offset));
    Filter->OnWaitingForTurn = [this] { Waiting.Set(); };
    ASSERT_EQ(G.Run(), S_OK);
    Dog.Progress("the streaming thread's held read");
    ASSERT_TRUE(Reader->WaitUntilExemptHeld(kGraphWait));
    ASSERT_TRUE(Waiting.Wait(kScanWaitMs)) << "the scan never waited for its turn";
    EXPECT_EQ(ScanReadsFrom(Reader->Log(), opened), 0u) << "the scan read beside the run";

    Reader->ReleaseExemptHold();
    Dog.Progress("the rest of the run");
    ASSERT_TRUE(G.WaitForEndOfStream(kGraphWait));
    EXPECT_EQ(OfKind(G.Sink(0)->Events(), SinkEventKind::Sample).size(), kScanRounds);
    Dog.Progress("the scan after the run");
    ASSERT_TRUE(Reader->WaitUntilHeld(kGraphWait)) << "the scan reads once the run has ended";
    EXPECT_TRUE(StreamingReadsComeFirst(Reader->Log(), opened));
    Reader->ReleaseHold();
    ASSERT_TRUE(Filter->WaitForIndexScan(kScanWaitMs));
    EXPECT_TRUE(
        SameEntries(Filter->Container()->IndexEntries, ScanOnThisThread(w.Build()).Entries));
    EXPECT_EQ(Duration(), kLastPacketMs * kMs);
    EXPECT_EQ(G.Events().Events(), (std::vector<GraphEvent>{{EC_LENGTH_CHANGED, 0, 0}}));
}

// Video and audio of 50 KB a round: 8 MB, more than the queues may hold (5 MiB), so a run
// whose sinks take nothing waits for room long before the end of the data.
constexpr DWORD kRoomRounds = 160;

rmtest::RMWriter RoomFile() {
    rmtest::RMWriter w;
    w.FileHeader().Properties({.DurationMs = kPropsMs});
    w.MediaProperties(VideoStream(0, {.FourCC = "RV20"}));
    w.MediaProperties(AudioStream(1, {.CodecId = "cook"}));
    std::vector<rmtest::PacketParams> packets;
    for (DWORD i = 0; i < kRoomRounds; ++i) {
        packets.push_back(WholeFrame(0, i * 100, rmtest::Filler(40000, i), i % 5 == 0));
        packets.push_back(AudioPacket(1, i * 100 + 50, rmtest::Filler(10000, i + 7)));
    }
    w.Data({.Packets = packets});
    return w;
}

struct RoomCase {
    std::string Name;
    bool Paused;  // paused renderers hold the first samples; else the sinks block every Receive
};

class ScanWhileAhead : public ScanGivesWay, public ::testing::WithParamInterface<RoomCase> {};

// The run cannot end while the sinks take nothing, so the streaming thread waits for room in
// its queues; the scan must read all the while and end.
TEST_P(ScanWhileAhead, TheScanEndsWhileTheStreamingThreadWaitsForRoom) {
    const RoomCase& c = GetParam();
    const rmtest::RMWriter w = RoomFile();
    Reader = HoldingAsyncReader::Create(w.Build());
    HRESULT hr = S_OK;
    Filter = ComRef<ScanSplitter>::Adopt(new ScanSplitter(&hr));
    Filter->NonDelegatingAddRef();
    Filter->Holder = Reader.Get();
    ASSERT_EQ(G.AddFilter(Filter.Get()), S_OK);
    ASSERT_EQ(G.ConnectSource(Reader.Get()), S_OK);
    const size_t opened = Reader->Log().size();
    ASSERT_EQ(G.ConnectOutputs({.Sink = {.Mode = SinkMode::CountOnly, .Renderer = c.Paused}}),
              S_OK);
    for (SinkFilter* sink : G.Sinks()) {
        if (!c.Paused) {
            sink->BlockReceives();
        }
    }
    ASSERT_EQ(c.Paused ? G.Pause() : G.Run(), S_OK);
    Dog.Progress("the scan while the run waits for room");
    ASSERT_TRUE(Filter->WaitForIndexScan(kScanWaitMs));
    for (SinkFilter* sink : G.Sinks()) {
        EXPECT_EQ(sink->Counts().EndOfStreams, 0u) << "the run went on to its end";
        EXPECT_LE(sink->Counts().Samples, 1u);
    }
    EXPECT_TRUE(
        SameEntries(Filter->Container()->IndexEntries, ScanOnThisThread(w.Build()).Entries));
    EXPECT_EQ(Duration(), REFERENCE_TIME{(kRoomRounds - 1) * 100 + 50} * kMs);
    EXPECT_EQ(G.Events().Events(), (std::vector<GraphEvent>{{EC_LENGTH_CHANGED, 0, 0}}));

    if (c.Paused) {
        ASSERT_EQ(G.Run(), S_OK);
    } else {
        for (SinkFilter* sink : G.Sinks()) {
            sink->StopBlocking();
        }
    }
    Dog.Progress("the run once the sinks take samples");
    ASSERT_TRUE(G.WaitForEndOfStream(kGraphWait));
    for (SinkFilter* sink : G.Sinks()) {
        EXPECT_EQ(sink->Counts().Samples, kRoomRounds);
    }
    EXPECT_FALSE(StreamingReadsComeFirst(Reader->Log(), opened))
        << "the scan read before the run had read the data";
}

INSTANTIATE_TEST_SUITE_P(Graphs, ScanWhileAhead,
                         ::testing::Values(RoomCase{"Paused", true},
                                           RoomCase{"RunningSinksBlocked", false}),
                         CaseName());

}  // namespace

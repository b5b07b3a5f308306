// The index scan beside playback, in the in-process graph, on a file without an index whose
// scan is held at a chosen packet: the first run plays at once, seeks the scan has passed are
// answered from its entries, later ones from a search of the data without waiting for it (or,
// where the search decides nothing, they wait for it), Stop leaves it running and a disconnect
// ends it; afterwards the index and the duration are those of a scan of the whole file on one
// thread.
#include "realmedia/container/RMIndexScan.h"
#include "tests/realmedia/splitter/ScanFixture.h"
#include "tests/support/WholeIndex.h"
#include "tests/support/FfmpegFile.h"
#include "tests/support/MemoryAsyncReader.h"
#include "realmedia/writer/RAWriter.h"
#include "tests/support/GraphWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace rmsplittest;

constexpr size_t kHeldPacket = 200;  // video at 10 000 ms; the scan has read up to 9950 ms
constexpr REFERENCE_TIME kMs = 10000;

TEST_F(HeldScanTest, PlaybackAndSeeksTheScanHasPassedGoOnWhileItIsHeld) {
    const rmtest::RMWriter w = ScanFile();
    ASSERT_NO_FATAL_FAILURE(Open(w, kHeldPacket));
    ASSERT_EQ(G.Run(), S_OK);
    ASSERT_TRUE(Reader->WaitUntilHeld(kGraphWait))
        << "the scan reads once the run has read the data";
    EXPECT_EQ(Reader->HeldPosition(), HoldOffset);
    Dog.Progress("the first run");
    ASSERT_TRUE(G.WaitForEndOfStream(kGraphWait));
    EXPECT_EQ(OfKind(G.Sink(0)->Events(), SinkEventKind::Sample).size(), kScanRounds);
    EXPECT_EQ(Duration(), kPropsMs * kMs) << "the properties' duration while the scan runs";

    // 5.3 s: the scan has read video up to 9.9 s, so the entries so far decide the start.
    G.ClearSinks();
    Dog.Progress("a seek behind the held scan");
    ASSERT_EQ(G.SeekTo(5300 * kMs), S_OK);
    ASSERT_TRUE(G.WaitForEndOfStream(kGraphWait));
    const auto first = FirstVideoSample();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Start, (REFERENCE_TIME{KeyFrameAtOrBefore(w, 5300)} - 5300) * kMs);
    EXPECT_FALSE(Filter->WaitForIndexScan(0)) << "the scan is still held";
    EXPECT_TRUE(G.Events().Events().empty());
    Reader->ReleaseHold();
}

TEST_F(HeldScanTest, ASeekBeyondTheHeldScanFindsItsPlaceInTheDataWithoutWaitingForIt) {
    const rmtest::RMWriter w = ScanFile();
    ASSERT_NO_FATAL_FAILURE(Open(w, kHeldPacket));
    std::atomic<bool> waited{false};
    Filter->OnWaitingForIndex = [&waited] { waited = true; };
    ASSERT_EQ(G.Run(), S_OK);
    ASSERT_TRUE(Reader->WaitUntilHeld(kGraphWait));
    ASSERT_TRUE(G.WaitForEndOfStream(kGraphWait));
    G.ClearSinks();

    Dog.Progress("a seek beyond the held scan");
    ASSERT_EQ(G.SeekTo(13700 * kMs), S_OK);
    ASSERT_TRUE(G.WaitForEndOfStream(kGraphWait)) << "the run went on while the scan was held";
    EXPECT_FALSE(waited.load());
    const auto first = FirstVideoSample();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Start, (REFERENCE_TIME{KeyFrameAtOrBefore(w, 13700)} - 13700) * kMs);
    EXPECT_EQ(Reader->HeldPosition(), HoldOffset);
    EXPECT_FALSE(Filter->WaitForIndexScan(0)) << "the scan is still held";
    EXPECT_TRUE(G.Events().Events().empty());

    Reader->ReleaseHold();
    ASSERT_TRUE(Filter->WaitForIndexScan(kScanWaitMs));
    EXPECT_EQ(Duration(), kLastPacketMs * kMs);
    EXPECT_EQ(G.Events().Events(), (std::vector<GraphEvent>{{EC_LENGTH_CHANGED, 0, 0}}));
}

// Where the search of the data decides nothing (here it is told to), the run waits for the scan.
TEST_F(HeldScanTest, ASeekTheSearchLeavesToTheHeldScanWaitsForItAndLandsWhereTheWholeIndexSays) {
    const rmtest::RMWriter w = ScanFile();
    ASSERT_NO_FATAL_FAILURE(Open(w, kHeldPacket));
    Filter->SearchTheData = false;
    CAMEvent waiting(TRUE);
    Filter->OnWaitingForIndex = [&waiting] { waiting.Set(); };
    ASSERT_EQ(G.Run(), S_OK);
    ASSERT_TRUE(Reader->WaitUntilHeld(kGraphWait));
    ASSERT_TRUE(G.WaitForEndOfStream(kGraphWait));
    G.ClearSinks();

    Dog.Progress("a seek beyond the held scan");
    ASSERT_EQ(G.SeekTo(13700 * kMs), S_OK) << "the seek itself returns at once";
    ASSERT_TRUE(waiting.Wait(kScanWaitMs)) << "the run waits for the scan";
    EXPECT_EQ(G.Sink(0)->Counts().Samples, 0u);
    Reader->ReleaseHold();
    Dog.Progress("the run once the scan goes on");
    ASSERT_TRUE(G.WaitForEndOfStream(kGraphWait));
    const auto first = FirstVideoSample();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Start, (REFERENCE_TIME{KeyFrameAtOrBefore(w, 13700)} - 13700) * kMs);

    ASSERT_TRUE(Filter->WaitForIndexScan(kScanWaitMs));
    EXPECT_EQ(Duration(), kLastPacketMs * kMs);
    EXPECT_EQ(G.Events().Events(), (std::vector<GraphEvent>{{EC_LENGTH_CHANGED, 0, 0}}));
}

TEST_F(HeldScanTest, StopLeavesTheScanRunningAndALaterRunDoesNotScanAgain) {
    const rmtest::RMWriter w = ScanFile();
    ASSERT_NO_FATAL_FAILURE(Open(w, kHeldPacket));
    Filter->SearchTheData = false;
    CAMEvent waiting(TRUE);
    Filter->OnWaitingForIndex = [&waiting] { waiting.Set(); };
    ASSERT_EQ(G.Run(), S_OK);
    ASSERT_TRUE(Reader->WaitUntilHeld(kGraphWait));
    ASSERT_EQ(G.SeekTo(13700 * kMs), S_OK);
    ASSERT_TRUE(waiting.Wait(kScanWaitMs));
    Dog.Progress("Stop while the run waits for the held scan");
    ASSERT_EQ(G.Stop(), S_OK);
    EXPECT_FALSE(Filter->WaitForIndexScan(0)) << "Stop does not end the scan";

    Reader->ReleaseHold();
    ASSERT_TRUE(Filter->WaitForIndexScan(kScanWaitMs));
    const size_t scanReads = Reader->OtherReads();
    EXPECT_EQ(Filter->Container()->IndexEntries.size(), kScanRounds / 5);
    EXPECT_EQ(G.Events().Events().size(), 1u);

    G.ClearSinks();
    ASSERT_EQ(G.Run(), S_OK);
    ASSERT_TRUE(G.WaitForEndOfStream(kGraphWait));
    const auto first = FirstVideoSample();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Start, (REFERENCE_TIME{KeyFrameAtOrBefore(w, 13700)} - 13700) * kMs);
    EXPECT_EQ(Reader->OtherReads(), scanReads) << "no second scan";
    EXPECT_EQ(Filter->Container()->IndexEntries.size(), kScanRounds / 5);
    EXPECT_EQ(G.Events().Events().size(), 1u);
}

TEST_F(HeldScanTest, DisconnectingEndsTheScanAfterThePacketItReads) {
    const rmtest::RMWriter w = ScanFile();
    ASSERT_NO_FATAL_FAILURE(Open(w, kHeldPacket));
    ASSERT_EQ(G.Run(), S_OK);
    ASSERT_TRUE(Reader->WaitUntilHeld(kGraphWait));
    ASSERT_EQ(G.Stop(), S_OK);
    const size_t readsWhenHeld = Reader->OtherReads();
    // Once the scan is told to end, the held read returns, as a slow device's would.
    Filter->OnEndingIndexScan = [this] { Reader->ReleaseHold(); };
    Dog.Progress("the disconnect");
    ASSERT_EQ(G.DisconnectSource(), S_OK);
    EXPECT_EQ(Reader->OtherReads(), readsWhenHeld) << "no read after the one held";
    EXPECT_TRUE(Filter->WaitForIndexScan(0));
    EXPECT_TRUE(G.Events().Events().empty()) << "an unfinished scan changes no duration";
}

// Whether the scan reads on after the held read depends on when the destruction tells it to end;
// that it ends after one packet read is the disconnect's test, the same path. Here the filter,
// still connected, is released while its scan is held.
TEST(HeldScanDestruction, TheLastReleaseWaitsForTheReadUnderWayAndJoinsTheScan) {
    Watchdog dog;
    const rmtest::RMWriter w = ScanFile();
    auto reader = HoldingAsyncReader::Create(w.Build());
    reader->HoldAt(static_cast<LONGLONG>(w.Packets()[kHeldPacket].Offset));
    HRESULT hr = S_OK;
    auto* filter = new ScanSplitter(&hr);
    filter->NonDelegatingAddRef();
    ASSERT_EQ(filter->CreateOutputPins(reader.Get()), S_OK);
    filter->BeginScan();
    ASSERT_TRUE(reader->WaitUntilHeld(kGraphWait));
    std::thread release([filter] { filter->NonDelegatingRelease(); });
    dog.Progress("the destruction once the held read returns");
    reader->ReleaseHold();
    release.join();
    EXPECT_EQ(reader->References(), 1u) << "the scan's reader went with the filter";
}

// A RealAudio file connected in place of one whose scan runs: the scan reads the old container's
// chunk list, so it must end before that container goes.
TEST(HeldScanReconnection, ARealAudioFileInPlaceOfAScannedOneEndsTheScanFirst) {
    Watchdog dog;
    const rmtest::RMWriter w = ScanFile();
    auto reader = HoldingAsyncReader::Create(w.Build());
    reader->HoldAt(static_cast<LONGLONG>(w.Packets()[kHeldPacket].Offset));
    HRESULT hr = S_OK;
    auto filter = ComRef<ScanSplitter>::Adopt(new ScanSplitter(&hr));
    filter->NonDelegatingAddRef();
    ASSERT_EQ(filter->CreateOutputPins(reader.Get()), S_OK);
    filter->BeginScan();
    ASSERT_TRUE(reader->WaitUntilHeld(kGraphWait));
    auto audio = MemoryAsyncReader::Create(
        rmtest::BuildRealAudioFile(rmtest::RealAudioPreset(rmtest::RealAudioCodec::Dnet, 4, 2))
            .File);
    const size_t readsWhenHeld = reader->OtherReads();
    // Once the scan is told to end, the held read returns, as a slow device's would.
    filter->OnEndingIndexScan = [&reader] { reader->ReleaseHold(); };
    dog.Progress("the reconnection");
    EXPECT_EQ(filter->CreateOutputPins(audio.Get()), S_OK);
    EXPECT_EQ(reader->OtherReads(), readsWhenHeld) << "no read after the one held";
    EXPECT_EQ(reader->References(), 1u) << "the scan and its reader went before the container";
    EXPECT_EQ(filter->Container(), nullptr);
}

// The index and duration the scan beside playback leaves equal those of a scan of the whole
// file on one thread, for the test writer's files and ffmpeg's.
struct EqualCase {
    std::string Name;
    std::function<std::optional<std::vector<BYTE>>()> Make;
};

class ScanEquality : public ::testing::TestWithParam<EqualCase> {};

TEST_P(ScanEquality, TheIndexAndDurationAreThoseOfAWholeScan) {
    const std::optional<std::vector<BYTE>> bytes = GetParam().Make();
    ASSERT_TRUE(bytes) << "the file could not be made";
    const WholeScan expected = ScanOnThisThread(*bytes);
    ASSERT_FALSE(expected.Entries.empty());
    Watchdog dog;
    HRESULT hr = S_OK;
    auto filter = ComRef<CRMSplitter>::Adopt(new CRMSplitter(nullptr, &hr));
    filter->NonDelegatingAddRef();
    auto reader = MemoryAsyncReader::Create(*bytes);
    Graph graph;
    ASSERT_EQ(graph.AddFilter(filter.Get()), S_OK);
    ASSERT_EQ(graph.ConnectSource(reader.Get()), S_OK);
    ASSERT_EQ(graph.ConnectOutputs({.Sink = {.Mode = SinkMode::CountOnly}}), S_OK);
    LONGLONG announced = 0;
    ASSERT_EQ(filter->GetDuration(&announced), S_OK);
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(graph.WaitForEndOfStream(kGraphWait));
    ASSERT_TRUE(filter->WaitForIndexScan(kScanWaitMs));
    EXPECT_TRUE(SameEntries(filter->Container()->IndexEntries, expected.Entries));
    LONGLONG duration = 0;
    ASSERT_EQ(filter->GetDuration(&duration), S_OK);
    EXPECT_EQ(duration, expected.Duration);
    EXPECT_EQ(graph.Events().Events().size(), announced == duration ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ScanEquality,
    ::testing::Values(
        EqualCase{"WriterInterleaved", [] { return std::optional(ScanFile().Build()); }},
        EqualCase{"WriterTwoChunks",
                  [] {
                      rmtest::RMWriter w;
                      w.FileHeader().Properties({.DurationMs = 900});
                      w.MediaProperties(VideoStream(0, {.FourCC = "RV30"}));
                      const auto frame = rmtest::Filler(40);
                      w.Data(
                          {.Packets = {WholeFrame(0, 0, frame, true), WholeFrame(0, 0, frame, true),
                                       WholeFrame(0, 400, frame, false)}});
                      w.Data({.Packets = {WholeFrame(0, 800, frame, true)}});
                      return std::optional(w.Build());
                  }},
        EqualCase{"FfmpegRv10Ac3",
                  [] {
                      return rmrobust::MakeFfmpegFile(
                          "-f lavfi -i testsrc=size=176x144:rate=15 -f lavfi -i sine -t 6 "
                          "-c:v rv10 -g 15 -c:a ac3");
                  }},
        EqualCase{"FfmpegRv20Ac3",
                  [] {
                      return rmrobust::MakeFfmpegFile(
                          "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine -t 6 "
                          "-c:v rv20 -g 25 -c:a ac3");
                  }}),
    [](const auto& param) { return param.param.Name; });

}  // namespace

// Found while probing the whole filter: 12 KB of subtitle entries made 3000 output pins, each with
// a delivery thread polling every millisecond; the machine's cores were taken up and the first
// run never ended. A file now gets at most CRMSplitter::MaxOutputPins pins, streams first.
#include "tests/support/TestStreams.h"
#include "tests/realmedia/splitter/RobustnessFixture.h"
#include "tests/support/GraphWait.h"

#include <gtest/gtest.h>

namespace {

constexpr size_t kLimit = CRMSplitter::MaxOutputPins;

struct Opened {
    ComRef<CRMSplitter> Filter = rmrobust::NewSplitter();
    ComRef<MemoryAsyncReader> Reader;
    Graph Connected;
};

void PlaysWithPinsUpToTheLimit(const rmtest::Bytes& file, const std::wstring& lastName) {
    Opened o;
    o.Reader = MemoryAsyncReader::Create(file);
    ASSERT_EQ(o.Connected.AddFilter(o.Filter.Get()), S_OK);
    ASSERT_EQ(o.Connected.ConnectSource(o.Reader.Get()), S_OK);
    ASSERT_EQ(o.Filter->GetPinCount(), static_cast<int>(kLimit) + 1);
    EXPECT_EQ(rmrobust::PinName(o.Connected.Pin(kLimit - 1).Get()), lastName);
    OutputPlan plan;
    plan.Sink.Mode = SinkMode::CountOnly;
    ASSERT_EQ(o.Connected.ConnectOutputs(plan), S_OK);
    ASSERT_EQ(o.Connected.Run(), S_OK);
    EXPECT_TRUE(o.Connected.WaitForEndOfStream(kGraphWait));
    EXPECT_EQ(o.Connected.Stop(), S_OK);
}

TEST(OutputPinLimit, ThousandsOfSubtitleTracksGetPinsUpToTheLimit) {
    std::vector<rmtest::SubtitleEntryParams> tracks(3000, {.Name = "a", .Data = ""});
    rmtest::RMWriter w;
    w.FileHeader({})
        .MediaProperties(rmsplittest::AudioStream(0))
        .Data({.Packets = {rmsplittest::AudioPacket(0, 0, rmtest::Filler(10))}})
        .Subtitles(tracks);
    PlaysWithPinsUpToTheLimit(w.Build(), L"Subtitle " + std::to_wstring(kLimit - 2) + L" (a)");
}

TEST(OutputPinLimit, StreamsBeyondTheLimitGetNoPin) {
    rmtest::RMWriter w;
    w.FileHeader({});
    for (WORD n = 0; n < kLimit + 6; ++n) {
        w.MediaProperties(rmsplittest::AudioStream(n));
    }
    w.Data({.Packets = {rmsplittest::AudioPacket(0, 0, rmtest::Filler(10))}});
    PlaysWithPinsUpToTheLimit(w.Build(), L"Output " + std::to_wstring(kLimit - 1));
}

}  // namespace

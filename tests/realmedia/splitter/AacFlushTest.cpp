// Found by the concurrency stress test: an AAC packet is cut into several samples, and a seek
// whose whole flush passed between two of them let the rest of the old packet out after the end
// of the flush, into the run that followed. The RealMedia pin now holds its ParseLock for every
// packet, as it did for video, so the end of a flush waits for the packet in progress, and the
// units left when a flush begins are dropped.
#include "tests/realmedia/splitter/RobustnessFixture.h"
#include "realmedia/writer/SampleFile.h"
#include "tests/support/GraphWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

constexpr int kCookPin = 1;
constexpr int kAacPin = 2;

bool HasKind(const std::vector<SinkEvent>& events, SinkEventKind kind) {
    return !OfKind(events, kind).empty();
}

TEST(AacUnitsAndFlushes, NoUnitOfTheOldRunArrivesAfterTheFlush) {
    const rmtest::Bytes file = rmtest::BuildSampleFile({.DurationMs = 1000}).File;
    ComRef<MemoryAsyncReader> reader = MemoryAsyncReader::Create(file);
    ComRef<CRMSplitter> filter = rmrobust::NewSplitter();
    Graph graph;
    ASSERT_EQ(graph.AddFilter(filter.Get()), S_OK);
    ASSERT_EQ(graph.ConnectSource(reader.Get()), S_OK);

    // On the first unit of the third AAC packet, a seek starts on another thread; the unit's
    // delivery returns once that seek has begun its flush and ended it on the pin before.
    std::atomic<int> units{0};
    std::thread seeker;
    OutputPlan plan;
    plan.Pins[kAacPin].Sink = SinkConfig{.OnSample = [&](const SinkEvent&, const BYTE*, LONG) {
        if (++units != 5) {
            return;
        }
        seeker = std::thread([&] { graph.SeekTo(500 * 10000); });
        graph.Sink(kAacPin)->WaitForEvents(
            [](const auto& events) { return HasKind(events, SinkEventKind::BeginFlush); },
            kGraphWait);
        graph.Sink(kCookPin)->WaitForEvents(
            [](const auto& events) { return HasKind(events, SinkEventKind::EndFlush); },
            kGraphWait);
    }};
    ASSERT_EQ(graph.ConnectOutputs(plan), S_OK);
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(graph.Sink(kAacPin)->WaitForEvents(
        [](const auto& events) { return HasKind(events, SinkEventKind::EndFlush); }, kGraphWait));
    seeker.join();
    ASSERT_TRUE(graph.Sink(kAacPin)->WaitForEndOfStream(kGraphWait));
    ASSERT_EQ(graph.Stop(), S_OK);

    // After the end of the flush, only the new run: its segment first, then its samples.
    const std::vector<SinkEvent> events = graph.Sink(kAacPin)->Events();
    auto it = std::find_if(events.begin(), events.end(),
                           [](const SinkEvent& e) { return e.Kind == SinkEventKind::EndFlush; });
    ASSERT_NE(it, events.end());
    ++it;
    ASSERT_NE(it, events.end());
    EXPECT_EQ(it->Kind, SinkEventKind::Segment) << Describe(*it);
    EXPECT_EQ(it->Start, 500 * 10000);
}

}  // namespace

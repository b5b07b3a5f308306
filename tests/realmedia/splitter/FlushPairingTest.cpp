// Found by the concurrency stress test: Stop on a filter that was already stopped began a flush
// on every connected peer (its pins have no delivery thread then) and never ended it, so the
// next run's samples were all refused as flushed and no end of stream ever came.
#include "tests/support/TestStreams.h"
#include "tests/realmedia/splitter/RobustnessFixture.h"
#include "tests/support/GraphWait.h"

#include <gtest/gtest.h>

namespace {

TEST(FlushPairing, StopOfAStoppedFilterLeavesNoFlushOpenDownstream) {
    rmtest::RMWriter w;
    w.FileHeader({})
        .Properties({.DurationMs = 100})
        .MediaProperties(rmsplittest::AudioStream(0))
        .Data({.Packets = {rmsplittest::AudioPacket(0, 0, rmtest::Filler(40))}});
    ComRef<MemoryAsyncReader> reader = MemoryAsyncReader::Create(w.Build());
    ComRef<CRMSplitter> filter = rmrobust::NewSplitter();
    Graph graph;
    ASSERT_EQ(graph.AddFilter(filter.Get()), S_OK);
    ASSERT_EQ(graph.ConnectSource(reader.Get()), S_OK);
    ASSERT_EQ(graph.ConnectOutputs(), S_OK);
    ASSERT_EQ(graph.Stop(), S_OK);  // never paused
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(graph.WaitForEndOfStream(kGraphWait));
    ASSERT_EQ(graph.Stop(), S_OK);
    ASSERT_EQ(graph.Stop(), S_OK);  // and stopped once more
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(graph.WaitForEndOfStream(kGraphWait, 2));

    const SinkCounts counts = graph.Sink(0)->Counts();
    EXPECT_EQ(counts.BeginFlushes, counts.EndFlushes);
    EXPECT_EQ(counts.Samples, 2u);
    EXPECT_EQ(counts.Refused, 0u);
}

}  // namespace

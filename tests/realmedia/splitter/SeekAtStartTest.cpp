// Found by ThreadSanitizer in the concurrency stress test: a seek right after Pause wrote the
// pending start while the new streaming thread read it for its first run, with nothing ordering
// the two. The pending positions are now atomic; whichever value the first run takes, the seek's
// own run follows it from the new position.
#include "tests/realmedia/splitter/RobustnessFixture.h"
#include "realmedia/writer/SampleFile.h"
#include "tests/support/GraphWait.h"

#include <gtest/gtest.h>

namespace {

constexpr REFERENCE_TIME kTarget = 1000 * 10000;

TEST(SeekAtStart, ASeekRightAfterPauseStartsTheLastRunThere) {
    const rmtest::Bytes file = rmtest::BuildSampleFile({.DurationMs = 2000}).File;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ComRef<MemoryAsyncReader> reader = MemoryAsyncReader::Create(file);
        ComRef<CRMSplitter> filter = rmrobust::NewSplitter();
        Graph graph;
        ASSERT_EQ(graph.AddFilter(filter.Get()), S_OK);
        ASSERT_EQ(graph.ConnectSource(reader.Get()), S_OK);
        OutputPlan plan;
        plan.Sink.Mode = SinkMode::CountOnly;
        ASSERT_EQ(graph.ConnectOutputs(plan), S_OK);
        ASSERT_EQ(graph.Pause(), S_OK);
        ASSERT_EQ(graph.SeekTo(kTarget), S_OK);
        // The run the seek started ends; the last segment every pin saw starts at the target.
        for (SinkFilter* sink : graph.Sinks()) {
            ASSERT_TRUE(sink->WaitForEvents(
                [](const std::vector<SinkEvent>& events) {
                    const auto segments = OfKind(events, SinkEventKind::Segment);
                    return !segments.empty() && segments.back().Start == kTarget &&
                           events.back().Kind == SinkEventKind::EndOfStream;
                },
                kGraphWait));
        }
        ASSERT_EQ(graph.Stop(), S_OK);
    }
}

}  // namespace

// Concurrency stress: two graph threads call seeks, Stop, Pause and Run in random order while the
// file plays, into sinks that are slow, that block until flushed, and that fail. No call may hang
// (a watchdog ends the test if nothing returns for a long time), the filter must still play a
// whole run afterwards, and every run's samples on every pin must be a prefix of what a clean run
// from the same start position gives that pin. A file without an index is played too: its seeks
// are placed by the scan's entries, a search of the data or the wait for the scan, whichever the
// moment gives, and the clean runs by its whole index. Meant for ThreadSanitizer as much as for
// itself.
#include "tests/realmedia/splitter/RobustnessFixture.h"
#include "tests/support/CaseName.h"
#include "realmedia/writer/SampleFile.h"
#include "tests/support/Watchdog.h"
#include "tests/support/GraphWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <thread>

namespace {

using rmtest::Bytes;
constexpr REFERENCE_TIME kMs = 10000;
// Start positions: the start, between key frames, on one, near the end and past it.
const std::vector<REFERENCE_TIME> kPositions = {0,          500 * kMs,  1200 * kMs,
                                                2000 * kMs, 2900 * kMs, 5000 * kMs};
constexpr int kOpsPerThread = 150;

// A sample as compared between runs: what it carries, not how the sink answered.
SinkEvent Content(SinkEvent sample) {
    sample.Result = S_OK;
    return sample;
}

// Per pin, the samples a clean run from each start position delivers.
using Reference = std::map<REFERENCE_TIME, std::vector<std::vector<SinkEvent>>>;

OutputPlan DigestPlan() {
    OutputPlan plan;
    plan.Sink.Mode = SinkMode::Digest;
    return plan;
}

// A file without an index is played to its end first and its scan waited for: each clean run is
// then placed by the whole index.
Reference CleanRuns(const Bytes& file) {
    Reference reference;
    for (REFERENCE_TIME start : kPositions) {
        ComRef<MemoryAsyncReader> reader = MemoryAsyncReader::Create(file);
        ComRef<CRMSplitter> filter = rmrobust::NewSplitter();
        Graph graph;
        EXPECT_EQ(graph.AddFilter(filter.Get()), S_OK);
        EXPECT_EQ(graph.ConnectSource(reader.Get()), S_OK);
        EXPECT_EQ(graph.ConnectOutputs(DigestPlan()), S_OK);
        if (filter->Container()->IndexEntries.empty()) {
            EXPECT_EQ(graph.Run(), S_OK);
            EXPECT_TRUE(graph.WaitForEndOfStream(kGraphWait));
            EXPECT_TRUE(filter->WaitForIndexScan(static_cast<DWORD>(kGraphWait.count())));
            EXPECT_EQ(graph.Stop(), S_OK);
            graph.ClearSinks();
        }
        EXPECT_EQ(graph.SeekTo(start), S_OK);
        EXPECT_EQ(graph.Run(), S_OK);
        EXPECT_TRUE(graph.WaitForEndOfStream(kGraphWait));
        auto& pins = reference[start];
        for (SinkFilter* sink : graph.Sinks()) {
            std::vector<SinkEvent> samples;
            for (const SinkEvent& e : OfKind(sink->Events(), SinkEventKind::Sample)) {
                samples.push_back(Content(e));
            }
            pins.push_back(std::move(samples));
        }
    }
    return reference;
}

enum class Behaviour { Normal, Slow, BlockUntilFlushed, Fail };

struct StressCase {
    const char* Name;
    std::vector<Behaviour> Sinks;  // by pin: video, COOK, AAC, subtitle
    bool WithIndex = true;
};

void Apply(SinkFilter& sink, Behaviour behaviour, int pin) {
    switch (behaviour) {
        case Behaviour::Normal:
            break;
        case Behaviour::Slow:
            sink.SetReceiveDelay(std::chrono::milliseconds(1));
            break;
        case Behaviour::BlockUntilFlushed:
            sink.BlockReceives(2 + pin);
            break;
        case Behaviour::Fail:
            sink.FailReceives(E_FAIL, 3 + pin);
            break;
    }
}

void Release(SinkFilter& sink) {
    sink.StopBlocking();
    sink.StopFailing();
    sink.SetReceiveDelay(std::chrono::microseconds(0));
}

// One graph thread: random seeks, Stop, Pause and Run, paced by what the sinks receive.
void Drive(Graph& graph, Watchdog& watchdog, unsigned seed) {
    std::mt19937 random(seed);
    for (int op = 0; op < kOpsPerThread; ++op) {
        const unsigned choice = random() % 10;
        if (choice < 4) {
            graph.SeekTo(kPositions[random() % kPositions.size()]);
        } else if (choice < 6) {
            graph.Run();
        } else if (choice < 8) {
            graph.Pause();
        } else {
            graph.Stop();
        }
        watchdog.Progress("a graph call");
        if (random() % 2 == 0) {
            // Let some of the file play before the next call: pacing, not a wait for a result.
            SinkFilter* sink = graph.Sinks()[random() % graph.Sinks().size()];
            const uint64_t until = sink->Counts().Samples + 1 + random() % 8;
            sink->WaitForCounts([&](const SinkCounts& c) { return c.Samples >= until; },
                                std::chrono::milliseconds(30));
        }
    }
}

// Splits a pin's record into runs (from each new segment to the next) and checks each against
// the clean run from its start.
void ExpectRunsArePrefixes(const std::vector<SinkEvent>& events, const Reference& reference,
                           size_t pin) {
    const std::vector<SinkEvent>* clean = nullptr;
    size_t next = 0;
    REFERENCE_TIME start = 0;
    int runs = 0;
    for (const SinkEvent& e : events) {
        if (e.Kind == SinkEventKind::Segment) {
            const auto found = reference.find(e.Start);
            ASSERT_NE(found, reference.end()) << "a run from " << e.Start;
            clean = &found->second.at(pin);
            next = 0;
            start = e.Start;
            ++runs;
        } else if (e.Kind == SinkEventKind::Sample) {
            ASSERT_NE(clean, nullptr) << "a sample before any new segment: " << Describe(e);
            ASSERT_LT(next, clean->size()) << "run " << runs << " from " << start << " on pin "
                                           << pin << " goes on past its end: " << Describe(e);
            ASSERT_EQ(Content(e), (*clean)[next]) << "sample " << next << " of run " << runs
                                                  << " from " << start << " on pin " << pin;
            ++next;
        }
    }
}

class ConcurrencyStress : public ::testing::TestWithParam<StressCase> {};

TEST_P(ConcurrencyStress, EveryRunEndsAndIsAPrefixOfACleanRun) {
    const Bytes file =
        rmtest::BuildSampleFile({.DurationMs = 3000, .WithIndex = GetParam().WithIndex}).File;
    const Reference reference = CleanRuns(file);
    ASSERT_EQ(reference.at(0).size(), GetParam().Sinks.size());

    ComRef<MemoryAsyncReader> reader = MemoryAsyncReader::Create(file);
    ComRef<CRMSplitter> filter = rmrobust::NewSplitter();
    Graph graph;
    ASSERT_EQ(graph.AddFilter(filter.Get()), S_OK);
    ASSERT_EQ(graph.ConnectSource(reader.Get()), S_OK);
    ASSERT_EQ(graph.ConnectOutputs(DigestPlan()), S_OK);
    const std::vector<SinkFilter*> sinks = graph.Sinks();
    ASSERT_EQ(sinks.size(), GetParam().Sinks.size());
    for (size_t pin = 0; pin < sinks.size(); ++pin) {
        Apply(*sinks[pin], GetParam().Sinks[pin], static_cast<int>(pin));
    }
    {
        Watchdog watchdog;
        ASSERT_EQ(graph.Run(), S_OK);
        std::thread other([&] { Drive(graph, watchdog, 2); });
        Drive(graph, watchdog, 1);
        other.join();
        EXPECT_EQ(graph.Stop(), S_OK);
        watchdog.Progress("the final run");

        std::vector<std::vector<SinkEvent>> records;
        for (SinkFilter* sink : sinks) {
            records.push_back(sink->TakeEvents());
        }
        for (size_t pin = 0; pin < sinks.size(); ++pin) {
            SCOPED_TRACE("pin " + std::to_string(pin));
            ExpectRunsArePrefixes(records[pin], reference, pin);
            EXPECT_GT(OfKind(records[pin], SinkEventKind::Segment).size(), 0u);
        }

        // Whatever happened, the filter still plays a whole run to its end.
        for (SinkFilter* sink : sinks) {
            Release(*sink);
            sink->Clear();
        }
        ASSERT_EQ(graph.SeekTo(0), S_OK);
        ASSERT_EQ(graph.Run(), S_OK);
        EXPECT_TRUE(graph.WaitForEndOfStream(kGraphWait));
        EXPECT_EQ(graph.Stop(), S_OK);
        for (size_t pin = 0; pin < sinks.size(); ++pin) {
            SCOPED_TRACE("final run, pin " + std::to_string(pin));
            ExpectRunsArePrefixes(sinks[pin]->TakeEvents(), reference, pin);
        }
    }
}

using B = Behaviour;
INSTANTIATE_TEST_SUITE_P(
    Sinks, ConcurrencyStress,
    ::testing::Values(
        StressCase{"AllFast", {B::Normal, B::Normal, B::Normal, B::Normal}},
        StressCase{"AllSlow", {B::Slow, B::Slow, B::Slow, B::Slow}},
        StressCase{"VideoBlocksAudioSlow", {B::BlockUntilFlushed, B::Slow, B::Normal, B::Normal}},
        StressCase{"CookFailsAacBlocks", {B::Slow, B::Fail, B::BlockUntilFlushed, B::Normal}},
        StressCase{"EveryKind", {B::Fail, B::Slow, B::Slow, B::BlockUntilFlushed}},
        StressCase{"AllFastWithoutAnIndex", {B::Normal, B::Normal, B::Normal, B::Normal}, false},
        StressCase{
            "EveryKindWithoutAnIndex", {B::Fail, B::Slow, B::Slow, B::BlockUntilFlushed}, false}),
    CaseName());

}  // namespace

/*
 * Runs whole graphs over small generated files and compares what the sinks record with lists
 * worked out beforehand. The streaming thread reads records and routes them to the pins, whose
 * delivery threads pass them to the sinks; the sinks log segments, samples, flushes and ends of
 * stream. Tests that need a hook or a setting in place before streaming call Open, configure the
 * filter and then Connect, while the others use Build. Waiting for the end of the stream, or for
 * an event set by a hook, makes the threads' progress certain before results are read. Clearing
 * the sinks before a seek leaves just the events that the seek causes.
 */
#include "tests/splitter/ToyGraphFixture.h"
#include "tests/splitter/TestPackets.h"
#include "tests/support/GraphWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

namespace {

// Payload bytes per record, small enough that the short files here stay well below the queue
// limits.
constexpr size_t kSize = 64;

// The samples a sink gets for `count` interleaved rounds of the track at position `k`, from
// round `first` on, in a segment starting at `segmentStartMs`.
std::vector<SinkEvent> Rounds(int k, int first, int count, LONGLONG segmentStartMs = 0) {
    std::vector<SinkEvent> samples;
    // `count` is the round to stop before, not a number of samples: Rounds(1, 30, 50, 3000) gives
    // the 20 samples of rounds 30 to 49. The first of them lies at 30 * 100 + 10 = 3010 ms in the
    // file, 10 ms into its segment, and it alone carries the first-packet mark.
    for (int i = first; i < count; ++i) {
        samples.push_back(ToySample(i, kSize, i * 100 + k * 10, i == first, segmentStartMs));
    }
    return samples;
}

// Keeps the order of the parts, so an expected log can be written as single events in braces with
// runs of samples between them.
std::vector<SinkEvent> Concat(std::vector<std::vector<SinkEvent>> parts) {
    std::vector<SinkEvent> all;
    for (auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

TEST_F(GraphTest, EveryActivePinGetsItsSamplesThenExactlyOneEndOfStream) {
    auto file = ToyFileBuilder(10000)
                    .Stream(1, ToyKind::Video, 4096)
                    .Stream(2, ToyKind::Audio)
                    .Stream(3, ToyKind::Text)
                    .Stream(4, ToyKind::Audio)
                    .Interleaved({1, 2, 3, 4}, 20, kSize)
                    .Bytes();
    OutputPlan plan;
    plan.Pins[3].Connect = false;  // track 4 takes no part in the run
    ASSERT_NO_FATAL_FAILURE(Build(file, plan));
    ASSERT_EQ(G.Run(), S_OK);
    ASSERT_TRUE(G.WaitForEndOfStream(kGraphWait));

    for (int pin = 0; pin < 3; ++pin) {
        // The sinks were not cleared, so the log begins with the connection. The segment ends at
        // the file's stated duration of 10 s, although the last round starts at 1.9 s.
        const std::vector<SinkEvent> expected =
            Concat({{ConnectedEvent(pin), SinkEvent::NewSegment(0, Seconds(10), 1.0)},
                    Rounds(pin, 0, 20),
                    {SinkEvent::Eos()}});
        EXPECT_EQ(G.Sink(pin)->Events(), expected) << "pin " << pin;
    }
    // Records of the unconnected track are still read and routed. Their S_FALSE says that the pin
    // took nothing, and it must not end the run for the others.
    for (const ToySplitter::Routed& routed : Filter->RoutedPackets()) {
        EXPECT_EQ(routed.Result, routed.Track == 4 ? S_FALSE : S_OK) << routed.Track;
    }
    ASSERT_EQ(G.Stop(), S_OK);
    // Counted again once Stop has ended the threads, to show that stopping does not add a second
    // end of stream.
    for (int pin = 0; pin < 3; ++pin) {
        EXPECT_EQ(G.Sink(pin)->Counts().EndOfStreams, 1u) << "pin " << pin;
    }
}

// With one extra pass the file is read twice within a single run: one segment and one end of
// stream enclose both passes. The sample times start over, and the first sample of the second pass
// carries the mark again.
TEST_F(GraphTest, EveryPassMarksTheFirstPacketOfEachTrack) {
    ASSERT_NO_FATAL_FAILURE(Open(ThreeStreamFile(4, kSize)));
    Filter->ExtraPasses = 1;
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_EQ(G.Pause(), S_OK);
    ASSERT_TRUE(G.WaitForEndOfStream(kGraphWait));
    for (int pin = 0; pin < 3; ++pin) {
        const std::vector<SinkEvent> expected =
            Concat({{ConnectedEvent(pin), SinkEvent::NewSegment(0, Seconds(10), 1.0)},
                    Rounds(pin, 0, 4),
                    Rounds(pin, 0, 4),
                    {SinkEvent::Eos()}});
        EXPECT_EQ(G.Sink(pin)->Events(), expected) << "pin " << pin;
    }
}

TEST_F(GraphTest, OneSeekRelayedByThreePinsFlushesAndRepositionsOnce) {
    ASSERT_NO_FATAL_FAILURE(Build(ThreeStreamFile(50, kSize)));
    ASSERT_EQ(G.Run(), S_OK);
    ASSERT_TRUE(G.WaitForEndOfStream(kGraphWait));
    G.ClearSinks();

    ASSERT_EQ(G.SeekTo(Seconds(3)), S_OK);  // through pin 0, 1 and 2 in turn
    ASSERT_TRUE(G.WaitForEndOfStream(kGraphWait));
    // The 0 is the start of the first run. Three pins asked for 3 s, yet a single entry follows,
    // so the two repeats were recognised as the same seek.
    EXPECT_EQ(Filter->SeekTargets(), (std::vector<REFERENCE_TIME>{0, Seconds(3)}));
    for (int pin = 0; pin < 3; ++pin) {
        const std::vector<SinkEvent> expected =
            Concat({{SinkEvent::FlushBegin(), SinkEvent::FlushEnd(),
                     SinkEvent::NewSegment(Seconds(3), Seconds(10), 1.0)},
                    Rounds(pin, 30, 50, 3000),
                    {SinkEvent::Eos()}});
        EXPECT_EQ(G.Sink(pin)->Events(), expected) << "pin " << pin;
    }
}

TEST_F(GraphTest, TheSamePinRepeatingItsSeekAfterTheDemultiplexerMovedOnSeeksAgain) {
    ASSERT_NO_FATAL_FAILURE(Build(ThreeStreamFile(30, kSize)));
    ASSERT_EQ(G.Run(), S_OK);
    ASSERT_TRUE(G.WaitForEndOfStream(kGraphWait));
    ComRef<IMediaSeeking> first = G.PinSeeking(0);
    ComRef<IMediaSeeking> second = G.PinSeeking(1);
    LONGLONG target = Seconds(1);

    ASSERT_EQ(first->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
    // The sinks are not cleared in this test, so the number is a running total: 2 covers the first
    // run and this seek, 3 the repeated seek as well.
    ASSERT_TRUE(G.WaitForEndOfStream(kGraphWait, 2));
    LONGLONG current = 0;
    ASSERT_EQ(first->GetPositions(&current, nullptr), S_OK);
    // The repeat below counts as a new seek because the position has moved past the target, so
    // this has to hold before the test can mean anything.
    ASSERT_GT(current, Seconds(1)) << "the demultiplexer has read on";

    ASSERT_EQ(first->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
    ASSERT_TRUE(G.WaitForEndOfStream(kGraphWait, 3));
    EXPECT_EQ(Filter->SeekTargets(), (std::vector<REFERENCE_TIME>{0, Seconds(1), Seconds(1)}));

    // Another caller relaying the seek just carried out is only recorded.
    ASSERT_EQ(second->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
    ASSERT_EQ(G.SeekThroughFilter(&target, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
    // Still the start at 0 and the two seeks of the first pin. Neither the second pin nor the
    // filter itself caused a flush or another run, as the counts below confirm for each pin.
    EXPECT_EQ(Filter->SeekTargets().size(), 3u);
    for (int pin = 0; pin < 3; ++pin) {
        EXPECT_EQ(G.Sink(pin)->Counts().BeginFlushes, 2u) << "pin " << pin;
        EXPECT_EQ(G.Sink(pin)->Counts().EndOfStreams, 3u) << "pin " << pin;
    }
}

TEST_F(GraphTest, SeekAfterTheEndStartsANewRunAtTheTarget) {
    ASSERT_NO_FATAL_FAILURE(Build(ThreeStreamFile(10, kSize)));
    ASSERT_EQ(G.Run(), S_OK);
    ASSERT_TRUE(G.WaitForEndOfStream(kGraphWait));
    // Set while no run is in progress; the seek that follows carries the rate into its new
    // segment.
    ASSERT_EQ(Filter->SetRate(2.0), S_OK);
    G.ClearSinks();
    ASSERT_EQ(G.SeekTo(Seconds(0.5), Seconds(0.8)), S_OK);
    ASSERT_TRUE(G.WaitForEndOfStream(kGraphWait));
    std::vector<SinkEvent> segments = OfKind(G.Sink(1)->Events(), SinkEventKind::Segment);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0], SinkEvent::NewSegment(Seconds(0.5), Seconds(0.8), 2.0));
    // The stop travels only in the segment: the data runs to its end, at half the times.
    std::vector<SinkEvent> samples = OfKind(G.Sink(1)->Events(), SinkEventKind::Sample);
    ASSERT_EQ(samples.size(), 5u);
    // Record 5 lies at 510 ms, 10 ms after the segment start, which rate 2.0 turns into 5 ms.
    // Record 9 at 910 ms comes after the requested stop of 800 ms and is delivered all the same,
    // at (910 - 500) / 2 = 205 ms.
    EXPECT_EQ(samples[0], ToySample(5, kSize, 510, true, 500, 2.0));
    EXPECT_EQ(samples[4], ToySample(9, kSize, 910, false, 500, 2.0));
    // The two calls differ on purpose: GetStopPosition gives the duration, GetPositions the stop
    // that was asked for.
    LONGLONG stop = 0;
    EXPECT_EQ(Filter->GetStopPosition(&stop), S_OK);
    EXPECT_EQ(stop, Seconds(10)) << "the stop position reports the duration";
    EXPECT_EQ(Filter->GetPositions(nullptr, &stop), S_OK);
    EXPECT_EQ(stop, Seconds(0.8));
}

TEST_F(GraphTest, ASeekAnsweredDuringInitDemuxStartsTheRunAtItsTargetOnceTheFlushHasEnded) {
    ASSERT_NO_FATAL_FAILURE(Open(ThreeStreamFile(50, kSize),
                                 ToySplitter::Adopt<ToySplitter>(new SeekDuringInitSplitter)));
    ASSERT_NO_FATAL_FAILURE(Connect());
    // Each start of the streaming thread runs InitDemux again: the second round starts after a
    // Stop, which leaves the flush event set.
    const REFERENCE_TIME targets[] = {Seconds(3), Seconds(4)};
    for (const REFERENCE_TIME target : targets) {
        SCOPED_TRACE(target);
        // Removes the connection event before the first round and the log of the previous run
        // before the second, so both rounds can expect the same sequence.
        G.ClearSinks();
        ASSERT_EQ(G.Run(), S_OK);
        // The seeker ends its flush only once the streaming thread is past InitDemux and has
        // repositioned, ready to start the run.
        Filter->Pin(1)->SetBeforeEndFlush([&] { EXPECT_TRUE(Filter->Seeked.Wait(10000)); });
        ASSERT_EQ(G.SeekTo(target), S_OK);
        // Removed as soon as the seek has returned, so that no later flush runs the hook.
        Filter->Pin(1)->SetBeforeEndFlush({});
        ASSERT_TRUE(G.WaitForEndOfStream(kGraphWait)) << "the run was lost";

        // Reference times count units of 100 ns. For 3 s, dividing by 0.1 s gives round 30, and
        // dividing by 10000 gives the segment start of 3000 ms.
        const int first = static_cast<int>(target / Seconds(0.1));
        for (int pin = 0; pin < 3; ++pin) {
            const std::vector<SinkEvent> expected =
                Concat({{SinkEvent::FlushBegin(), SinkEvent::FlushEnd(),
                         SinkEvent::NewSegment(target, Seconds(10), 1.0)},
                        Rounds(pin, first, 50, target / 10000),
                        {SinkEvent::Eos()}});
            EXPECT_EQ(G.Sink(pin)->Events(), expected) << "pin " << pin;
        }
        ASSERT_EQ(G.Stop(), S_OK);
    }
    EXPECT_EQ(Filter->SeekTargets(), (std::vector<REFERENCE_TIME>{Seconds(3), Seconds(4)}))
        << "the first run of each start is at the target";
}

TEST_F(GraphTest, StopWhileInitDemuxRunsEndsTheThreadWithoutARun) {
    ASSERT_NO_FATAL_FAILURE(Open(ThreeStreamFile(5, kSize),
                                 ToySplitter::Adopt<ToySplitter>(new SeekDuringInitSplitter)));
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_EQ(G.Run(), S_OK);
    // InitDemux sees the exit and leaves it pending: the run that follows must give up at once.
    auto stopped = std::async(std::launch::async, [&] { return G.Stop(); });
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(stopped.get(), S_OK);
    EXPECT_FALSE(Filter->ThreadExists());
    // Shows that the thread did get as far as InitDemux; without this, the zero counts below would
    // also fit a thread that never started.
    EXPECT_EQ(Filter->InitCount(), 1);
    for (SinkFilter* sink : G.Sinks()) {
        const SinkCounts counts = sink->Counts();
        EXPECT_EQ(counts.Segments, 0u);
        EXPECT_EQ(counts.Samples, 0u);
        EXPECT_EQ(counts.EndOfStreams, 0u);
    }
}

// One video stream of records large enough that the queue limits bind.
std::vector<BYTE> LargeRecordFile(int records, size_t size) {
    return ToyFileBuilder(60000).Stream(1, ToyKind::Video, 65536).Records(1, records, size).Bytes();
}

TEST_F(GraphTest, StopWhileTheStreamingThreadWaitsForQueueSpaceReturnsPromptly) {
    constexpr int kRecords = 150;  // 9.6 MB: more than the queues may hold
    ASSERT_NO_FATAL_FAILURE(Build(LargeRecordFile(kRecords, 65536)));
    // Blocked before the run starts, so the first sample is held in the sink and the queue behind
    // it can only grow.
    G.Sink(0)->BlockReceives();
    CAMEvent waiting(TRUE);
    Filter->Pin(1)->SetWaitingForRoom([&] { waiting.Set(); });
    ASSERT_EQ(G.Run(), S_OK);
    // Both waits are needed: the first proves that the delivery thread is held inside the sink,
    // the second that the streaming thread has run out of room. Stop then has to free two blocked
    // threads.
    ASSERT_TRUE(G.Sink(0)->WaitForBlockedReceive(kGraphWait));
    ASSERT_TRUE(waiting.Wait(10000)) << "the streaming thread never waited";
    EXPECT_LT(Filter->RoutedPackets().size(), static_cast<size_t>(kRecords));
    // Past two thirds of the totals the lowered delivery thread is back at normal priority.
    EXPECT_EQ(Filter->Pin(1)->RequestedPriority(), THREAD_PRIORITY_NORMAL);

    // Stops the splitter alone. The sink is neither stopped nor unblocked, so its held receive has
    // to be released by the splitter's own flush.
    auto stopped = std::async(std::launch::async, [&] { return Filter->Stop(); });
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(stopped.get(), S_OK);
    // The hook refers to the local event, so it is removed before that event goes out of scope.
    Filter->Pin(1)->SetWaitingForRoom({});
    EXPECT_FALSE(Filter->ThreadExists());
    EXPECT_FALSE(Filter->Pin(1)->DeliveryThreadExists());
    const std::vector<SinkEvent> samples = OfKind(G.Sink(0)->Events(), SinkEventKind::Sample);
    // The one sample is the one that was held; what was still queued behind it is dropped rather
    // than delivered during the stop.
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].Result, S_FALSE) << "the flush released the blocked sample";
}

TEST_F(GraphTest, DeliveryThreadsAreLoweredWhileAPinStarves) {
    auto file = ToyFileBuilder(10000)
                    .Stream(1, ToyKind::Video)
                    .Stream(2, ToyKind::Audio)
                    .Stream(3, ToyKind::Audio)
                    .Interleaved({1, 2}, 5, kSize)
                    .Bytes();
    OutputPlan plan;
    // Position 2 is track 3, which also has no records in the file. Without a connection it gets
    // no delivery thread whose priority could be lowered.
    plan.Pins[2].Connect = false;
    ASSERT_NO_FATAL_FAILURE(Build(file, plan));
    ASSERT_EQ(G.Pause(), S_OK);
    // By the end of the stream the queues have been emptied, which is the starving state this test
    // wants to observe.
    ASSERT_TRUE(G.WaitForEndOfStream(kGraphWait));
    EXPECT_EQ(Filter->Pin(1)->RequestedPriority(), THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_EQ(Filter->Pin(2)->RequestedPriority(), THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_EQ(Filter->Pin(3)->RequestedPriority(), THREAD_PRIORITY_NORMAL) << "no thread: skipped";
    EXPECT_EQ(Filter->RequestedPriority(), THREAD_PRIORITY_NORMAL) << "the streaming thread";
}

TEST_F(GraphTest, AFlushReleasesABlockedReceiveWithoutRecordingAFailure) {
    ASSERT_NO_FATAL_FAILURE(
        Build(ToyFileBuilder(5000).Stream(1, ToyKind::Video).Records(1, 20, kSize).Bytes()));
    SinkFilter* sink = G.Sink(0);
    // Lets three samples through and holds the fourth, which is why samples[3] is the one released
    // by the flush.
    sink->BlockReceives(3);
    ASSERT_EQ(G.Run(), S_OK);
    ASSERT_TRUE(sink->WaitForBlockedReceive(kGraphWait));

    // To a time no packet has: a seek to the time of the last packet the streaming thread
    // routed, however far ahead of the sink it is, changes nothing.
    ASSERT_EQ(G.SeekTo(Seconds(0.95)), S_OK);
    sink->StopBlocking();
    ASSERT_TRUE(sink->WaitForEndOfStream(kGraphWait));
    // The held receive returned S_FALSE because of the flush. Had the pin kept that as its result,
    // it would refuse the packets of the new run.
    EXPECT_EQ(Filter->Pin(1)->CurrentDeliveryResult(), S_OK);

    const std::vector<SinkEvent> events = sink->Events();
    const std::vector<SinkEvent> samples = OfKind(events, SinkEventKind::Sample);
    // Four samples reached the sink before the flush. The seek to 0.95 s resumes at record 10, at
    // 1000 ms, which leaves the ten records 10 to 19; the old packets still queued are gone.
    ASSERT_EQ(samples.size(), 4u + 10u);
    EXPECT_EQ(samples[3].Result, S_FALSE) << "released by the flush";
    std::vector<SinkEvent> expected = {SinkEvent::NewSegment(Seconds(0.95), Seconds(5), 1.0)};
    for (int i = 10; i < 20; ++i) {
        expected.push_back(ToySample(i, kSize, i * 100, i == 10, 950));
    }
    expected.push_back(SinkEvent::Eos());
    // Compares from the new segment onwards, so nothing from the old run may turn up after it.
    const auto segment = std::find(events.begin(), events.end(), expected[0]);
    ASSERT_NE(segment, events.end());
    EXPECT_EQ(std::vector<SinkEvent>(segment, events.end()), expected);
}

TEST_F(GraphTest, AFailedDeliveryDropsOnlyThatPinFromTheRun) {
    ASSERT_NO_FATAL_FAILURE(Open(ThreeStreamFile(20, kSize)));
    ToyOutputPin* failing = Filter->Pin(2);
    // Hold the streaming thread before track 2's fourth record until the failure is in.
    Filter->BeforeRoute = [&](size_t record) {
        // Records of three tracks alternate, so index 3 * 3 + 1 = 10 is round 3, position 1: the
        // fourth record of track 2. The third one is refused by the sink, and waiting here ensures
        // that the pin knows of it.
        if (record == 3 * 3 + 1) {
            EXPECT_TRUE(WaitUntil([&] { return failing->CurrentDeliveryResult() == E_FAIL; }));
        }
    };
    ASSERT_NO_FATAL_FAILURE(Connect());
    G.Sink(1)->FailReceives(E_FAIL, 2);
    ASSERT_EQ(G.Run(), S_OK);
    // The two healthy sinks are awaited one by one, because sink 1 gets no end of stream to wait
    // for.
    ASSERT_TRUE(G.Sink(0)->WaitForEndOfStream(kGraphWait));
    ASSERT_TRUE(G.Sink(2)->WaitForEndOfStream(kGraphWait));

    EXPECT_EQ(OfKind(G.Sink(0)->Events(), SinkEventKind::Sample), Rounds(0, 0, 20));
    EXPECT_EQ(OfKind(G.Sink(2)->Events(), SinkEventKind::Sample), Rounds(2, 0, 20));
    const SinkCounts counts = G.Sink(1)->Counts();
    // The refused sample is counted too: two accepted and one refused.
    EXPECT_EQ(counts.Samples, 3u) << "nothing after the failure";
    EXPECT_EQ(counts.Refused, 1u);
    EXPECT_EQ(counts.EndOfStreams, 0u) << "a pin dropped from the run gets no end of stream";
    int refusedRoutes = 0;
    for (const ToySplitter::Routed& routed : Filter->RoutedPackets()) {
        EXPECT_FALSE(FAILED(routed.Result)) << "other pins remained";
        refusedRoutes += routed.Result == S_FALSE ? 1 : 0;
    }
    // Three of track 2's twenty records were routed before the hold, which leaves at most 17 to be
    // refused. The lower bound allows one more to be taken.
    EXPECT_GE(refusedRoutes, 16);
    EXPECT_LE(refusedRoutes, 17);
}

TEST_F(GraphTest, AFailedDeliveryOnTheLastActivePinReachesTheDemultiplexer) {
    ASSERT_NO_FATAL_FAILURE(
        Open(ToyFileBuilder().Stream(1, ToyKind::Video).Records(1, 20, kSize).Bytes()));
    ToyOutputPin* failing = Filter->Pin(1);
    Filter->BeforeRoute = [&](size_t record) {
        if (record == 3) {
            EXPECT_TRUE(WaitUntil([&] { return failing->CurrentDeliveryResult() == E_FAIL; }));
        }
    };
    ASSERT_NO_FATAL_FAILURE(Connect());
    G.Sink(0)->FailReceives(E_FAIL, 2);
    ASSERT_EQ(G.Run(), S_OK);
    // No end of stream will arrive here, so the test waits for the demultiplexer's run to return
    // instead.
    ASSERT_TRUE(Filter->RunReturned.Wait(10000));
    const std::vector<ToySplitter::Routed> routed = Filter->RoutedPackets();
    // The third sample fails on the delivery thread, so the streaming thread may learn of it while
    // routing the third record or, thanks to the hold, at the fourth at the latest. E_FAIL must be
    // the last result: nothing is routed after it.
    ASSERT_GE(routed.size(), 3u);
    ASSERT_LE(routed.size(), 4u);
    EXPECT_EQ(routed.back().Result, E_FAIL);
    ASSERT_EQ(G.Stop(), S_OK);
    EXPECT_EQ(G.Sink(0)->Counts().EndOfStreams, 0u);
}

TEST_F(GraphTest, InitDemuxFailingDeliversNothingAndStillStops) {
    ASSERT_NO_FATAL_FAILURE(Open(ThreeStreamFile(5, kSize)));
    Filter->InitResult = false;
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_EQ(G.Run(), S_OK);
    // The call succeeds although no run can follow; the empty target list below shows that nothing
    // was repositioned, not even to the usual start at 0.
    LONGLONG target = Seconds(0.2);
    ASSERT_EQ(G.SeekThroughFilter(&target, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK)
        << "the idle thread acknowledges commands";
    ASSERT_EQ(G.Stop(), S_OK);
    EXPECT_TRUE(Filter->SeekTargets().empty());
    for (SinkFilter* sink : G.Sinks()) {
        const SinkCounts counts = sink->Counts();
        EXPECT_EQ(counts.Samples, 0u);
        EXPECT_EQ(counts.Segments, 0u);
        EXPECT_EQ(counts.EndOfStreams, 0u);
    }
}

}  // namespace

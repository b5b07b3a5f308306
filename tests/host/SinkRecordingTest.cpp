// What the sinks record of the calls they receive, in each mode, and how they behave when told
// to block, fail, be slow or grant smaller buffers.

#include "tests/host/GraphFixture.h"
#include "host/Md5.h"
#include "tests/support/GraphWait.h"

#include <algorithm>
#include <future>
#include <thread>

namespace {

using Kind = SinkEventKind;

// Drives the filter's two output pins and compares what the sinks stored with the very SinkEvent
// values that were pushed, so expected records are built from the inputs. Each test calls Start
// first, then pushes directly, or through PushAsync where the receive is going to block. A blocked
// push has to be released by a flush, a stop or StopBlocking before Finished and get can collect
// its result.
class SinkRecordingTest : public GraphFixture {
protected:
    // Connects with the plan and pauses, so the output pins' allocators are committed.
    void Start(const OutputPlan& plan = {}) {
        Connect(plan);
        ASSERT_EQ(TheGraph.Pause(), S_OK);
    }

    // A sample pushed on another thread, for Receive calls that block.
    std::future<HRESULT> PushAsync(int pin, SinkEvent sample) {
        // The sample is captured by value, so it outlives the caller's argument while the push is
        // held. A future from std::async waits for its task in its destructor, so the sink must
        // let the push go before the future leaves scope.
        return std::async(std::launch::async,
                          [this, pin, sample] { return Filter->Push(pin, sample); });
    }

    static bool Finished(std::future<HRESULT>& push) {
        // Waits without taking the result, which stays in the future for the caller's single get.
        return push.wait_for(kGraphWait) == std::future_status::ready;
    }

    // What every test pushes on pin 0: the three kinds of sample time, each flag.
    const std::vector<SinkEvent> Pushed = {
        SinkEvent::TimedSample(0, 400000, Bytes(12), SyncPoint | Discontinuity),
        SinkEvent::StartOnlySample(400000, Bytes(3, 50)),
        SinkEvent::UntimedSample(Bytes(1, 9), Preroll),
        SinkEvent::TimedSample(-20000, -10000, {}, Preroll | SyncPoint),
    };

    // An ASSERT that fails in here leaves this helper and not the test that called it, so the
    // comparisons after it still run.
    void PushAll() {
        ASSERT_EQ(Filter->NewSegment(0, 100, 9000000, 1.5), S_OK);
        for (const SinkEvent& sample : Pushed) {
            ASSERT_EQ(Filter->Push(0, sample), S_OK);
        }
        ASSERT_EQ(Filter->BeginFlush(0), S_OK);
        ASSERT_EQ(Filter->EndFlush(0), S_OK);
        // The end of stream comes after the flush, because a flush discards one that was received
        // earlier.
        ASSERT_EQ(Filter->EndOfStream(0), S_OK);
    }

    // Mirrors PushAll step by step, so a change to one needs the same change in the other. The
    // connection comes first because the record starts when Start connects the pins, before the
    // first push.
    std::vector<SinkEvent> ExpectedAll() const {
        std::vector<SinkEvent> expected{SinkEvent::Connected(VideoA),
                                        SinkEvent::NewSegment(100, 9000000, 1.5)};
        // Behind the connection and the segment the four samples take indexes 2 to 5, and the
        // flush pair and the end of stream take 6 to 8.
        expected.insert(expected.end(), Pushed.begin(), Pushed.end());
        expected.push_back(SinkEvent::FlushBegin());
        expected.push_back(SinkEvent::FlushEnd());
        expected.push_back(SinkEvent::Eos());
        return expected;
    }
};

TEST_F(SinkRecordingTest, RecordAllKeepsEveryCallInOrderWithTimesFlagsAndBytes) {
    Start();
    PushAll();
    EXPECT_EQ(TheGraph.Sink(0)->Events(), ExpectedAll());
    // The other pin's sink saw only its connection.
    EXPECT_EQ(KindsOf(TheGraph.Sink(1)->Events()), (std::vector{Kind::Connect}));
}

TEST_F(SinkRecordingTest, DigestKeepsSizesAndMd5InsteadOfBytes) {
    Start({.Sink = {.Mode = SinkMode::Digest}});
    PushAll();
    std::vector<SinkEvent> expected = ExpectedAll();
    // The conversion runs over the connection, segment and flush entries too, so AsDigest has to
    // leave those equal to what a Digest sink records for them.
    for (SinkEvent& event : expected) {
        event = event.AsDigest();
    }
    const std::vector<SinkEvent> events = TheGraph.Sink(0)->Events();
    EXPECT_EQ(events, expected);
    // The comparison above does not end the test when it fails, so the size is checked before
    // indexing. Index 2 is the first sample, after the connection and the segment.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[2].Length, 12);
    // The expected list got its digests from AsDigest, so this checks one of them against the hash
    // of the 12 bytes themselves.
    EXPECT_EQ(events[2].Md5, Md5Hex(Bytes(12).data(), 12));
}

TEST_F(SinkRecordingTest, CountOnlyKeepsTheOtherCallsAndCountsSamples) {
    Start({.Sink = {.Mode = SinkMode::CountOnly}});
    PushAll();
    EXPECT_EQ(KindsOf(TheGraph.Sink(0)->Events()),
              (std::vector{Kind::Connect, Kind::Segment, Kind::BeginFlush, Kind::EndFlush,
                           Kind::EndOfStream}));
    // The whole structure is compared, so a counter not set here, such as Refused, is checked to
    // still have its default.
    SinkCounts expected;
    expected.Samples = 4;
    expected.Bytes = 12 + 3 + 1 + 0;
    // First and last follow the order of arrival and not the size of the times. The starts are 0,
    // 400000, none and -20000, so the last is -20000 although 400000 is the greatest.
    expected.FirstStart = 0;
    expected.LastStart = -20000;  // the untimed sample does not count
    expected.Segments = 1;
    expected.BeginFlushes = 1;
    expected.EndFlushes = 1;
    expected.EndOfStreams = 1;
    EXPECT_EQ(TheGraph.Sink(0)->Counts(), expected);
}

TEST_F(SinkRecordingTest, CallbackGetsTheBytesOfEveryAcceptedSample) {
    std::vector<std::vector<BYTE>> received;  // written on the pushing thread: this one
    std::vector<SampleTimes> times;
    OutputPlan plan;
    // This mode stores no samples, so the callback is shown to get the bytes without any help from
    // the record.
    plan.Sink.Mode = SinkMode::CountOnly;
    // The bytes are copied during the call, so the comparison at the end does not depend on the
    // sink's buffer still being there.
    plan.Sink.OnSample = [&](const SinkEvent& sample, const BYTE* data, LONG length) {
        received.emplace_back(data, data + length);
        times.push_back(sample.Times);
    };
    // The callback is part of the plan, so it has to be set before the plan is used to connect.
    Start(plan);
    ASSERT_EQ(Filter->Push(0, Pushed[0]), S_OK);
    TheGraph.Sink(0)->FailReceives(E_FAIL);
    EXPECT_EQ(Filter->Push(0, Pushed[1]), E_FAIL);  // refused: no callback
    TheGraph.Sink(0)->StopFailing();
    ASSERT_EQ(Filter->Push(0, Pushed[2]), S_OK);
    EXPECT_EQ(received, (std::vector{Bytes(12), Bytes(1, 9)}));
    // The start-only time of the refused sample is missing between the two.
    EXPECT_EQ(times, (std::vector{SampleTimes::StartStop, SampleTimes::None}));
}

TEST_F(SinkRecordingTest, ClearAndTakeEventsStartTheRecordAfresh) {
    Start();
    ASSERT_EQ(Filter->Push(0, Pushed[0]), S_OK);
    SinkFilter* sink = TheGraph.Sink(0);
    EXPECT_EQ(sink->TakeEvents(), (std::vector{SinkEvent::Connected(VideoA), Pushed[0]}));
    EXPECT_TRUE(sink->Events().empty());
    EXPECT_EQ(sink->Counts().Samples, 1u);  // counts stay until Clear
    // Gives Clear an end of stream to forget, which the wait at the end of the test then looks
    // for.
    ASSERT_EQ(Filter->EndOfStream(0), S_OK);
    sink->Clear();
    EXPECT_TRUE(sink->Events().empty());
    EXPECT_EQ(sink->Counts(), SinkCounts{});
    // This wait is expected to run out, so its limit is kept to a millisecond.
    EXPECT_FALSE(sink->WaitForEndOfStream(std::chrono::milliseconds(1)));
}

TEST_F(SinkRecordingTest, BlockedReceiveReturnsSFalseWhenFlushed) {
    Start();
    SinkFilter* sink = TheGraph.Sink(0);
    sink->BlockReceives();
    std::future<HRESULT> push = PushAsync(0, Pushed[0]);
    // The push must be inside the sink before the flush begins. If the flush came first, the
    // sample would be refused with the same S_FALSE, but it would be recorded after FlushBegin and
    // not before it.
    ASSERT_TRUE(sink->WaitForBlockedReceive(kGraphWait));
    // A zero wait is a poll: timeout means that the push has not returned.
    EXPECT_EQ(push.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    ASSERT_EQ(Filter->BeginFlush(0), S_OK);
    ASSERT_TRUE(Finished(push));
    EXPECT_EQ(push.get(), S_FALSE);
    // While flushing, samples are refused at once rather than blocked.
    EXPECT_EQ(Filter->Push(0, Pushed[1]), S_FALSE);
    ASSERT_EQ(Filter->EndFlush(0), S_OK);

    // Equality covers the result, so the copies must carry S_FALSE to match what the sink
    // recorded.
    SinkEvent released = Pushed[0];
    released.Result = S_FALSE;
    SinkEvent refused = Pushed[1];
    refused.Result = S_FALSE;
    // The blocked sample keeps the place of its arrival, ahead of FlushBegin, although the flush
    // decided its result.
    EXPECT_EQ(sink->Events(),
              (std::vector{SinkEvent::Connected(VideoA), released, SinkEvent::FlushBegin(), refused,
                           SinkEvent::FlushEnd()}));
    EXPECT_EQ(sink->Counts().Refused, 2u);

    // Still blocking after the flush, until told otherwise.
    push = PushAsync(0, Pushed[2]);
    ASSERT_TRUE(sink->WaitForBlockedReceive(kGraphWait));
    // Unlike a flush, this lets the held sample through as accepted, with S_OK.
    sink->StopBlocking();
    ASSERT_TRUE(Finished(push));
    EXPECT_EQ(push.get(), S_OK);
    EXPECT_EQ(sink->Events().back(), Pushed[2]);
}

TEST_F(SinkRecordingTest, BlockingStartsAfterTheGivenNumberOfSamples) {
    Start();
    SinkFilter* sink = TheGraph.Sink(0);
    // With 2 the first two pushes return on this thread and the third is held. A sink that blocked
    // sooner would hang the test here, as no other thread would release it.
    sink->BlockReceives(2);
    EXPECT_EQ(Filter->Push(0, Pushed[0]), S_OK);
    EXPECT_EQ(Filter->Push(0, Pushed[1]), S_OK);
    std::future<HRESULT> push = PushAsync(0, Pushed[2]);
    ASSERT_TRUE(sink->WaitForBlockedReceive(kGraphWait));
    ASSERT_EQ(Filter->BeginFlush(0), S_OK);
    ASSERT_TRUE(Finished(push));
    EXPECT_EQ(push.get(), S_FALSE);
}

TEST_F(SinkRecordingTest, StopReleasesABlockedReceiveAndRefusesSamplesUntilPaused) {
    Start();
    SinkFilter* sink = TheGraph.Sink(0);
    sink->BlockReceives();
    std::future<HRESULT> push = PushAsync(0, Pushed[0]);
    ASSERT_TRUE(sink->WaitForBlockedReceive(kGraphWait));
    ASSERT_EQ(sink->Stop(), S_OK);  // the sink alone, as a graph manager stops it first
    ASSERT_TRUE(Finished(push));
    EXPECT_EQ(push.get(), VFW_E_WRONG_STATE);
    // Blocking is switched off first, so the refusal that follows comes from the stopped state
    // alone.
    sink->StopBlocking();
    EXPECT_EQ(Filter->Push(0, Pushed[1]), VFW_E_WRONG_STATE);
    ASSERT_EQ(sink->Pause(), S_OK);
    EXPECT_EQ(Filter->Push(0, Pushed[2]), S_OK);

    std::vector<HRESULT> results;
    for (const SinkEvent& event : OfKind(sink->Events(), Kind::Sample)) {
        results.push_back(event.Result);
    }
    // Refused samples stay in the record with their results, so all three pushes appear.
    EXPECT_EQ(results, (std::vector<HRESULT>{VFW_E_WRONG_STATE, VFW_E_WRONG_STATE, S_OK}));
}

struct FailCase {
    const char* Name;
    HRESULT Result;
    // Number of samples accepted before the failures start. It may be at most 4, the number
    // pushed, because the test overwrites that many entries of a four-element vector.
    uint64_t After;
};

// The fixture already derives from the test base class, so just the parameter interface is added;
// TestWithParam would bring in that base a second time.
class SinkFailureTest : public SinkRecordingTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(SinkFailureTest, ReceiveFailsWithTheChosenResultAfterNSamples) {
    const FailCase& c = GetParam();
    Start();
    SinkFilter* sink = TheGraph.Sink(0);
    sink->FailReceives(c.Result, c.After);
    std::vector<HRESULT> results;
    for (int i = 0; i < 4; ++i) {
        results.push_back(Filter->Push(0, Pushed[i]));
    }
    std::vector<HRESULT> expected(4, c.Result);
    // With After = 2 the list becomes S_OK, S_OK, E_OUTOFMEMORY, E_OUTOFMEMORY, and Refused must
    // then be 4 - 2 = 2.
    std::fill_n(expected.begin(), c.After, S_OK);
    EXPECT_EQ(results, expected);

    std::vector<HRESULT> recorded;
    for (const SinkEvent& event : OfKind(sink->Events(), Kind::Sample)) {
        recorded.push_back(event.Result);
    }
    EXPECT_EQ(recorded, expected);
    EXPECT_EQ(sink->Counts().Refused, 4 - c.After);

    sink->StopFailing();
    EXPECT_EQ(Filter->Push(0, Pushed[0]), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Cases, SinkFailureTest,
                         ::testing::Values(FailCase{"AtOnce", E_FAIL, 0},
                                           FailCase{"AfterTwo", E_OUTOFMEMORY, 2},
                                           FailCase{"LastOnly", VFW_E_WRONG_STATE, 3}),
                         CaseName());

TEST_F(SinkRecordingTest, SlowReceiveIsCutShortByAFlush) {
    Start();
    SinkFilter* sink = TheGraph.Sink(0);
    // Far longer than the test may take: only the flush can end it.
    sink->SetReceiveDelay(std::chrono::hours(1));
    std::future<HRESULT> push = PushAsync(0, Pushed[0]);
    // The sample is counted on arrival, before the delay is over, so a count of 1 shows that the
    // receive is under way and the flush has something to cut short.
    ASSERT_TRUE(sink->WaitForCounts([](const SinkCounts& counts) { return counts.Samples == 1; },
                                    kGraphWait));
    ASSERT_EQ(Filter->BeginFlush(0), S_OK);
    ASSERT_TRUE(Finished(push));
    EXPECT_EQ(push.get(), S_FALSE);
}

TEST_F(SinkRecordingTest, SlowReceiveStillAcceptsTheSample) {
    Start();
    SinkFilter* sink = TheGraph.Sink(0);
    sink->SetReceiveDelay(std::chrono::microseconds(500));
    EXPECT_EQ(Filter->Push(0, Pushed[0]), S_OK);
    EXPECT_EQ(sink->Events().back(), Pushed[0]);
}

TEST_F(SinkRecordingTest, SinkGrantsSmallerBuffersThanAsked) {
    OutputPlan plan;
    // Pin 0 gets a configuration of its own, while pin 1 keeps the plan's default and is granted
    // the full 1000 bytes.
    plan.Pins[0].Sink = SinkConfig{.MaxBufferSize = 600};
    Start(plan);
    // Pin 0 asks for 1000-byte buffers.
    const ALLOCATOR_PROPERTIES granted = TheGraph.Sink(0)->AllocatorProperties();
    EXPECT_EQ(granted.cbBuffer, 600);
    EXPECT_EQ(granted.cBuffers, 1);
    EXPECT_EQ(TheGraph.Sink(1)->AllocatorProperties().cbBuffer, 1000);

    // One byte over the granted size fails and leaves no sample in the record, while exactly 600
    // bytes still fit.
    EXPECT_EQ(Filter->Push(0, SinkEvent::UntimedSample(Bytes(601))), VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(Filter->Push(0, SinkEvent::UntimedSample(Bytes(600))), S_OK);
    EXPECT_EQ(OfKind(TheGraph.Sink(0)->Events(), Kind::Sample),
              (std::vector{SinkEvent::UntimedSample(Bytes(600))}));
}

TEST_F(SinkRecordingTest, WaitsSeeCallsFromOtherThreads) {
    Start();
    SinkFilter* sink = TheGraph.Sink(0);
    std::thread pusher([this] {
        Filter->NewSegment(0, 0, 10, 1.0);
        Filter->Push(0, Pushed[0]);
        Filter->EndOfStream(0);
    });
    // EXPECT and not ASSERT, because the test must reach the join: destroying a thread that is
    // still joinable terminates the program.
    EXPECT_TRUE(sink->WaitForEvents(
        [](const std::vector<SinkEvent>& events) { return !OfKind(events, Kind::Sample).empty(); },
        kGraphWait));
    EXPECT_TRUE(sink->WaitForEndOfStream(kGraphWait));
    pusher.join();
    EXPECT_EQ(KindsOf(sink->Events()),
              (std::vector{Kind::Connect, Kind::Segment, Kind::Sample, Kind::EndOfStream}));
    // The graph-level wait needs an end of stream on every sink.
    EXPECT_FALSE(TheGraph.WaitForEndOfStream(std::chrono::milliseconds(1)));
    // Pin 0 has had its end of stream already, so this one completes the set.
    ASSERT_EQ(Filter->EndOfStream(1), S_OK);
    EXPECT_TRUE(TheGraph.WaitForEndOfStream(kGraphWait));
    // Each sink has had one end of stream, so asking for 2 runs into the time limit.
    EXPECT_FALSE(TheGraph.WaitForEndOfStream(std::chrono::milliseconds(1), 2));
}

TEST(SinkEventTest, DescribeNamesTheKindTimesFlagsAndResult) {
    SinkEvent sample = SinkEvent::TimedSample(5, 9, Bytes(2), SyncPoint | Preroll);
    sample.Result = S_FALSE;
    // The result is written in hexadecimal, S_FALSE being 1. The samples below have the default
    // result and no bytes, and their text leaves out both the result and the digest.
    EXPECT_EQ(Describe(sample),
              "sample 5..9 sync preroll len=2 md5=" + Md5Hex(Bytes(2).data(), 2) + " result=0x1");
    EXPECT_EQ(Describe(SinkEvent::StartOnlySample(7, {})), "sample 7.. len=0");
    EXPECT_EQ(Describe(SinkEvent::UntimedSample({}, Discontinuity)), "sample notime disc len=0");
    EXPECT_EQ(Describe(SinkEvent::NewSegment(1, 2, 0.5)), "segment 1..2 rate=0.500000");
    EXPECT_EQ(Describe(SinkEvent::Eos()), "eos");
    // The text form has braces and upper-case digits.
    EXPECT_EQ(GuidText(MEDIATYPE_Stream), "{E436EB83-524F-11CE-9F53-0020AF0BA770}");
}

}  // namespace

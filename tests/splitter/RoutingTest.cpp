/*
 * Plays packets into the output pins of a paused graph and checks what reaches the sinks, which
 * pins stay in the run and when an enqueue has to wait. RoutePacket looks up the active pin for
 * the packet's track, makes the time relative to the segment start and queues the packet; the
 * pin's delivery thread then carries it to the sink. Results at the sinks therefore come later and
 * must be waited for. A flush serves as the tool that makes a pin refuse packets, clears a stored
 * delivery failure or ends a wait.
 */
#include "tests/splitter/ToyGraphFixture.h"
#include "tests/splitter/TestPackets.h"
#include "tests/support/GraphWait.h"

#include <gtest/gtest.h>

#include <future>

namespace {

// Four streams in the graph, pin 4 (track 4) left unconnected. The toy's InitDemux fails, so the
// streaming thread idles and the test plays it: it routes and queues packets itself while the
// pins' delivery threads deliver them.
class RoutingTest : public GraphTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Open(ToyFileBuilder(10000)
                                         .Stream(1, ToyKind::Video)
                                         .Stream(2, ToyKind::Audio)
                                         .Stream(3, ToyKind::Video)
                                         .Stream(4, ToyKind::Audio)
                                         .Bytes()));
        // Has to be set before Pause, which starts the run that would otherwise bring packets of
        // its own.
        Filter->InitResult = false;
        OutputPlan plan;
        // Plans and sinks count from 0 while Pin() takes the track number, so index 3 is track 4,
        // and SamplesAt(0, ...) further down reads track 1.
        plan.Pins[3].Connect = false;
        ASSERT_NO_FATAL_FAILURE(Connect(plan));
        ASSERT_EQ(G.Pause(), S_OK);
        ASSERT_TRUE(Filter->Pin(1)->DeliveryThreadExists());
        ASSERT_FALSE(Filter->Pin(4)->DeliveryThreadExists());
    }
    ToyOutputPin* Pin(DWORD track) { return Filter->Pin(track); }
    // Waits for at least the given number of samples, then returns those seen so far, so a surplus
    // sample that has arrived makes a comparison fail. A timeout is recorded as a failure, but the
    // list is still returned.
    std::vector<SinkEvent> SamplesAt(int pin, uint64_t count) {
        EXPECT_TRUE(G.Sink(pin)->WaitForCounts(
            [&](const SinkCounts& c) { return c.Samples >= count; }, kGraphWait));
        return OfKind(G.Sink(pin)->Events(), SinkEventKind::Sample);
    }
};

TEST_F(RoutingTest, PacketsWithoutAnActivePinAreDropped) {
    Filter->SetActivePins({Pin(1), Pin(2)});
    int destroyed = 0;
    EXPECT_EQ(Filter->RoutePacket(MakeTracked(&destroyed, 9, 10, Seconds(1))), S_FALSE)
        << "no pin for the track";
    EXPECT_EQ(Filter->RoutePacket(MakeTracked(&destroyed, 4, 10, Seconds(1))), S_FALSE)
        << "unconnected pin";
    EXPECT_EQ(Filter->RoutePacket(MakeTracked(&destroyed, 3, 10, Seconds(1))), S_FALSE)
        << "connected, but not part of the run";
    // Dropped packets are destroyed before RoutePacket returns, not kept for a pin that might join
    // the run later.
    EXPECT_EQ(destroyed, 3);
    // The dropped packets carried a time of 1 s; a packet that no pin takes must not move the
    // position.
    EXPECT_EQ(Filter->CurrentPositionValue(), 0);
    // Routing needs a track to find the pin, so null is an error here, whereas EnqueuePacket takes
    // it as the end-of-stream marker.
    EXPECT_EQ(Filter->RoutePacket(nullptr), E_POINTER);
}

TEST_F(RoutingTest, TimesBecomeRelativeAndTheFirstPacketOfEachTrackIsMarked) {
    Filter->SetActivePins({Pin(1), Pin(2)});
    // Subtracted from each packet's time: 5 s is delivered as 3 s, 5.5 s as 3.5 s.
    Filter->SetSegmentStart(Seconds(2));
    // Forgets which tracks have had their first packet, so the next one on each track is marked.
    Filter->ClearDiscontinuities();
    EXPECT_EQ(Filter->RoutePacket(MakePacket(1, 4, Seconds(5))), S_OK);
    // The position stays on the file's time line: 5 s, not the relative 3 s.
    EXPECT_EQ(Filter->CurrentPositionValue(), Seconds(5));
    EXPECT_EQ(Filter->RoutePacket(MakePacket(1, 4, Seconds(6))), S_OK);
    EXPECT_EQ(Filter->RoutePacket(MakePacket(2, 4, Seconds(5.5))), S_OK);
    EXPECT_EQ(Filter->RoutePacket(MakePacket(2, 4, InvalidTime)), S_OK);
    // The position follows the last timed packet even backwards, here from 6 s on track 1 to 5.5 s
    // on track 2.
    EXPECT_EQ(Filter->CurrentPositionValue(), Seconds(5.5)) << "an untimed packet does not move it";
    auto marked = MakePacket(2, 4, Seconds(7));
    // A mark the packet brings along must survive, although it is not the first on its track.
    marked->Discontinuity = TRUE;
    EXPECT_EQ(Filter->RoutePacket(std::move(marked)), S_OK);
    Filter->ClearDiscontinuities();  // as before every pass of RunDemux
    EXPECT_EQ(Filter->RoutePacket(MakePacket(1, 4, Seconds(8))), S_OK);

    const std::vector<BYTE> bytes(4, 0x5A);
    // The third sample is marked again because the marks were cleared before it was routed. Each
    // end time is one 100 ns unit after its start.
    EXPECT_EQ(
        SamplesAt(0, 3),
        (std::vector<SinkEvent>{
            SinkEvent::TimedSample(Seconds(3), Seconds(3) + 1, bytes, SyncPoint | Discontinuity),
            SinkEvent::TimedSample(Seconds(4), Seconds(4) + 1, bytes, SyncPoint),
            SinkEvent::TimedSample(Seconds(6), Seconds(6) + 1, bytes, SyncPoint | Discontinuity)}));
    EXPECT_EQ(SamplesAt(1, 3),
              (std::vector<SinkEvent>{SinkEvent::TimedSample(Seconds(3.5), Seconds(3.5) + 1, bytes,
                                                             SyncPoint | Discontinuity),
                                      SinkEvent::UntimedSample(bytes, SyncPoint),
                                      SinkEvent::TimedSample(Seconds(5), Seconds(5) + 1, bytes,
                                                             SyncPoint | Discontinuity)}));
}

TEST_F(RoutingTest, ARefusingPinLeavesTheRunAndTheLastOneReportsItsResult) {
    Filter->SetActivePins({Pin(1), Pin(2), Pin(3)});
    // A pin in a flush refuses packets, which stands in for a downstream that has stopped taking
    // them.
    ASSERT_EQ(Pin(2)->DeliverBeginFlush(), S_OK);
    // The refusal takes pin 2 out of the run but is hidden from the caller, because pins 1 and 3
    // can still go on.
    EXPECT_EQ(Filter->RoutePacket(MakePacket(2, 4, 0)), S_OK);
    EXPECT_EQ(Filter->ActivePinList(), (std::vector<CBaseSplitterOutputPin*>{Pin(1), Pin(3)}));
    EXPECT_EQ(Filter->RoutePacket(MakePacket(2, 4, 0)), S_FALSE) << "out of the run";
    EXPECT_EQ(Filter->RoutePacket(MakePacket(1, 4, 0)), S_OK);
    EXPECT_EQ(Filter->RoutePacket(MakePacket(3, 4, 0)), S_OK);
    EXPECT_EQ(SamplesAt(0, 1).size(), 1u);
    EXPECT_EQ(SamplesAt(2, 1).size(), 1u);

    ASSERT_EQ(Pin(1)->DeliverBeginFlush(), S_OK);
    EXPECT_EQ(Filter->RoutePacket(MakePacket(1, 4, 0)), S_OK) << "pin 3 still takes packets";
    ASSERT_EQ(Pin(3)->DeliverBeginFlush(), S_OK);
    EXPECT_EQ(Filter->RoutePacket(MakePacket(3, 4, 0)), S_FALSE) << "the last pin's own result";
    EXPECT_TRUE(Filter->ActivePinList().empty());
    // Each of the three pins was left in a flush, so each needs its matching end before the graph
    // is taken down.
    for (DWORD track : {1u, 2u, 3u}) {
        EXPECT_EQ(Pin(track)->DeliverEndFlush(), S_OK);
    }
}

TEST_F(RoutingTest, AFailedDeliveryIsReturnedByTheNextEnqueueUntilAFlushEnds) {
    Filter->SetActivePins({Pin(1)});
    // The first delivery waits until its enqueue has returned: EnqueuePacket reads the result
    // again after the push, and a delivery that failed by then would already be returned.
    CAMEvent queued(TRUE);
    // The event is manual-reset: once set, it also lets the delivery after the flush pass without
    // waiting.
    Pin(1)->SetSendHook([&](std::unique_ptr<Packet>& packet) {
        EXPECT_TRUE(queued.Wait(10000));
        return Pin(1)->BaseSendPacket(std::move(packet));
    });
    G.Sink(0)->FailReceives(E_FAIL);
    EXPECT_EQ(Pin(1)->EnqueuePacket(MakePacket(1, 4, 0)), S_OK);
    queued.Set();
    // The failure is stored by the delivery thread, so the test polls for it before it enqueues
    // again.
    ASSERT_TRUE(WaitUntil([&] { return Pin(1)->CurrentDeliveryResult() == E_FAIL; }));
    int destroyed = 0;
    EXPECT_EQ(Pin(1)->EnqueuePacket(MakeTracked(&destroyed, 1, 4, 0)), E_FAIL);
    EXPECT_EQ(destroyed, 1);
    // The end-of-stream marker is refused like a packet, so nothing enters the queue while the
    // failure stands.
    EXPECT_EQ(Pin(1)->EnqueuePacket(nullptr), E_FAIL);
    EXPECT_EQ(Pin(1)->Queue().Count(), 0);

    G.Sink(0)->StopFailing();
    // The begin and end of the flush together reset the stored E_FAIL; the next enqueue then
    // returns S_OK.
    ASSERT_EQ(Pin(1)->DeliverBeginFlush(), S_OK);
    ASSERT_EQ(Pin(1)->DeliverEndFlush(), S_OK);
    EXPECT_EQ(Pin(1)->EnqueuePacket(MakePacket(1, 4, 0)), S_OK);
    EXPECT_EQ(Pin(1)->EnqueuePacket(nullptr), S_OK);
    EXPECT_TRUE(G.Sink(0)->WaitForEndOfStream(kGraphWait));
    // One is the sample the sink answered with E_FAIL, the other the packet after the flush; the
    // tracked packet never got into the queue.
    EXPECT_EQ(G.Sink(0)->Counts().Samples, 2u);
    Pin(1)->SetSendHook({});  // the delivery thread is done with it: the end of stream came last
}

// What the queues hold when EnqueuePacket is asked to add one more packet to pin 1.
struct EnqueueCase {
    const char* Name;
    std::vector<size_t> Pin1;  // reported sizes of the packets already queued on pin 1
    bool Pin4Full;             // pin 4 (no delivery thread) holds the totals' limits
    bool Pin4First;            // pin 4 comes before pin 1 in the run
    // Whether EnqueuePacket has to block; such a row is ended by a flush.
    bool Waits;
};

class EnqueueBounds : public RoutingTest, public ::testing::WithParamInterface<EnqueueCase> {};

TEST_P(EnqueueBounds, WaitWhileTheQueuesHoldEnough) {
    const EnqueueCase& c = GetParam();
    ToyOutputPin* pin = Pin(1);
    ToyOutputPin* other = Pin(4);
    Filter->SetActivePins(c.Pin4First ? std::vector<CBaseSplitterOutputPin*>{other, pin}
                                      : std::vector<CBaseSplitterOutputPin*>{pin, other});
    // The delivery thread holds a first packet downstream, so the queue stays as set up.
    G.Sink(0)->BlockReceives();
    ASSERT_EQ(pin->EnqueuePacket(MakePacket(1, 4, 0)), S_OK);
    ASSERT_TRUE(G.Sink(0)->WaitForBlockedReceive(kGraphWait));
    for (size_t size : c.Pin1) {
        // Pushing straight into the queue goes around the limits under test, which could otherwise
        // block the setup itself.
        pin->Queue().Push(MakeSized(size));
    }
    if (c.Pin4Full) {
        // One packet of 5242880 bytes and 9999 empty ones make 10000 entries, which puts both
        // totals at their limits. Nothing drains them, as pin 4 has no delivery thread.
        other->Queue().Push(MakeSized(5242880));
        for (int i = 1; i < 10000; ++i) {
            other->Queue().Push(MakeSized(0));
        }
    }
    const LONG queued = pin->Queue().Count();

    int destroyed = 0;
    CAMEvent waiting(TRUE);
    // The callback shows that the call really reached its wait; a queue that has not grown could
    // also mean a slow thread.
    pin->SetWaitingForRoom([&] { waiting.Set(); });
    // Runs on a second thread because the call may block, and the test must stay free to flush the
    // pin.
    auto enqueued = std::async(
        std::launch::async, [&] { return pin->EnqueuePacket(MakeTracked(&destroyed, 1, 4, 0)); });
    if (c.Waits) {
        EXPECT_TRUE(waiting.Wait(10000)) << "the streaming thread waits for room";
        EXPECT_EQ(pin->Queue().Count(), queued) << "nothing was added";
        ASSERT_EQ(pin->DeliverBeginFlush(), S_OK);  // also drops the sized packets unsent
        ASSERT_EQ(enqueued.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(enqueued.get(), S_FALSE) << "a flush ends the wait";
        EXPECT_EQ(destroyed, 1) << "and the packet in hand is discarded";
    } else {
        ASSERT_EQ(enqueued.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(enqueued.get(), S_OK);
        EXPECT_FALSE(waiting.Check()) << "taken without a wait";
        EXPECT_EQ(pin->Queue().Count(), queued + 1);
        // Drops the sized packets here too, before the delivery thread gets to send them.
        ASSERT_EQ(pin->DeliverBeginFlush(), S_OK);
    }
    // The callback refers to the local event, so it must be removed before the test returns.
    pin->SetWaitingForRoom({});
    other->Queue().Clear();
    EXPECT_EQ(pin->DeliverEndFlush(), S_OK);
}

// In the third row the totals are 10010 entries and 5345280 bytes, and pin 1 with 10 packets is
// just not low, so the call waits. In the last row pin 1 holds one packet of 100 bytes; it is low
// and gets its packet despite the full totals, even though the full pin comes first in the list.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnqueueBounds,
    ::testing::Values(
        EnqueueCase{"QueueAtTheByteLimitStillAccepts", {524288000}, false, false, false},
        EnqueueCase{"QueueOneByteOverTheLimitWaits", {524288001}, false, false, true},
        // Pin 1 is not low (10 packets, 100 KiB) and the totals are full.
        EnqueueCase{"FullQueuesWait", {102400, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, false, true},
        EnqueueCase{"ALowPinLetsItGoOnDespiteFullTotals", {100}, true, true, false}),
    CaseName());

}  // namespace

// Regression tests for packets of an old run that slipped past a flush: a flush (the one around
// a seek) that falls between two steps of the pin's own work must leave nothing of the old run
// to be delivered after it. The windows are opened deterministically through the pin's test
// seams, never by timing.
#include "tests/splitter/ToyGraphFixture.h"
#include "tests/splitter/TestPackets.h"
#include "tests/support/GraphWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <utility>

namespace {

constexpr DWORD kWaitMs = static_cast<DWORD>(kGraphWait.count());

// The toy pin with its two windows open to the test. Each hook runs once, the next time its
// window comes, on the thread that reaches it; set it while that thread cannot reach it.
class WindowPin : public ToyOutputPin {
public:
    using ToyOutputPin::ToyOutputPin;
    // On the delivery thread, between taking an entry from the queue and judging it.
    void AtNextPop(std::function<void()> hook) { PopHook = std::move(hook); }
    // On the thread in EnqueuePacket, after the wait for room and before the packet is taken.
    void AtNextQueueing(std::function<void()> hook) { QueueHook = std::move(hook); }

protected:
    void EntryPopped() override { RunOnce(PopHook); }
    void ReadyToQueue() override { RunOnce(QueueHook); }

private:
    static void RunOnce(std::function<void()>& hook) {
        if (hook) {
            std::function<void()> run = std::move(hook);
            hook = nullptr;
            run();
        }
    }
    std::function<void()> PopHook;
    std::function<void()> QueueHook;
};

// The toy splitter over a file of one video stream (track 1, 600-byte samples), whose pin is a
// WindowPin.
class WindowSplitter : public ToySplitter {
public:
    explicit WindowSplitter(HRESULT* phr) : ToySplitter(phr) {}

protected:
    HRESULT CreateOutputPins(IAsyncReader* reader) override {
        HRESULT hr = ToySplitter::CreateOutputPins(reader);
        if (FAILED(hr)) {
            return hr;
        }
        OutputPins.clear();  // the toy's own pin, not connected to anything yet
        TrackPins.clear();
        auto pin =
            std::make_unique<WindowPin>(ToyMediaTypes(static_cast<BYTE>(ToyKind::Video), 1, 600),
                                        L"Toy 1", this, FilterLock(), &hr);
        if (FAILED(hr)) {
            return hr;
        }
        return AddOutputPin(1, std::move(pin));
    }
};

const std::vector<BYTE> kNewRunBytes(8, 0x11);
const std::vector<BYTE> kHeldBytes(8, 0x22);

// The first packet of the run after the flush.
std::unique_ptr<Packet> NewRunPacket() {
    return MakePacket(1, kNewRunBytes.size(), 0, kNewRunBytes[0]);
}

SinkEvent NewRunSample() {
    return SinkEvent::TimedSample(0, 1, kNewRunBytes, SyncPoint);
}

// The pin in the graph, paused. The toy's InitDemux fails, so the streaming thread idles and
// the test plays it (EnqueuePacket), and the seeker too (the pin's own flush operations).
class FlushWindowTest : public GraphTest {
protected:
    void SetUp() override {
        HRESULT hr = S_OK;
        ComRef<ToySplitter> filter = ToySplitter::Adopt<ToySplitter>(new WindowSplitter(&hr));
        ASSERT_EQ(hr, S_OK);
        ASSERT_NO_FATAL_FAILURE(
            Open(ToyFileBuilder(1000).Stream(1, ToyKind::Video, 600).Bytes(), filter));
        Filter->InitResult = false;
        ASSERT_NO_FATAL_FAILURE(Connect());
        ASSERT_EQ(G.Pause(), S_OK);
        ASSERT_TRUE(Pin()->DeliveryThreadExists());
        Filter->SetActivePins({Pin()});
        G.ClearSinks();
    }
    WindowPin* Pin() { return static_cast<WindowPin*>(Filter->Pin(1)); }
    SinkFilter* Sink() { return G.Sink(0); }
    // Until the new run's first sample has reached the sink: everything queued before it has
    // been dealt with by then.
    bool WaitForNewRunSample() {
        return Sink()->WaitForEvents(
            [](const std::vector<SinkEvent>& events) {
                return std::find(events.begin(), events.end(), NewRunSample()) != events.end();
            },
            kGraphWait);
    }
};

struct PoppedCase {
    const char* Name;
    bool IsPacket;  // else an end-of-stream marker
};

class PoppedEntryCases : public FlushWindowTest,
                         public ::testing::WithParamInterface<PoppedCase> {};

// The delivery thread has taken an entry of the old run from the queue when a whole flush
// passes; once it goes on, DeliveryResult is S_OK again, yet the entry must not go out as the
// first sample (or the end) of the new run.
TEST_P(PoppedEntryCases, AnEntryTakenBeforeAWholeFlushIsNotDeliveredAfterIt) {
    CAMEvent popped(TRUE);
    CAMEvent flushed(TRUE);
    Pin()->AtNextPop([&] {
        popped.Set();
        EXPECT_TRUE(flushed.Wait(kWaitMs));
    });
    int destroyed = 0;
    ASSERT_EQ(Pin()->EnqueuePacket(GetParam().IsPacket ? MakeTracked(&destroyed, 1, 8, Seconds(5))
                                                       : nullptr),
              S_OK);
    EXPECT_TRUE(popped.Wait(kWaitMs));
    EXPECT_EQ(Pin()->DeliverBeginFlush(), S_OK);
    EXPECT_EQ(Pin()->DeliverEndFlush(), S_OK);
    EXPECT_EQ(Pin()->EnqueuePacket(NewRunPacket()), S_OK);
    flushed.Set();  // lets the delivery thread judge the entry it holds

    ASSERT_TRUE(WaitForNewRunSample());
    EXPECT_EQ(Sink()->Events(), (std::vector<SinkEvent>{SinkEvent::FlushBegin(),
                                                        SinkEvent::FlushEnd(), NewRunSample()}));
    if (GetParam().IsPacket) {
        EXPECT_EQ(destroyed, 1) << "the held packet is destroyed, not kept";
    }
    EXPECT_EQ(Pin()->CurrentDeliveryResult(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Entries, PoppedEntryCases,
                         ::testing::Values(PoppedCase{"Packet", true},
                                           PoppedCase{"EndOfStreamMarker", false}),
                         CaseName());

// A flush begins just after EnqueuePacket has found the pin delivering, before the packet is in
// the queue. The delivery thread, released from a blocked Receive by the flush, waits for the
// flush to end and then takes whatever the queue holds: the packet must not be there.
TEST_F(FlushWindowTest, APacketQueuedAsAFlushBeginsIsNotLeftForAfterIt) {
    Sink()->BlockReceives();
    ASSERT_EQ(Pin()->EnqueuePacket(MakePacket(1, kHeldBytes.size(), 0, kHeldBytes[0])), S_OK);
    ASSERT_TRUE(Sink()->WaitForBlockedReceive(kGraphWait));

    Pin()->AtNextQueueing([&] { EXPECT_EQ(Pin()->DeliverBeginFlush(), S_OK); });
    int destroyed = 0;
    EXPECT_EQ(Pin()->EnqueuePacket(MakeTracked(&destroyed, 1, 8, Seconds(5))), S_FALSE);
    EXPECT_EQ(destroyed, 1) << "discarded at once";
    EXPECT_EQ(Pin()->Queue().Count(), 0);

    Sink()->StopBlocking();
    EXPECT_EQ(Pin()->DeliverEndFlush(), S_OK);
    EXPECT_EQ(Pin()->EnqueuePacket(NewRunPacket()), S_OK);
    ASSERT_TRUE(WaitForNewRunSample());
    SinkEvent released = SinkEvent::TimedSample(0, 1, kHeldBytes, SyncPoint);
    released.Result = S_FALSE;  // the Receive the flush released
    EXPECT_EQ(Sink()->Events(), (std::vector<SinkEvent>{released, SinkEvent::FlushBegin(),
                                                        SinkEvent::FlushEnd(), NewRunSample()}));
    EXPECT_EQ(Pin()->CurrentDeliveryResult(), S_OK);
}

// The delivery thread has taken an entry, found the pin delivering and begun to send it when a
// flush begins; the flush then ends while the send is still under way (a thread held up there
// while a whole seek passes). The entry belongs to the old run: it may reach the peer only while
// the peer flushes, which refuses it, never after the flush has ended.
TEST_F(FlushWindowTest, AnEntryBeingSentWhenAFlushBeginsDoesNotReachThePeerAfterItEnds) {
    CAMEvent sending(TRUE);
    CAMEvent ending(TRUE);
    Pin()->SetSendHook([&](std::unique_ptr<Packet>& packet) {
        if (packet->ByteCount() == kHeldBytes.size()) {
            sending.Set();
            EXPECT_TRUE(ending.Wait(kWaitMs));
        }
        return Pin()->BaseSendPacket(std::move(packet));
    });
    ASSERT_EQ(Pin()->EnqueuePacket(MakePacket(1, kHeldBytes.size(), 0, kHeldBytes[0])), S_OK);
    ASSERT_TRUE(sending.Wait(kWaitMs));
    EXPECT_EQ(Pin()->DeliverBeginFlush(), S_OK);
    auto ended = std::async(std::launch::async, [&] {
        ending.Set();
        return Pin()->DeliverEndFlush();
    });
    ASSERT_EQ(ended.wait_for(kGraphWait), std::future_status::ready);
    EXPECT_EQ(ended.get(), S_OK);
    EXPECT_EQ(Pin()->EnqueuePacket(NewRunPacket()), S_OK);
    ASSERT_TRUE(WaitForNewRunSample());

    SinkEvent refused = SinkEvent::TimedSample(0, 1, kHeldBytes, SyncPoint);
    refused.Result = S_FALSE;  // refused by the flushing peer
    EXPECT_EQ(Sink()->Events(), (std::vector<SinkEvent>{SinkEvent::FlushBegin(), refused,
                                                        SinkEvent::FlushEnd(), NewRunSample()}));
    EXPECT_EQ(Pin()->CurrentDeliveryResult(), S_OK) << "the refusal is not a failure";
    Pin()->SetSendHook({});
}

}  // namespace

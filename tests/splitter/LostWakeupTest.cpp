// Lost wakeups in the filter's waits: the streaming thread waiting for room in the queues (in
// EnqueuePacket) or for a seek's flush to end, a delivery thread waiting for data. Each scenario
// is played with the wake arriving while the waiter sleeps and, through the test seams, in the
// window between the waiter's last look at its condition and its sleep, where a wait that does
// not keep its wake loses it. A lost wakeup leaves a thread asleep: the step waiting for it fails
// after its limit, or, for a call that cannot return, the watchdog ends the program naming it.
#include "splitter/QueueBounds.h"
#include "tests/splitter/ToyGraphFixture.h"
#include "tests/splitter/TestPackets.h"
#include "tests/support/Watchdog.h"
#include "tests/support/GraphWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

namespace {

constexpr DWORD kWaitMs = static_cast<DWORD>(kGraphWait.count());
constexpr size_t kLarge = 65536;  // video records: 80 of them make the totals' 5 MiB
constexpr size_t kSmall = 16;     // text records
constexpr int kRounds = 60;       // 7.9 MB of video, more than the queues may hold

// Where the wake arrives.
enum class Window {
    Sleeping,  // after the waiter announced its wait: it sleeps, or is about to
    Closing,   // the waiter is held between its last test and its sleep until the wake is given
};

// Names the cases of a test over both windows.
struct WindowName {
    std::string operator()(const ::testing::TestParamInfo<Window>& param) const {
        return param.param == Window::Sleeping ? "WhileSleeping" : "InTheWindow";
    }
};

// Video tracks 1 and 2 of large records and text track 3 of small ones: one record of each per
// round, the rounds 100 ms apart.
std::vector<BYTE> FillingFile() {
    ToyFileBuilder file(kRounds * 100);
    file.Stream(1, ToyKind::Video, kLarge)
        .Stream(2, ToyKind::Video, kLarge)
        .Stream(3, ToyKind::Text);
    for (int i = 0; i < kRounds; ++i) {
        const auto ms = static_cast<DWORD>(i * 100);
        file.Record(1, ms, ToyFileBuilder::Payload(i, kLarge))
            .Record(2, ms + 10, ToyFileBuilder::Payload(i, kLarge))
            .Record(3, ms + 20, ToyFileBuilder::Payload(i, kSmall));
    }
    return file.Bytes();
}

// What sink `pin` records for a whole run from round `first`: the segment, every sample, the end.
std::vector<SinkEvent> WholeRun(int pin, int first) {
    const LONGLONG startMs = first * 100;
    std::vector<SinkEvent> run = {
        SinkEvent::NewSegment(startMs * 10000, Seconds(kRounds * 0.1), 1.0)};
    const size_t size = pin == 2 ? kSmall : kLarge;
    for (int i = first; i < kRounds; ++i) {
        run.push_back(ToySample(i, size, i * 100 + pin * 10, i == first, startMs));
    }
    run.push_back(SinkEvent::Eos());
    return run;
}

bool IsSegment(const SinkEvent& e) {
    return e.Kind == SinkEventKind::Segment;
}

// The last run a sink recorded: from its last new segment on.
std::vector<SinkEvent> LastRun(const std::vector<SinkEvent>& events) {
    const auto segment = std::find_if(events.rbegin(), events.rend(), IsSegment);
    if (segment == events.rend()) {
        return {};
    }
    return std::vector<SinkEvent>(std::prev(segment.base()), events.end());
}

// Whether the last run a sink recorded starts at `start` and has ended. (An earlier run may have
// ended too: one that a seek overtook on some pins and not on others.)
bool EndsARunFrom(const std::vector<SinkEvent>& events, REFERENCE_TIME start) {
    const auto segment = std::find_if(events.rbegin(), events.rend(), IsSegment);
    return segment != events.rend() && segment->Start == start &&
           events.back().Kind == SinkEventKind::EndOfStream;
}

// The filling file in the graph, one recording sink per pin (0 and 1 video, 2 text). The hooks a
// test installs touch only the fixture's members, and the graph is torn down before those go.
class FillingGraphTest : public GraphTest {
protected:
    void SetUp() override {
        OutputPlan plan;
        SinkConfig video;
        video.OnSample = [this](const SinkEvent&, const BYTE*, LONG) {
            std::lock_guard<std::mutex> lock(VideoMutex);
            VideoDelivered.notify_all();
        };
        plan.Pins[0].Sink = video;
        ASSERT_NO_FATAL_FAILURE(Build(FillingFile(), plan));
    }
    void TearDown() override {
        Dog.Progress("the teardown");
        G.Teardown();
    }
    // The video sinks hold their samples until opened; the queues behind them fill.
    void CloseVideo() {
        G.Sink(0)->BlockReceives();
        G.Sink(1)->BlockReceives();
    }
    void OpenVideo() {
        G.Sink(0)->StopBlocking();
        G.Sink(1)->StopBlocking();
    }
    // Waits until every sink has ended a run from round `first`; false when one does not.
    bool WaitForRunsFrom(int first) {
        const REFERENCE_TIME start = Seconds(first * 0.1);
        for (int pin = 0; pin < 3; ++pin) {
            if (!G.Sink(pin)->WaitForEvents(
                    [&](const std::vector<SinkEvent>& events) {
                        return EndsARunFrom(events, start);
                    },
                    kGraphWait)) {
                return false;
            }
        }
        return true;
    }
    // Every sink's last run is a whole run from round `first`.
    void ExpectWholeRunsFrom(int first) {
        for (int pin = 0; pin < 3; ++pin) {
            EXPECT_EQ(LastRun(G.Sink(pin)->Events()), WholeRun(pin, first)) << "pin " << pin;
        }
    }
    // Runs `hook` whenever the streaming thread is about to wait for room, whichever pin it is
    // queueing to.
    void OnWaitingForRoom(const std::function<void()>& hook) {
        for (DWORD track = 1; track <= 3; ++track) {
            Filter->Pin(track)->SetWaitingForRoom(hook);
        }
    }
    // Holds the streaming thread in its window until pin 1 has popped an entry, so that a pop has
    // come in it. Only the held thread pushes, so the queue can only shrink meanwhile; each pop
    // is followed by a sample at sink 0, which tells the wait to look again.
    void UntilAVideoPop() {
        const LONG queued = Filter->Pin(1)->Queue().Count();
        std::unique_lock<std::mutex> lock(VideoMutex);
        EXPECT_TRUE(VideoDelivered.wait_for(lock, kGraphWait, [&] {
            return Filter->Pin(1)->Queue().Count() < queued || queued == 0;
        }));
    }

    Watchdog Dog;
    CAMEvent RoomWaited{TRUE};
    std::mutex VideoMutex;
    std::condition_variable VideoDelivered;
};

class FillAndDrain : public FillingGraphTest, public ::testing::WithParamInterface<Window> {};

// Every run fills the queues until the streaming thread waits, then drains them: it waits for
// room again after almost every pop, the delivery threads run dry and wait for data, again and
// again. Every run must still deliver everything, in order, and end.
TEST_P(FillAndDrain, EveryRunOfManyFillsDrainsAndEnds) {
    constexpr int kRuns = 12;
    const Window window = GetParam();
    OnWaitingForRoom([this, window] {
        RoomWaited.Set();
        if (window == Window::Closing) {
            UntilAVideoPop();
        }
    });
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        G.ClearSinks();
        CloseVideo();
        RoomWaited.Reset();
        Dog.Progress("run " + std::to_string(run) + ": its start");
        ASSERT_EQ(run == 0 ? G.Run() : G.SeekTo(0), S_OK);
        ASSERT_TRUE(RoomWaited.Wait(kWaitMs)) << "the queues never filled";
        OpenVideo();
        Dog.Progress("run " + std::to_string(run) + ": its end");
        ASSERT_TRUE(WaitForRunsFrom(0));
        ExpectWholeRunsFrom(0);
    }
}

INSTANTIATE_TEST_SUITE_P(Wakes, FillAndDrain, ::testing::Values(Window::Sleeping, Window::Closing),
                         WindowName());

// The filling graph, with every wait for room recorded.
class TotalsWait : public FillingGraphTest {
protected:
    // Each wait records how many packets had been routed when it began.
    void RecordWaits() {
        OnWaitingForRoom([this] {
            const size_t routed = Filter->RoutedPackets().size();
            std::lock_guard<std::mutex> lock(WaitMutex);
            RoutedAtWait = routed;
            Waited.notify_all();
        });
    }
    // Until a wait begins with more than `routed` packets routed.
    bool WaitsAfter(size_t routed) {
        std::unique_lock<std::mutex> lock(WaitMutex);
        return Waited.wait_for(lock, kGraphWait, [&] { return RoutedAtWait > routed; });
    }

    std::mutex WaitMutex;
    std::condition_variable Waited;
    size_t RoutedAtWait = 0;
};

// With every sink holding its samples the queues are full by the totals alone and no pin is near
// running low. One more video sample let through is one pop, which takes the totals below their
// limits: the streaming thread must go on at once (queue another record, then wait again).
TEST_F(TotalsWait, APopThatTakesTheTotalsBelowTheirLimitsLetsTheStreamingThreadGoOn) {
    RecordWaits();
    CloseVideo();
    G.Sink(2)->BlockReceives();
    ASSERT_EQ(G.Run(), S_OK);
    ASSERT_TRUE(WaitsAfter(0)) << "the queues never filled";
    for (int pin = 0; pin < 3; ++pin) {
        ASSERT_TRUE(
            G.Sink(pin)->WaitForBlockedReceive(kGraphWait));  // from here nothing pops by itself
    }
    for (int pop = 0; pop < 5; ++pop) {
        const size_t routed = Filter->RoutedPackets().size();
        G.Sink(pop % 2)->LetThrough(1);
        ASSERT_TRUE(WaitsAfter(routed)) << "pop " << pop << " left the thread asleep";
    }
}

enum class Action { Seek, Stop };

struct BothWaitCase {
    const char* Name;
    Action Flush;
    Window Wake;
};

class FlushWhileBothWait : public FillingGraphTest,
                           public ::testing::WithParamInterface<BothWaitCase> {
protected:
    std::atomic<bool> HoldRoom{true};
};

// The video queues are full, so the streaming thread waits for room; the text pin has delivered
// everything, so its delivery thread waits for data. A seek or a Stop flushes: the streaming
// thread must give up its wait, and after a seek the new run must reach every pin.
TEST_P(FlushWhileBothWait, TheFlushReleasesBothAndTheNextRunReachesEveryPin) {
    const BothWaitCase& c = GetParam();
    // Held, the streaming thread waits in its window until the flush has begun on pin 1 (and so
    // has signalled), once.
    OnWaitingForRoom([this, &c] {
        RoomWaited.Set();
        if (c.Wake == Window::Closing && HoldRoom.exchange(false)) {
            EXPECT_TRUE(G.Sink(0)->WaitForCounts(
                [](const SinkCounts& counts) { return counts.BeginFlushes > 0; }, kGraphWait));
        }
    });
    CloseVideo();
    ASSERT_EQ(G.Run(), S_OK);
    ASSERT_TRUE(RoomWaited.Wait(kWaitMs)) << "the queues never filled";
    const size_t text = Filter->RoutedCount(3);
    ASSERT_TRUE(G.Sink(2)->WaitForCounts(
        [&](const SinkCounts& counts) { return counts.Samples >= text; }, kGraphWait))
        << "the text pin never ran dry";

    if (c.Flush == Action::Seek) {
        Dog.Progress("the seek");
        ASSERT_EQ(G.SeekTo(Seconds(3)), S_OK);
        OpenVideo();
        Dog.Progress("the run after the seek");
        ASSERT_TRUE(WaitForRunsFrom(30));
        ExpectWholeRunsFrom(30);
    } else {
        Dog.Progress("the stop");
        ASSERT_EQ(G.Stop(), S_OK);
        EXPECT_FALSE(Filter->ThreadExists());
        for (DWORD track = 1; track <= 3; ++track) {
            EXPECT_FALSE(Filter->Pin(track)->DeliveryThreadExists()) << "track " << track;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlushWhileBothWait,
    ::testing::Values(BothWaitCase{"SeekWhileSleeping", Action::Seek, Window::Sleeping},
                      BothWaitCase{"SeekInTheWindow", Action::Seek, Window::Closing},
                      BothWaitCase{"StopWhileSleeping", Action::Stop, Window::Sleeping},
                      BothWaitCase{"StopInTheWindow", Action::Stop, Window::Closing}),
    CaseName());

class FlushEndWait : public FillingGraphTest, public ::testing::WithParamInterface<Window> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(
            Open(FillingFile(), ToySplitter::Adopt<ToySplitter>(new SeekDuringInitSplitter)));
        ASSERT_NO_FATAL_FAILURE(Connect());
    }
    CAMEvent InWindow{TRUE};
    CAMEvent SeekReturned{TRUE};
};

// The seek's flush ends only once the streaming thread waits for that end (or, held, is about
// to): the end must wake it, and the run starts at the target.
TEST_P(FlushEndWait, TheEndOfTheSeeksFlushStartsTheRun) {
    const Window window = GetParam();
    Filter->OnWaitingForFlushEnd = [this, window] {
        InWindow.Set();
        if (window == Window::Closing) {
            EXPECT_TRUE(SeekReturned.Wait(kWaitMs));
        }
    };
    Filter->Pin(1)->SetBeforeEndFlush([this] { EXPECT_TRUE(InWindow.Wait(kWaitMs)); });
    ASSERT_EQ(G.Run(), S_OK);
    Dog.Progress("the seek");
    ASSERT_EQ(G.SeekTo(Seconds(2)), S_OK);
    SeekReturned.Set();
    Dog.Progress("the run after the seek");
    ASSERT_TRUE(WaitForRunsFrom(20)) << "the end of the flush was lost";
    ExpectWholeRunsFrom(20);
    EXPECT_EQ(Filter->SeekTargets(), (std::vector<REFERENCE_TIME>{Seconds(2)}));
}

INSTANTIATE_TEST_SUITE_P(Wakes, FlushEndWait, ::testing::Values(Window::Sleeping, Window::Closing),
                         WindowName());

// A video and a text pin in the graph, paused, with an idle streaming thread: the test plays it
// (EnqueuePacket), so it can push exactly when a delivery thread is in its window.
class IdleStreamingTest : public GraphTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Open(
            ToyFileBuilder(1000).Stream(1, ToyKind::Video, 600).Stream(3, ToyKind::Text).Bytes()));
        Filter->InitResult = false;
        for (DWORD track : {1u, 3u}) {
            Filter->Pin(track)->SetWaitingForData([this, track] { RanDry(track); });
        }
        ASSERT_NO_FATAL_FAILURE(Connect());
        ASSERT_EQ(G.Pause(), S_OK);
        Filter->SetActivePins({Filter->Pin(1), Filter->Pin(3)});
    }
    void TearDown() override {
        Dog.Progress("the teardown");
        HoldForPush = false;
        Pushed[0].Set();
        Pushed[1].Set();
        G.Teardown();
    }
    static int Slot(DWORD track) { return track == 1 ? 0 : 1; }
    // On a delivery thread that found its queue empty. The holds are read before Dry is set: a
    // test that sets one after seeing Dry means the next time the thread runs dry.
    void RanDry(DWORD track) {
        const int slot = Slot(track);
        const bool holdForExit = HoldForExit;
        const bool holdForPush = HoldForPush;
        Dry[slot].Set();
        if (holdForExit) {
            GetRequest(track);  // returns once the exit is posted, which stays pending
        } else if (holdForPush) {
            EXPECT_TRUE(Pushed[slot].Wait(kWaitMs));
        }
    }
    void GetRequest(DWORD track) { Filter->Pin(track)->GetRequest(); }

    Watchdog Dog;
    CAMEvent RoomWaited{TRUE};
    CAMEvent Dry[2] = {CAMEvent(FALSE), CAMEvent(FALSE)};
    CAMEvent Pushed[2] = {CAMEvent(FALSE), CAMEvent(FALSE)};
    std::atomic<bool> HoldForPush{false};
    std::atomic<bool> HoldForExit{false};
};

class PushWakes : public IdleStreamingTest, public ::testing::WithParamInterface<Window> {
protected:
    void SetUp() override {
        // Held from the threads' first run dry on: each push then comes in the window.
        HoldForPush = GetParam() == Window::Closing;
        IdleStreamingTest::SetUp();
    }
};

// Every push to a delivery thread that ran dry must reach it, whether the push wakes it (an idle
// thread) or it collects the push in its window (one that has just delivered): many rounds of
// one packet each, the push coming while the thread sleeps or, held, while it is about to.
TEST_P(PushWakes, APushReachesADeliveryThreadThatRanDry) {
    constexpr int kPushes = 200;
    for (int i = 0; i < kPushes; ++i) {
        for (DWORD track : {1u, 3u}) {
            const int slot = Slot(track);  // also the sink: 0 for track 1, 1 for track 3
            ASSERT_TRUE(Dry[slot].Wait(kWaitMs)) << "the delivery thread never ran dry";
            ASSERT_EQ(Filter->Pin(track)->EnqueuePacket(MakePacket(track, 8, Seconds(i * 0.01))),
                      S_OK);
            Pushed[slot].Set();
            ASSERT_TRUE(G.Sink(slot)->WaitForCounts(
                [&](const SinkCounts& counts) { return counts.Samples > static_cast<uint64_t>(i); },
                kGraphWait))
                << "push " << i << " on track " << track << " was not delivered";
            Dog.Progress("push " + std::to_string(i + 1));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Wakes, PushWakes, ::testing::Values(Window::Sleeping, Window::Closing),
                         WindowName());

class StopWakes : public IdleStreamingTest, public ::testing::WithParamInterface<Window> {};

// Stop ends the delivery threads through their exit command while they wait for data (or, held,
// are about to): the command must wake them.
TEST_P(StopWakes, StopEndsDeliveryThreadsThatWaitForData) {
    for (DWORD track : {1u, 3u}) {
        ASSERT_TRUE(Dry[Slot(track)].Wait(kWaitMs));
    }
    HoldForExit = GetParam() == Window::Closing;
    // One delivery each, so that each thread runs dry again with the hold in place.
    for (DWORD track : {1u, 3u}) {
        ASSERT_EQ(Filter->Pin(track)->EnqueuePacket(MakePacket(track, 8, 0)), S_OK);
        ASSERT_TRUE(Dry[Slot(track)].Wait(kWaitMs));
    }
    Dog.Progress("the stop");
    ASSERT_EQ(G.Stop(), S_OK);
    for (DWORD track : {1u, 3u}) {
        EXPECT_FALSE(Filter->Pin(track)->DeliveryThreadExists()) << "track " << track;
    }
    EXPECT_EQ(G.Sink(0)->Counts().Samples, 1u);
    EXPECT_EQ(G.Sink(1)->Counts().Samples, 1u);
}

INSTANTIATE_TEST_SUITE_P(Wakes, StopWakes, ::testing::Values(Window::Sleeping, Window::Closing),
                         WindowName());

// The streaming thread waits for room on pin 1 only because of the pin's own limit, and the pop
// that comes leaves the pin over it; the delivery of the popped packet fails. The wait must end,
// and EnqueuePacket refuse with that failure and discard the packet in hand.
TEST_F(IdleStreamingTest, AFailedDeliveryEndsAWaitForRoomOnItsPin) {
    ToyOutputPin* pin = Filter->Pin(1);
    G.Sink(0)->BlockReceives();
    ASSERT_EQ(pin->EnqueuePacket(MakePacket(1, 8, 0)), S_OK);
    ASSERT_TRUE(G.Sink(0)->WaitForBlockedReceive(kGraphWait));
    // Two packets that only report their size: 1.2 GB, and 600 MB after one pop.
    constexpr size_t kReported = 600000000;
    pin->Queue().Push(MakeSized(kReported));
    pin->Queue().Push(MakeSized(kReported));
    pin->SetWaitingForRoom([this] { RoomWaited.Set(); });
    int destroyed = 0;
    auto enqueued = std::async(std::launch::async, [&] {
        return pin->EnqueuePacket(MakeTracked(&destroyed, 1, 8, Seconds(1)));
    });
    EXPECT_TRUE(RoomWaited.Wait(kWaitMs)) << "no wait for room";
    // Read by the delivery thread only after the blocked sample is released.
    pin->SetSendHook([](std::unique_ptr<Packet>&) { return E_FAIL; });
    Dog.Progress("the failed delivery");
    G.Sink(0)->StopBlocking();
    ASSERT_EQ(enqueued.wait_for(kGraphWait), std::future_status::ready) << "the failure was lost";
    EXPECT_EQ(enqueued.get(), E_FAIL);
    EXPECT_EQ(destroyed, 1);
    ASSERT_EQ(pin->DeliverBeginFlush(), S_OK);  // drops the other sized packet unsent
    pin->SetWaitingForRoom({});
}

// The totals are full by their count (the text pin holds thousands of empty packets, far more than
// any number of pops takes away) and the video pin has a few more packets than the minimum. The
// pop that takes the video pin below the minimum lets the streaming thread go on: it must wake.
TEST_F(IdleStreamingTest, APinThatStartsToRunLowLetsTheStreamingThreadGoOnWhileTheTotalsStayFull) {
    ToyOutputPin* video = Filter->Pin(1);
    ToyOutputPin* text = Filter->Pin(3);
    G.Sink(0)->BlockReceives();
    G.Sink(1)->BlockReceives();
    ASSERT_EQ(video->EnqueuePacket(MakePacket(1, 8, 0)), S_OK);
    ASSERT_EQ(text->EnqueuePacket(MakePacket(3, 8, 0)), S_OK);
    ASSERT_TRUE(G.Sink(0)->WaitForBlockedReceive(kGraphWait));
    ASSERT_TRUE(G.Sink(1)->WaitForBlockedReceive(kGraphWait));
    constexpr LONG kMinimum = QueueBounds::LowPackets;
    for (LONG i = 0; i < kMinimum + 2; ++i) {
        video->Queue().Push(MakePacket(1, 20000, Seconds(1)));
    }
    for (LONGLONG i = 0; i < QueueBounds::FullPackets + 100; ++i) {
        text->Queue().Push(MakeSized(0));
    }
    video->SetWaitingForRoom([this] { RoomWaited.Set(); });
    auto enqueued = std::async(std::launch::async,
                               [&] { return video->EnqueuePacket(MakePacket(1, 8, Seconds(2))); });
    EXPECT_TRUE(RoomWaited.Wait(kWaitMs)) << "no wait for room";
    EXPECT_EQ(video->Queue().Count(), kMinimum + 2);
    // The held sample and two more go on: three pops, the last to one below the minimum.
    Dog.Progress("the pin running low");
    G.Sink(0)->LetThrough(3);
    ASSERT_EQ(enqueued.wait_for(kGraphWait), std::future_status::ready)
        << "the pin ran low and the streaming thread slept on";
    EXPECT_EQ(enqueued.get(), S_OK);
    EXPECT_EQ(video->Queue().Count(), kMinimum);  // nine left, and the new one
    ASSERT_EQ(text->DeliverBeginFlush(), S_OK);
    ASSERT_EQ(video->DeliverBeginFlush(), S_OK);
    video->SetWaitingForRoom({});
}

}  // namespace

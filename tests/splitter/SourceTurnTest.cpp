// When the streaming thread needs the source (SourceTurn): it claims it while it reads and
// routes, and yields it in each of its waits (for room in the queues, for the end of a seek's
// flush, for a command between runs); a stopped filter claims nothing. A guest of the turn, on a
// thread of its own, waits for it as an index scan would, so that the tests wait on events.
#include "tests/splitter/ToyGraphFixture.h"
#include "tests/support/Watchdog.h"
#include "tests/support/GraphWait.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

constexpr DWORD kWaitMs = static_cast<DWORD>(kGraphWait.count());
constexpr size_t kLarge = 65536;  // video records: 80 of them make the totals' 5 MiB
constexpr int kRounds = 60;       // 7.9 MB of video, more than the queues may hold

// A guest of a turn: its thread sleeps until the source is yielded, as a scan does before a read,
// then signals and ends.
class YieldWatcher : private CAMThread {
public:
    explicit YieldWatcher(SourceTurn& turn) : Turn(turn) {
        Turn.Attach(this);
        Create();
    }
    ~YieldWatcher() override {
        Leaving = true;
        WakeWorker();
        Close();
        Turn.Detach(this);
    }
    bool WaitUntilYielded() { return Yielded.Wait(kWaitMs) != FALSE; }

private:
    DWORD ThreadProc() override {
        while (!Leaving && Turn.Claimed()) {
            WaitForWork();
        }
        if (!Leaving) {
            Yielded.Set();
        }
        return 0;
    }

    SourceTurn& Turn;
    std::atomic<bool> Leaving{false};
    CAMEvent Yielded{TRUE};
};

class SourceTurnTest : public GraphTest {
protected:
    void TearDown() override {
        Dog.Progress("the teardown");
        G.Teardown();  // the streaming thread ends before the hooks' counters go
    }
    SourceTurn& Turn() { return Filter->ReadTurn(); }

    Watchdog Dog;
    std::atomic<int> UnclaimedRoutes{0};
    std::atomic<int> ClaimedRoomWaits{0};
    CAMEvent RoomWaited{TRUE};
    std::atomic<bool> FirstEndFlush{true};
    std::atomic<bool> YieldedInFlush{false};
};

// Video tracks 1 and 2 of large records, more than the queues hold: with their sinks blocked the
// streaming thread waits for room.
TEST_F(SourceTurnTest, ItClaimsTheSourceWhileItReadsAndYieldsItWhileItWaitsForRoomAndBetweenRuns) {
    ASSERT_NO_FATAL_FAILURE(Build(ToyFileBuilder(kRounds * 100)
                                      .Stream(1, ToyKind::Video, kLarge)
                                      .Stream(2, ToyKind::Video, kLarge)
                                      .Interleaved({1, 2}, kRounds, kLarge)
                                      .Bytes()));
    EXPECT_FALSE(Turn().Claimed()) << "a stopped filter";
    Filter->BeforeRoute = [this](size_t) {
        if (!Turn().Claimed()) {
            ++UnclaimedRoutes;
        }
    };
    for (DWORD track : {1u, 2u}) {
        Filter->Pin(track)->SetWaitingForRoom([this] {
            if (Turn().Claimed()) {
                ++ClaimedRoomWaits;
            }
            RoomWaited.Set();
        });
    }
    G.Sink(0)->BlockReceives();
    G.Sink(1)->BlockReceives();
    ASSERT_EQ(G.Run(), S_OK);
    Dog.Progress("the wait for room");
    ASSERT_TRUE(RoomWaited.Wait(kWaitMs)) << "the queues never filled";
    G.Sink(0)->StopBlocking();
    G.Sink(1)->StopBlocking();
    Dog.Progress("the end of the run");
    ASSERT_TRUE(G.WaitForEndOfStream(kGraphWait));
    {
        YieldWatcher guest(Turn());
        EXPECT_TRUE(guest.WaitUntilYielded()) << "the source stays claimed between runs";
    }
    ASSERT_EQ(G.Stop(), S_OK);
    EXPECT_FALSE(Turn().Claimed()) << "a stopped filter";
    EXPECT_EQ(UnclaimedRoutes.load(), 0);
    EXPECT_EQ(ClaimedRoomWaits.load(), 0);
}

// A seek's flush ends only once a guest has seen the source yielded: the streaming thread, which
// has repositioned by then, waits for that end without the source.
TEST_F(SourceTurnTest, ItYieldsTheSourceWhileItWaitsForTheEndOfASeeksFlush) {
    ASSERT_NO_FATAL_FAILURE(Build(ThreeStreamFile(20)));
    ASSERT_EQ(G.Run(), S_OK);
    ASSERT_TRUE(G.WaitForEndOfStream(kGraphWait));
    Filter->Pin(1)->SetBeforeEndFlush([this] {
        if (FirstEndFlush.exchange(false)) {
            YieldWatcher guest(Turn());
            YieldedInFlush = guest.WaitUntilYielded();
        }
    });
    G.ClearSinks();
    Dog.Progress("the seek");
    ASSERT_EQ(G.SeekTo(Seconds(1)), S_OK);
    EXPECT_TRUE(YieldedInFlush.load()) << "the source stays claimed while the flush ends";
    Dog.Progress("the run after the seek");
    EXPECT_TRUE(G.WaitForEndOfStream(kGraphWait));
}

}  // namespace

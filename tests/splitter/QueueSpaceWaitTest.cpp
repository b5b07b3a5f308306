// Which changes end the streaming thread's wait for room. Too few wakes hang the streaming thread
// (a lost wakeup); too many cost a waiting player its idle time. Played on one thread: TryBlock
// tells whether a Block at that point would have returned.
#include "splitter/QueueBounds.h"
#include "splitter/QueueSpaceWait.h"
#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// One pop, as the delivery thread reports it: the queue's entries and bytes before, its bytes
// after.
struct Pop {
    LONG CountBefore;
    LONG BytesBefore;
    LONG BytesAfter;
};

constexpr LONG kMany = 1000;                            // entries: far from every count threshold
constexpr LONG kLarge = 1000000;                        // bytes: far from every byte threshold
constexpr Pop kPlain = {kMany, kLarge, kLarge - 1000};  // crosses nothing

struct WaitCase {
    const char* Name;
    std::optional<QueueTotals> Full;  // the totals MayQueueMore refused; none: the pin limit held
    std::vector<Pop> Pops;            // after Expect
    int WokenBy;                      // index of the first pop that ends the wait; -1: none does
};

class PopRules : public ::testing::TestWithParam<WaitCase> {};

TEST_P(PopRules, WakeTheWaiterOnlyWhenThePopCanHaveMadeRoom) {
    const WaitCase& c = GetParam();
    QueueSpaceWait wait;
    wait.BeginTest();
    ASSERT_TRUE(wait.Expect(c.Full ? &*c.Full : nullptr));
    int woken = -1;
    for (size_t i = 0; i < c.Pops.size() && woken < 0; ++i) {
        wait.Popped(c.Pops[i].CountBefore, c.Pops[i].BytesBefore, c.Pops[i].BytesAfter);
        if (wait.TryBlock()) {
            woken = static_cast<int>(i);
        }
    }
    EXPECT_EQ(woken, c.WokenBy);
    wait.EndTest();
}

using namespace QueueBounds;
constexpr QueueTotals kAtBothLimits = {FullPackets, FullBytes};
constexpr QueueTotals kCountFull = {FullPackets + 2, 1000};  // three pops to go below
constexpr QueueTotals kBytesFull = {100, FullBytes + 500};   // 501 bytes to go

INSTANTIATE_TEST_SUITE_P(
    Cases, PopRules,
    ::testing::Values(
        // The totals: below both limits ends the wait, whatever the pins hold.
        WaitCase{"OnePopTakesTotalsAtBothLimitsBelowThem", kAtBothLimits, {kPlain}, 0},
        WaitCase{"CountOverByThreeNeedsThreePops", kCountFull, {kPlain, kPlain, kPlain}, 2},
        WaitCase{"BytesOverNeedEnoughBytes",
                 kBytesFull,
                 {{kMany, kLarge, kLarge - 300},
                  {kMany, kLarge, kLarge - 200},
                  {kMany, kLarge, kLarge - 1}},
                 2},
        WaitCase{"MarkersFreeNoBytes",
                 kBytesFull,
                 {{kMany, kLarge, kLarge}, {kMany, kLarge, kLarge}, {kMany, kLarge, kLarge}},
                 -1},
        // A pin that starts to run low lets the thread go on.
        WaitCase{"TenPacketsBecomeNine", kCountFull, {{LowPackets, kLarge, kLarge - 1}}, 0},
        WaitCase{"BytesDropBelowTheMinimum", kCountFull, {{kMany, LowBytes, LowBytes - 1}}, 0},
        WaitCase{
            "APinAlreadyLowCrossesNothing", kCountFull, {{LowPackets - 1, kLarge, kLarge - 1}}, -1},
        // Only the pin's own limit held the thread: the totals do not count, the limit does.
        WaitCase{"TheLimitIsReachedFromAbove",
                 std::nullopt,
                 {{kMany, MaxPinBytes + 2, MaxPinBytes + 1}, {kMany, MaxPinBytes + 1, MaxPinBytes}},
                 1},
        WaitCase{"PopsThatLeaveTheLimitExceededDoNot", std::nullopt, {kPlain, kPlain, kPlain}, -1},
        // A pin that starts to starve: the test lowers the delivery threads.
        WaitCase{"ThreePacketsBecomeTwo", std::nullopt, {{StarvedPackets, kLarge, kLarge - 1}}, 0},
        WaitCase{"BytesDropBelowAThird",
                 std::nullopt,
                 {{LowPackets - 1, StarvedBytes, StarvedBytes - 1}},
                 0}),
    CaseName());

TEST(QueueSpaceWaitTest, APopDuringTheTestMakesTheThreadTestAgain) {
    QueueSpaceWait wait;
    wait.BeginTest();
    wait.Popped(kPlain.CountBefore, kPlain.BytesBefore, kPlain.BytesAfter);  // test may miss it
    EXPECT_FALSE(wait.Expect(&kCountFull));
    wait.BeginTest();
    EXPECT_TRUE(wait.Expect(&kCountFull)) << "a new test starts clean";
    EXPECT_FALSE(wait.TryBlock());
    wait.EndTest();
}

TEST(QueueSpaceWaitTest, NotifyWakesWhileTestingAndWhileWaiting) {
    QueueSpaceWait wait;
    wait.BeginTest();
    wait.Notify();
    EXPECT_FALSE(wait.Expect(nullptr));
    wait.BeginTest();
    ASSERT_TRUE(wait.Expect(nullptr));
    EXPECT_FALSE(wait.TryBlock());
    wait.Notify();
    EXPECT_TRUE(wait.TryBlock());
    wait.EndTest();
}

TEST(QueueSpaceWaitTest, ChangesBeforeATestBeginsAreLeftToTheTest) {
    QueueSpaceWait wait;
    wait.Notify();  // nobody waits: seen by the next test itself
    wait.Popped(LowPackets, kLarge, kLarge - 1);
    wait.BeginTest();
    ASSERT_TRUE(wait.Expect(&kAtBothLimits));
    EXPECT_FALSE(wait.TryBlock());
    // A wake that the waiter did not take is not carried into the next wait.
    wait.Notify();
    wait.Notify();
    wait.BeginTest();
    ASSERT_TRUE(wait.Expect(&kAtBothLimits));
    EXPECT_FALSE(wait.TryBlock());
    wait.Notify();
    EXPECT_TRUE(wait.TryBlock());
    EXPECT_FALSE(wait.TryBlock()) << "one wake, however many changes";
    wait.EndTest();
}

}  // namespace

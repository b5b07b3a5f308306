// Critical sections and events.
#include "platform/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr DWORD kGenerous = 10000;  // ms: a limit only a broken primitive reaches

TEST(CCritSecTest, IsReentrantAndExcludesOtherThreads) {
    CCritSec lock;
    {
        CAutoLock outer(&lock);
        CAutoLock inner(&lock);  // the holder takes it again
    }
    long counter = 0;  // plain: only the lock protects it
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                CAutoLock hold(&lock);
                CAutoLock again(&lock);
                ++counter;
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(counter, 80000);
}

TEST(CAMEventTest, AutoResetReleasesOnceAndManualStaysSet) {
    CAMEvent autoEvent(FALSE);
    EXPECT_FALSE(autoEvent.Check());
    autoEvent.Set();
    EXPECT_TRUE(autoEvent.Check());
    EXPECT_FALSE(autoEvent.Check());  // reset by the wait that saw it
    autoEvent.Set();
    autoEvent.Reset();
    EXPECT_FALSE(autoEvent.Wait(0));

    CAMEvent manual(TRUE);
    EXPECT_FALSE(manual.Check());
    manual.Set();
    EXPECT_TRUE(manual.Check());
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(INFINITE));
    manual.Reset();
    EXPECT_FALSE(manual.Check());
}

TEST(CAMEventTest, TimedWaitGivesUpAfterItsTime) {
    CAMEvent event(FALSE);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.Wait(30));
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(25));
}

TEST(CAMEventTest, SetWakesWaitersOnOtherThreads) {
    CAMEvent manual(TRUE);
    CAMEvent autoEvent(FALSE);
    CAMEvent done(TRUE);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int t = 0; t < 3; ++t) {
        waiters.emplace_back([&] {
            if (manual.Wait(kGenerous) && ++woken == 3) {
                done.Set();
            }
        });
    }
    manual.Set();  // one Set releases every waiter of a manual event
    EXPECT_TRUE(done.Wait(kGenerous));
    for (std::thread& t : waiters) {
        t.join();
    }
    EXPECT_EQ(woken.load(), 3);

    // An auto-reset event releases one waiter per Set: two Sets, each after the previous one
    // was taken, pass both waiters and leave the event reset.
    std::atomic<int> passed{0};
    CAMEvent onePassed(FALSE);
    std::vector<std::thread> pair;
    for (int t = 0; t < 2; ++t) {
        pair.emplace_back([&] {
            if (autoEvent.Wait(kGenerous)) {
                ++passed;
                onePassed.Set();
            }
        });
    }
    autoEvent.Set();
    EXPECT_TRUE(onePassed.Wait(kGenerous));
    autoEvent.Set();
    EXPECT_TRUE(onePassed.Wait(kGenerous));
    for (std::thread& t : pair) {
        t.join();
    }
    EXPECT_EQ(passed.load(), 2);
    EXPECT_FALSE(autoEvent.Check());
}

}  // namespace

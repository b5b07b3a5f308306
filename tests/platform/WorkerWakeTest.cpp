// CAMThread's WakeWorker and WaitForWork: a worker that sleeps until something it waits for can
// have changed. A lost wake leaves the worker asleep for good; each test runs under a watchdog
// that ends the program then.
#include "platform/AMThread.h"
#include "tests/platform/TestWorker.h"
#include "tests/support/CaseName.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

constexpr DWORD kGenerous = 10000;  // ms

// Every body here ends by taking the exit command, as the filter's threads do.
DWORD TakeExit(TestWorker& w) {
    w.GetRequest();
    w.ClearThreadExists();
    w.Reply(0);
    return 0;
}

TEST(WorkerWakeTest, AWakeGivenBeforeTheWorkerWaitsIsKept) {
    Watchdog watchdog;
    TestWorker worker;
    CAMEvent ready(TRUE), woken(TRUE), returned(TRUE);
    worker.Body = [&](TestWorker& w) {
        ready.Set();
        // The worker has looked at its state and is about to sleep: the wake comes now.
        EXPECT_TRUE(woken.Wait(kGenerous));
        w.WaitForWork();
        returned.Set();
        return TakeExit(w);
    };
    ASSERT_TRUE(worker.Create());
    ASSERT_TRUE(ready.Wait(kGenerous));
    worker.WakeWorker();
    woken.Set();
    EXPECT_TRUE(returned.Wait(kGenerous)) << "the wake was lost";
    watchdog.Progress("the exit");
    EXPECT_EQ(worker.CallWorker(0), 0u);
}

struct CommandCase {
    const char* Name;
    bool PostedBeforeTheWait;  // else while the worker sleeps (or is about to)
};

class CommandWakes : public ::testing::TestWithParam<CommandCase> {};

// A command is something a worker waits for too: posting it must end the wait.
TEST_P(CommandWakes, APostedCommandEndsTheWait) {
    Watchdog watchdog;
    TestWorker worker;
    CAMEvent ready(TRUE);
    std::atomic<bool> sawCommand{false};
    worker.Body = [&](TestWorker& w) {
        ready.Set();
        if (GetParam().PostedBeforeTheWait) {
            w.GetRequest();  // leaves the command pending
        }
        w.WaitForWork();
        sawCommand = w.CheckRequest(nullptr) != FALSE;
        return TakeExit(w);
    };
    ASSERT_TRUE(worker.Create());
    ASSERT_TRUE(ready.Wait(kGenerous));
    EXPECT_EQ(worker.CallWorker(0), 0u);
    EXPECT_TRUE(sawCommand.load());
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandWakes,
                         ::testing::Values(CommandCase{"PostedBefore", true},
                                           CommandCase{"PostedDuring", false}),
                         CaseName());

// The producer-consumer round trip the delivery threads make: the worker sleeps whenever it has
// seen everything, and every new value wakes it. Many rounds, so that wakes land in every window
// of the worker's test and sleep.
TEST(WorkerWakeTest, NoWakeIsLostOverManyRounds) {
    constexpr int kRounds = 20000;
    Watchdog watchdog;
    TestWorker worker;
    std::atomic<int> produced{0};
    CAMEvent taken(FALSE);
    worker.Body = [&](TestWorker& w) {
        int seen = 0;
        while (seen < kRounds) {
            if (produced.load() == seen) {
                w.WaitForWork();
                continue;
            }
            seen = produced.load();
            taken.Set();
        }
        return TakeExit(w);
    };
    ASSERT_TRUE(worker.Create());
    for (int i = 1; i <= kRounds; ++i) {
        produced = i;
        worker.WakeWorker();
        // Every other round the producer runs ahead without waiting for the worker.
        if (i % 2 == 0) {
            ASSERT_TRUE(taken.Wait(kGenerous)) << "round " << i << ": the wake was lost";
        }
        watchdog.Progress("round " + std::to_string(i + 1));
    }
    EXPECT_EQ(worker.CallWorker(0), 0u);
}

}  // namespace

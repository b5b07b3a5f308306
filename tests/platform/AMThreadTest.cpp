// CAMThread: the command handshake, the thread's life and its priority.
#include "platform/AMThread.h"
#include "tests/platform/TestWorker.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr DWORD kGenerous = 10000;  // ms

using Worker = TestWorker;

// The body of a typical worker: answers every command with command * 10 and ends on 0, as
// the filter's threads do (clear, reply, return).
DWORD EchoUntilExit(Worker& w) {
    for (;;) {
        DWORD command = w.GetRequest();
        if (command == 0) {
            w.ClearThreadExists();
            w.Reply(100);
            return 0;
        }
        w.Reply(command * 10);
    }
}

TEST(CAMThreadTest, WithoutAThreadCallWorkerFailsAtOnce) {
    Worker worker;
    EXPECT_FALSE(worker.ThreadExists());
    EXPECT_EQ(worker.CallWorker(1), static_cast<DWORD>(E_FAIL));
    EXPECT_FALSE(worker.CheckRequest(nullptr));
}

TEST(CAMThreadTest, CallWorkerReturnsTheReplyAndExitEndsTheThread) {
    Worker worker;
    worker.Body = EchoUntilExit;
    ASSERT_TRUE(worker.Create());
    EXPECT_TRUE(worker.ThreadExists());
    EXPECT_FALSE(worker.Create());  // one thread at a time
    EXPECT_EQ(worker.CallWorker(3), 30u);
    EXPECT_EQ(worker.CallWorker(7), 70u);
    EXPECT_EQ(worker.CallWorker(0), 100u);
    EXPECT_FALSE(worker.ThreadExists());
    EXPECT_EQ(worker.CallWorker(3), static_cast<DWORD>(E_FAIL));
}

// A worker that clears, replies and returns can be replaced at once by a new one: Create
// reclaims the ended thread first. Repeated to give a race a chance to show (under TSan).
TEST(CAMThreadTest, ExitAndRecreate) {
    Worker worker;
    std::atomic<int> starts{0};
    worker.Body = [&](Worker& w) {
        ++starts;
        return EchoUntilExit(w);
    };
    for (int round = 0; round < 200; ++round) {
        ASSERT_TRUE(worker.Create()) << round;
        ASSERT_EQ(worker.CallWorker(2), 20u);
        ASSERT_EQ(worker.CallWorker(0), 100u);
    }
    EXPECT_EQ(starts.load(), 200);
}

TEST(CAMThreadTest, CheckRequestNeverBlocksAndLeavesTheCommandPending) {
    Worker worker;
    CAMEvent checkedIdle(TRUE), strayReplied(TRUE);
    BOOL idle = TRUE, pendingAfterGet = FALSE, pendingAfterReply = TRUE;
    DWORD seen = 0, got = 0;
    worker.Body = [&](Worker& w) {
        idle = w.CheckRequest(&seen);  // nothing posted yet
        checkedIdle.Set();
        got = w.GetRequest();
        pendingAfterGet = w.CheckRequest(&seen);  // taken, not yet answered
        w.Reply(got + 1);
        pendingAfterReply = w.CheckRequest(nullptr);
        // A reply with nothing pending must not release a later caller early.
        w.Reply(999);
        strayReplied.Set();
        DWORD next = w.GetRequest();
        w.ClearThreadExists();
        w.Reply(next);
        return 0;
    };
    ASSERT_TRUE(worker.Create());
    ASSERT_TRUE(checkedIdle.Wait(kGenerous));
    EXPECT_EQ(worker.CallWorker(41), 42u);
    ASSERT_TRUE(strayReplied.Wait(kGenerous));
    EXPECT_EQ(worker.CallWorker(5), 5u);
    worker.Close();
    EXPECT_FALSE(idle);
    EXPECT_EQ(got, 41u);
    EXPECT_TRUE(pendingAfterGet);
    EXPECT_EQ(seen, 41u);
    EXPECT_FALSE(pendingAfterReply);
}

TEST(CAMThreadTest, CallerIsReleasedOnlyByTheReply) {
    Worker worker;
    CAMEvent gotRequest(TRUE), mayReply(TRUE);
    worker.Body = [&](Worker& w) {
        DWORD command = w.GetRequest();
        gotRequest.Set();
        mayReply.Wait(kGenerous);
        w.ClearThreadExists();
        w.Reply(command + 1);
        return 0;
    };
    ASSERT_TRUE(worker.Create());
    std::atomic<bool> returned{false};
    DWORD result = 0;
    std::thread caller([&] {
        result = worker.CallWorker(8);
        returned = true;
    });
    ASSERT_TRUE(gotRequest.Wait(kGenerous));
    // The worker holds the command and waits for us: the caller cannot have gone on.
    EXPECT_FALSE(returned.load());
    mayReply.Set();
    caller.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(result, 9u);
}

// Callers on several threads are served one at a time: no command overwrites another that is
// still waiting for its reply.
TEST(CAMThreadTest, CallersOnSeveralThreadsAreSerialised) {
    Worker worker;
    std::atomic<bool> overtaken{false};
    worker.Body = [&](Worker& w) {
        for (;;) {
            DWORD command = w.GetRequest();
            if (command == 0) {
                w.ClearThreadExists();
                w.Reply(0);
                return 0;
            }
            std::this_thread::yield();
            DWORD still = 0;
            if (!w.CheckRequest(&still) || still != command) {
                overtaken = true;
            }
            w.Reply(command + 1);
        }
    };
    ASSERT_TRUE(worker.Create());
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (DWORD t = 0; t < 6; ++t) {
        callers.emplace_back([&, t] {
            for (DWORD i = 1; i <= 50; ++i) {
                DWORD command = t * 1000 + i;
                if (worker.CallWorker(command) != command + 1) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& c : callers) {
        c.join();
    }
    EXPECT_EQ(worker.CallWorker(0), 0u);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_FALSE(overtaken.load());
}

// A worker that returns without answering leaves no caller waiting.
TEST(CAMThreadTest, WorkerThatEndsWithoutReplyingFailsTheCall) {
    Worker worker;
    worker.Body = [](Worker& w) {
        w.GetRequest();
        return 0;
    };
    ASSERT_TRUE(worker.Create());
    EXPECT_EQ(worker.CallWorker(4), static_cast<DWORD>(E_FAIL));
    worker.Close();
    EXPECT_FALSE(worker.ThreadExists());
    // It can be started again after that.
    worker.Body = EchoUntilExit;
    ASSERT_TRUE(worker.Create());
    EXPECT_EQ(worker.CallWorker(1), 10u);
    EXPECT_EQ(worker.CallWorker(0), 100u);
}

TEST(CAMThreadTest, DestructionWaitsForAnEndingThread) {
    std::atomic<bool> finished{false};
    {
        Worker worker;
        worker.Body = [&](Worker& w) {
            EchoUntilExit(w);
            std::this_thread::yield();
            finished = true;
            return DWORD{0};
        };
        ASSERT_TRUE(worker.Create());
        EXPECT_EQ(worker.CallWorker(0), 100u);
    }
    EXPECT_TRUE(finished.load());
}

// The nice value of the calling thread (Linux keeps one per thread).
int OwnNice() {
    return getpriority(PRIO_PROCESS, 0);
}

TEST(CAMThreadTest, PriorityRequestsAreRememberedAndApplied) {
    const int normal = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    if (normal >= 19) {
        GTEST_SKIP() << "the process already runs at the lowest priority";
    }
    Worker worker;
    EXPECT_FALSE(worker.SetPriority(THREAD_PRIORITY_BELOW_NORMAL));  // no thread
    EXPECT_EQ(worker.RequestedPriority(), THREAD_PRIORITY_BELOW_NORMAL);

    worker.Body = [](Worker& w) {
        for (;;) {
            DWORD command = w.GetRequest();
            if (command == 0) {
                w.ClearThreadExists();
                w.Reply(0);
                return 0;
            }
            w.Reply(static_cast<DWORD>(OwnNice() + 100));
        }
    };
    ASSERT_TRUE(worker.Create());
    EXPECT_EQ(worker.RequestedPriority(), THREAD_PRIORITY_NORMAL);  // each thread starts normal
    EXPECT_EQ(static_cast<int>(worker.CallWorker(1)) - 100, normal);

    EXPECT_TRUE(worker.SetPriority(THREAD_PRIORITY_BELOW_NORMAL));  // lowering is always allowed
    EXPECT_EQ(worker.RequestedPriority(), THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_EQ(static_cast<int>(worker.CallWorker(1)) - 100, normal + 1);

    // Raising back needs a privilege the process may not have; the request counts either way.
    BOOL raised = worker.SetPriority(THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(worker.RequestedPriority(), THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(static_cast<int>(worker.CallWorker(1)) - 100, raised ? normal : normal + 1);

    EXPECT_EQ(worker.CallWorker(0), 0u);
    EXPECT_FALSE(worker.SetPriority(THREAD_PRIORITY_BELOW_NORMAL));  // the thread is gone
}

// A background worker starts at its level: its first instruction already runs there.
TEST(CAMThreadTest, CreateAtALevelRunsTheThreadThereFromItsStart) {
    const int normal = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    if (normal >= 18) {
        GTEST_SKIP() << "the process runs too low to go two steps lower";
    }
    Worker worker;
    std::atomic<int> niceAtStart{-100};
    worker.Body = [&niceAtStart](Worker& w) {
        niceAtStart = OwnNice();
        w.GetRequest();
        w.ClearThreadExists();
        w.Reply(0);
        return DWORD{0};
    };
    ASSERT_TRUE(worker.Create(THREAD_PRIORITY_LOWEST));
    EXPECT_EQ(worker.RequestedPriority(), THREAD_PRIORITY_LOWEST);
    EXPECT_EQ(worker.CallWorker(0), 0u);
    EXPECT_EQ(niceAtStart.load(), normal + 2);
}

}  // namespace

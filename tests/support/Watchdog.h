// Ends the process, saying what hung, when a test makes no progress for a long time. A wait that
// is never woken (a lost wakeup) then fails the run plainly, instead of hanging it until an outer
// timeout, and a blocked call that a test cannot abandon (a std::future's destructor waits for
// it) cannot keep the test from ending. Progress restarts the clock; destruction stops the watch.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit = std::chrono::seconds(60))
        : Limit(limit), Test(CurrentTest()), Thread([this] { Watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(Mutex);
            Done = true;
        }
        Changed.notify_all();
        Thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Something returned; `step` names what comes next, for the message.
    void Progress(std::string step = "the next step") {
        std::lock_guard<std::mutex> lock(Mutex);
        Last = Clock::now();
        Step = std::move(step);
    }

private:
    using Clock = std::chrono::steady_clock;

    // Sleeps until the deadline of the last progress (or the end); progress since only moves
    // the deadline on.
    void Watch() {
        std::unique_lock<std::mutex> lock(Mutex);
        while (!Changed.wait_until(lock, Last + Limit, [this] { return Done; })) {
            if (Clock::now() - Last >= Limit) {
                std::fprintf(stderr, "%s: no progress for %lld s: %s hangs\n", Test.c_str(),
                             static_cast<long long>(Limit.count()), Step.c_str());
                std::fflush(stderr);
                std::abort();
            }
        }
    }

    static std::string CurrentTest() {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        return test ? std::string(test->test_suite_name()) + "." + test->name() : "a test";
    }

    const std::chrono::seconds Limit;
    const std::string Test;
    std::mutex Mutex;
    std::condition_variable Changed;
    Clock::time_point Last = Clock::now();
    std::string Step = "the first step";
    bool Done = false;
    std::thread Thread;  // last: starts once the fields above are ready
};

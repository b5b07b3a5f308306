// The streaming thread's wait for room in the output queues (inside EnqueuePacket), and what the
// other threads tell it. The waiter tests its condition (DeliveryResult, MayQueueMore, the pin's
// own limit) by reading state that other threads change under their own locks, so it cannot hold
// one lock across test and wait. Instead every signaller, after its change, reports to this
// object, which knows the waiter's phase: a change while the waiter tests makes it test again
// (the test may have read the state before the change), a change after the waiter has recorded
// what it waits for sets an auto-reset event the waiter then blocks on. The event keeps a wake
// given before the waiter blocks, so no change after a test is lost.
//
// A pop, the one change that happens all the time, sets the event only when it can have changed
// the answer: when it takes a queue below one of MayQueueMore's thresholds or below the pin
// limit, or when the pops since the test have taken the totals below their limits. While nobody
// waits a pop costs one atomic read, and the event is touched only when the waiter sleeps.
//
// One waiter (the filter's streaming thread), any number of signallers. Owned by the filter.
#pragma once

#include "platform/Sync.h"

#include <atomic>

// The totals over the active pins that MayQueueMore found too high.
struct QueueTotals {
    LONGLONG Count = 0;
    LONGLONG Bytes = 0;
};

class QueueSpaceWait {
public:
    QueueSpaceWait() = default;
    QueueSpaceWait(const QueueSpaceWait&) = delete;
    QueueSpaceWait& operator=(const QueueSpaceWait&) = delete;

    // Streaming thread, before each test of its condition.
    void BeginTest();
    // Streaming thread, when the test failed: records what may end the wait. `full` holds the
    // totals when MayQueueMore refused; null when only the pin's own limit held the thread back.
    // False when something changed during the test: test again instead of blocking.
    bool Expect(const QueueTotals* full);
    // Streaming thread, after Expect said true: blocks until something since may have made
    // room. The caller tests again (BeginTest first).
    void Block();
    // Block without blocking: true (and the wake taken) when Block would have returned at once.
    bool TryBlock();
    // Streaming thread: the test passed or the wait is given up; pops no longer report.
    void EndTest();

    // A delivery thread, no queue lock held, after a pop took its queue from `countBefore`
    // entries holding `bytesBefore` bytes to `bytesAfter` bytes.
    void Popped(LONG countBefore, LONG bytesBefore, LONG bytesAfter);
    // Any thread, after any other change the wait depends on (a DeliveryResult that is no longer
    // S_OK, a cleared queue): wakes the waiter if it is testing or waiting.
    void Notify();

private:
    enum class Phase { Idle, Testing, Waiting };
    // Under Lock: whether this pop can end the wait recorded by Expect; counts it against the
    // totals' excess.
    bool PopMayMakeRoom(LONG countBefore, LONG bytesBefore, LONG bytesAfter);
    // Under Lock: what a change does in the current phase.
    void Changed(bool mayMakeRoom);

    CCritSec Lock;  // Phase changes and the fields below; never held while waiting
    CAMEvent Wake{FALSE};
    // Written under Lock; read without it only to let pops pass while no one waits. A signaller
    // changes its state before it reads this, the waiter writes Testing before it tests, so a
    // signaller that reads Idle changed the state before the test began (which sees it) or
    // after the test passed.
    std::atomic<Phase> State{Phase::Idle};
    bool ChangedDuringTest = false;
    bool WakeSet = false;        // Wake is set, or was and the waiter has not yet taken it
    bool TotalsRefused = false;  // MayQueueMore said no; else only the pin limit held
    // What the totals must still drop by before they are below both limits; pops count down.
    LONGLONG CountExcess = 0;
    LONGLONG ByteExcess = 0;
};

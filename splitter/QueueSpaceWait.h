// The streaming thread's wait for room in the output queues (inside EnqueuePacket), and what the
// other threads tell it. The waiter tests its condition (DeliveryResult, MayQueueMore, the pin's
// own limit) by reading state that other threads change under their own locks, so it cannot hold
// one lock across test and wait. Instead an auto-reset event is the latch: it is reset before each
// test, and every change that can make the condition true sets it, so a change that comes after
// the test, even before the waiter blocks, ends the wait at once.
//
// A pop, the one change that happens all the time, sets it only when it can have changed the
// answer: while the waiter is testing (the test may have read the queue before the pop), or, once
// the waiter has recorded what it waits for, when the pop takes a queue below one of MayQueueMore's
// thresholds or below the pin limit, or when the pops since the test have taken the totals below
// their limits. Pops while nobody waits cost one atomic read.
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

    // Streaming thread, before each test of its condition: from here on every pop and every
    // Notify wakes the next Block.
    void BeginTest();
    // Streaming thread, when the test failed: records what may end the wait. `full` holds the
    // totals when MayQueueMore refused; null when only the pin's own limit held the thread back.
    void Expect(const QueueTotals* full);
    // Streaming thread, after Expect: blocks until something since BeginTest may have made room.
    // The caller tests again (BeginTest first).
    void Block();
    // Streaming thread: the test passed or the wait is given up; pops no longer signal.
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

    CCritSec Lock;  // Phase changes and the fields below; never held while waiting
    CAMEvent Wake{FALSE};
    // Written under Lock; read without it only to let pops pass while no one waits. A signaller
    // changes its state before it reads this, the waiter writes Testing before it tests, so a
    // signaller that reads Idle changed the state before the test began, and the test sees it.
    std::atomic<Phase> State{Phase::Idle};
    bool TotalsRefused = false;  // MayQueueMore said no; else only the pin limit held
    // What the totals must still drop by before they are below both limits; pops count down.
    LONGLONG CountExcess = 0;
    LONGLONG ByteExcess = 0;
};

#include "splitter/QueueSpaceWait.h"

#include "splitter/QueueBounds.h"

#include <algorithm>

void QueueSpaceWait::BeginTest() {
    CAutoLock lock(&Lock);
    State = Phase::Testing;
    // A change before this point is seen by the test that follows.
    Wake.Reset();
}

void QueueSpaceWait::Expect(const QueueTotals* full) {
    CAutoLock lock(&Lock);
    TotalsRefused = full != nullptr;
    if (full) {
        // The totals allow more once below both limits: at most FullPackets - 1 packets and
        // FullBytes - 1 bytes.
        CountExcess = std::max<LONGLONG>(0, full->Count - (QueueBounds::FullPackets - 1));
        ByteExcess = std::max<LONGLONG>(0, full->Bytes - (QueueBounds::FullBytes - 1));
    }
    // Pops that came during the test have set Wake already; from here the rules decide.
    State = Phase::Waiting;
}

void QueueSpaceWait::Block() {
    Wake.Wait(INFINITE);
}

void QueueSpaceWait::EndTest() {
    CAutoLock lock(&Lock);
    State = Phase::Idle;
}

void QueueSpaceWait::Notify() {
    if (State == Phase::Idle) {
        return;
    }
    CAutoLock lock(&Lock);
    if (State != Phase::Idle) {
        Wake.Set();
    }
}

void QueueSpaceWait::Popped(LONG countBefore, LONG bytesBefore, LONG bytesAfter) {
    if (State == Phase::Idle) {
        return;
    }
    CAutoLock lock(&Lock);
    const Phase phase = State;
    // While testing, the test may have read this queue before the pop: always test again.
    if (phase == Phase::Testing ||
        (phase == Phase::Waiting && PopMayMakeRoom(countBefore, bytesBefore, bytesAfter))) {
        Wake.Set();
    }
}

bool QueueSpaceWait::PopMayMakeRoom(LONG countBefore, LONG bytesBefore, LONG bytesAfter) {
    using namespace QueueBounds;
    const LONG countAfter = countBefore - 1;
    // A pin that starts to run low lets the thread go on; one that starts to starve changes
    // nothing the wait needs, but the test lowers the delivery threads, as it would have with
    // the thread testing all the time. (A sparse pin crossing wakes the thread for nothing; it
    // tests again and waits again.)
    const bool crossed = (!RunsLow(countBefore, bytesBefore) && RunsLow(countAfter, bytesAfter)) ||
                         (!Starves(countBefore, bytesBefore) && Starves(countAfter, bytesAfter)) ||
                         (bytesBefore > MaxPinBytes && bytesAfter <= MaxPinBytes);
    if (!TotalsRefused) {
        return crossed;
    }
    // Pops the test did not see are in the excess, so counting every pop here can only end the
    // wait early (a pop the test saw counts twice), never late.
    CountExcess -= 1;
    ByteExcess -= bytesBefore - bytesAfter;
    return crossed || (CountExcess <= 0 && ByteExcess <= 0);
}

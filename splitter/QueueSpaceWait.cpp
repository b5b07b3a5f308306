#include "splitter/QueueSpaceWait.h"

#include "splitter/QueueBounds.h"

#include <algorithm>

void QueueSpaceWait::BeginTest() {
    CAutoLock lock(&Lock);
    State = Phase::Testing;
    ChangedDuringTest = false;
    // A wake left from the last wait: what it reported happened before this test, which sees it.
    if (WakeSet) {
        Wake.Reset();
        WakeSet = false;
    }
}

bool QueueSpaceWait::Expect(const QueueTotals* full) {
    CAutoLock lock(&Lock);
    if (ChangedDuringTest) {
        return false;
    }
    TotalsRefused = full != nullptr;
    if (full) {
        // The totals allow more once below both limits: at most FullPackets - 1 packets and
        // FullBytes - 1 bytes.
        CountExcess = std::max<LONGLONG>(0, full->Count - (QueueBounds::FullPackets - 1));
        ByteExcess = std::max<LONGLONG>(0, full->Bytes - (QueueBounds::FullBytes - 1));
    }
    State = Phase::Waiting;
    return true;
}

void QueueSpaceWait::Block() {
    Wake.Wait(INFINITE);
    // A wake given from here to the next test is not needed: that test sees what it reported.
    CAutoLock lock(&Lock);
    WakeSet = false;
}

bool QueueSpaceWait::TryBlock() {
    if (!Wake.Check()) {
        return false;
    }
    CAutoLock lock(&Lock);
    WakeSet = false;
    return true;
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
    Changed(true);
}

void QueueSpaceWait::Popped(LONG countBefore, LONG bytesBefore, LONG bytesAfter) {
    if (State == Phase::Idle) {
        return;
    }
    CAutoLock lock(&Lock);
    Changed(State == Phase::Waiting && PopMayMakeRoom(countBefore, bytesBefore, bytesAfter));
}

void QueueSpaceWait::Changed(bool mayMakeRoom) {
    if (State == Phase::Testing) {
        ChangedDuringTest = true;
    } else if (State == Phase::Waiting && mayMakeRoom && !WakeSet) {
        WakeSet = true;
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

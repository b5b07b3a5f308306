// The fill levels that steer the streaming thread against the output queues: the thresholds of
// the filter's MayQueueMore and the limit of one pin's queue. They live in one place because the
// delivery threads' pops test the same thresholds to decide whether a pop can end the streaming
// thread's wait for room.
#pragma once

#include "platform/platform.h"

namespace QueueBounds {

// An active non-sparse pin with fewer packets or fewer bytes queued runs low: the streaming thread
// may go on.
constexpr LONG LowPackets = 10;
constexpr LONG LowBytes = 102400;
// A third of these: a pin below either starves, and the delivery threads are lowered.
constexpr LONG StarvedPackets = 3;
constexpr LONG StarvedBytes = 34133;
// While no pin runs low, the streaming thread may go on only while the totals over the active
// pins stay below both.
constexpr LONGLONG FullPackets = 10000;
constexpr LONGLONG FullBytes = 5242880;
// Two thirds of these: totals past either restore lowered delivery threads.
constexpr LONGLONG RestorePackets = 6666;
constexpr LONGLONG RestoreBytes = 3495253;
// A pin whose queue holds more makes the streaming thread wait even while a pin runs low.
constexpr LONG MaxPinBytes = 524288000;

inline bool RunsLow(LONG count, LONG bytes) {
    return count < LowPackets || bytes < LowBytes;
}

inline bool Starves(LONG count, LONG bytes) {
    return count < StarvedPackets || bytes < StarvedBytes;
}

}  // namespace QueueBounds

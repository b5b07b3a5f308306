// DirectShow's reference times (REFERENCE_TIME) count 100 ns: the one place that says so. The
// container's times are milliseconds (RMMsToTime), the hosts' clocks std::chrono durations.
#pragma once

#include "platform/platform.h"

#include <chrono>
#include <ratio>

using ReferenceDuration = std::chrono::duration<REFERENCE_TIME, std::ratio<1, 10000000>>;

inline constexpr REFERENCE_TIME kReferenceTimePerSecond =
    std::chrono::duration_cast<ReferenceDuration>(std::chrono::seconds(1)).count();
inline constexpr REFERENCE_TIME kReferenceTimePerMs =
    std::chrono::duration_cast<ReferenceDuration>(std::chrono::milliseconds(1)).count();
static_assert(kReferenceTimePerMs == 10000 && kReferenceTimePerSecond == 10000000);

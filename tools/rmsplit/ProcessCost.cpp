/*
 * Takes snapshots of the process's running totals and describes the difference between two of
 * them. A single snapshot means little by itself: the counters run from the start of the process,
 * so a caller takes one before and one after the period and passes both to DescribeCost.
 */
#include "tools/rmsplit/ProcessCost.h"

#include <sys/resource.h>

#include <cstdio>

namespace rmsplit {

namespace {

double Seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Text beyond 255 characters is cut off by snprintf. The arguments must match the format's
// conversions exactly, which is why callers cast counts to unsigned long long.
std::string Format(const char* format, auto... values) {
    char line[256];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

}  // namespace

ProcessCost ProcessCost::Now() {
    ProcessCost cost;
    rusage usage{};
    // If the call fails, the counters stay zero but the time is still set.
    if (::getrusage(RUSAGE_SELF, &usage) == 0) {
        cost.Voluntary = static_cast<uint64_t>(usage.ru_nvcsw);
        cost.Involuntary = static_cast<uint64_t>(usage.ru_nivcsw);
        cost.UserSeconds = Seconds(usage.ru_utime);
        cost.SystemSeconds = Seconds(usage.ru_stime);
    }
    cost.At = std::chrono::steady_clock::now();
    return cost;
}

std::string DescribeCost(const std::string& what, const ProcessCost& from, const ProcessCost& to,
                         uint64_t samples) {
    const double seconds = std::chrono::duration<double>(to.At - from.At).count();
    // `from` must be the earlier snapshot: these are unsigned, so a reversed pair would wrap to a
    // huge count.
    const uint64_t voluntary = to.Voluntary - from.Voluntary;
    const uint64_t involuntary = to.Involuntary - from.Involuntary;
    const uint64_t wakeups = voluntary + involuntary;
    const double user = to.UserSeconds - from.UserSeconds;
    const double system = to.SystemSeconds - from.SystemSeconds;
    const double perSecond = seconds > 0 ? static_cast<double>(wakeups) / seconds : 0;
    std::string text = Format("measured: %s %.3f s, %llu samples\n", what.c_str(), seconds,
                              static_cast<unsigned long long>(samples));
    text +=
        Format("wakeups: %llu (voluntary %llu, involuntary %llu): %.1f a second",
               static_cast<unsigned long long>(wakeups), static_cast<unsigned long long>(voluntary),
               static_cast<unsigned long long>(involuntary), perSecond);
    if (samples > 0) {
        text += Format(", %.2f per sample",
                       static_cast<double>(wakeups) / static_cast<double>(samples));
    }
    // The leading newline ends the wakeups line, which was left open for the optional per-sample
    // part. The share is of one core, so 3 s of CPU time in 2 s prints 150%.
    text += Format("\ncpu time: %.6f s (user %.6f s, system %.6f s): %.2f%% of one core\n",
                   user + system, user, system, seconds > 0 ? 100 * (user + system) / seconds : 0);
    return text;
}

}  // namespace rmsplit

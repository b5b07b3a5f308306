// What the process costs over a period: its wakeups (context switches, voluntary when a thread
// blocked and was woken again, involuntary when it was preempted) and its CPU time, each summed
// over every thread of the process, threads that ended included. A sleeping thread costs
// neither; a thread that polls costs a wakeup per poll.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace rmsplit {

struct ProcessCost {
    uint64_t Voluntary = 0;
    uint64_t Involuntary = 0;
    double UserSeconds = 0;
    double SystemSeconds = 0;
    std::chrono::steady_clock::time_point At;  // when it was taken

    // The totals so far (getrusage).
    static ProcessCost Now();
};

// The period from `from` to `to`, in the lines `rmsplit play` prints for it (`what` names it:
// "run", "paused"), with `samples` the samples the sinks received meanwhile:
//   measured: run 4.000 s, 120 samples
//   wakeups: 250 (voluntary 240, involuntary 10): 62.5 a second, 2.08 per sample
//   cpu time: 0.012000 s (user 0.008000 s, system 0.004000 s): 0.30% of one core
// "per sample" is left out when no sample arrived.
std::string DescribeCost(const std::string& what, const ProcessCost& from, const ProcessCost& to,
                         uint64_t samples);

}  // namespace rmsplit

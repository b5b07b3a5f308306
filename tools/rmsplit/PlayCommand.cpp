// rmsplit play FILE [--start S] [--rate R]: the run of dump into sinks that only count. Prints per
// output pin the samples, bytes and first and last start times, and the wall time of opening the
// file and of the run. This is what the benchmark times.
#include "tools/rmsplit/CommandOptions.h"
#include "tools/rmsplit/Commands.h"
#include "tools/rmsplit/FilterSession.h"
#include "tools/rmsplit/TextFormat.h"

#include <chrono>
#include <cstdio>

namespace rmsplit {

namespace {

using Clock = std::chrono::steady_clock;

double SecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

std::string StartText(const std::optional<REFERENCE_TIME>& time) {
    return time ? std::to_string(*time) : "none";
}

}  // namespace

int RunPlay(const std::vector<std::string>& args) {
    CommandOptions options;
    std::string error;
    if (!ParseCommandOptions("play", args, kOptionStart | kOptionRate, options, error)) {
        return UsageError(error);
    }
    const Clock::time_point opening = Clock::now();
    FilterSession session;
    if (FAILED(session.Open(options.Path, error))) {
        return Failure(error);
    }
    const Clock::time_point starting = Clock::now();
    SinkConfig counting;
    counting.Mode = SinkMode::CountOnly;
    if (FAILED(session.StartRun(options.Run, counting, error))) {
        return Failure(error);
    }
    const bool ended = session.WaitForEnd();
    const Clock::time_point ending = Clock::now();
    // The counts of the run, before stopping adds the teardown's flushes.
    std::vector<SinkCounts> totals;
    for (SinkFilter* sink : session.Sinks()) {
        totals.push_back(sink->Counts());
    }
    session.Stop();
    if (!session.ReadWholly(error)) {
        return Failure(error);
    }
    if (!ended) {
        return Failure(options.Path +
                       ": the run stalled: no call reached a sink for 30 s (E_FAIL)");
    }

    const std::vector<int> pins = session.ConnectedPins();
    for (size_t i = 0; i < pins.size(); ++i) {
        const SinkCounts& counts = totals[i];
        std::printf("pin %d \"%s\": %llu samples, %llu bytes, first start %s, last start %s\n",
                    pins[i], LineSafe(session.DescribePin(pins[i]).Name).c_str(),
                    static_cast<unsigned long long>(counts.Samples),
                    static_cast<unsigned long long>(counts.Bytes),
                    StartText(counts.FirstStart).c_str(), StartText(counts.LastStart).c_str());
    }
    std::printf("wall time: open %.6f s, run %.6f s\n", SecondsBetween(opening, starting),
                SecondsBetween(starting, ending));
    return kExitOk;
}

}  // namespace rmsplit

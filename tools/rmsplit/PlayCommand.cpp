// rmsplit play FILE [--start S] [--rate R] [--realtime | --pause S]: the run of dump into sinks
// that only count. Prints per output pin the samples, bytes and first and last start times, and
// the wall time of opening the file and of the run. This is what the benchmark times.
//
// --realtime and --pause measure what the filter costs while a player plays or sits paused: the
// sinks behave as renderers (SinkConfig::Renderer), the graph is paused until every sink holds its
// first sample, as a graph manager does before it runs, and then either runs on a clock to the
// end or stays paused for the given time and is stopped. Only that last part is measured: the
// process's wakeups and CPU time, and the samples the sinks received meanwhile.
#include "tools/rmsplit/CommandOptions.h"
#include "tools/rmsplit/Commands.h"
#include "tools/rmsplit/FilterSession.h"
#include "tools/rmsplit/ProcessCost.h"
#include "tools/rmsplit/TextFormat.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace rmsplit {

namespace {

using Clock = std::chrono::steady_clock;
using Units = std::chrono::duration<REFERENCE_TIME, std::ratio<1, 10000000>>;

double SecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

std::string StartText(const std::optional<REFERENCE_TIME>& time) {
    return time ? std::to_string(*time) : "none";
}

// The counts of the run, taken before stopping adds the teardown's flushes.
std::vector<SinkCounts> CountsOf(const FilterSession& session) {
    std::vector<SinkCounts> totals;
    for (SinkFilter* sink : session.Sinks()) {
        totals.push_back(sink->Counts());
    }
    return totals;
}

uint64_t SamplesOf(const std::vector<SinkCounts>& totals) {
    uint64_t samples = 0;
    for (const SinkCounts& counts : totals) {
        samples += counts.Samples;
    }
    return samples;
}

void PrintPins(const FilterSession& session, const std::vector<SinkCounts>& totals) {
    const std::vector<int> pins = session.ConnectedPins();
    for (size_t i = 0; i < pins.size(); ++i) {
        const SinkCounts& counts = totals[i];
        std::printf("pin %d \"%s\": %llu samples, %llu bytes, first start %s, last start %s\n",
                    pins[i], LineSafe(session.DescribePin(pins[i]).Name).c_str(),
                    static_cast<unsigned long long>(counts.Samples),
                    static_cast<unsigned long long>(counts.Bytes),
                    StartText(counts.FirstStart).c_str(), StartText(counts.LastStart).c_str());
    }
}

// Stops the graph; kExitOk, or the failure when a read of the file failed or the run stalled.
int StopRun(FilterSession& session, const std::string& path, bool ended) {
    std::string error;
    session.Stop();
    if (!session.ReadWholly(error)) {
        return Failure(error);
    }
    if (!ended) {
        return Failure(path + ": the run stalled: no call reached a sink for 30 s (E_FAIL)");
    }
    return kExitOk;
}

int PlayAtOnce(FilterSession& session, const CommandOptions& options, Clock::time_point opening) {
    std::string error;
    const Clock::time_point starting = Clock::now();
    SinkConfig counting;
    counting.Mode = SinkMode::CountOnly;
    if (FAILED(session.StartRun(options.Run, counting, error))) {
        return Failure(error);
    }
    const bool ended = session.WaitForEnd();
    const Clock::time_point ending = Clock::now();
    const std::vector<SinkCounts> totals = CountsOf(session);
    if (const int status = StopRun(session, options.Path, ended); status != kExitOk) {
        return status;
    }
    PrintPins(session, totals);
    std::printf("wall time: open %.6f s, run %.6f s\n", SecondsBetween(opening, starting),
                SecondsBetween(starting, ending));
    return kExitOk;
}

int PlayMeasured(FilterSession& session, const CommandOptions& options, Clock::time_point opening) {
    std::string error;
    const Clock::time_point opened = Clock::now();
    SinkConfig rendering;
    rendering.Mode = SinkMode::CountOnly;
    rendering.Renderer = true;
    if (FAILED(session.Prepare(options.Run, rendering, error)) ||
        FAILED(session.PauseUntilCued(error))) {
        return Failure(error);
    }
    const uint64_t cued = SamplesOf(CountsOf(session));
    const ProcessCost from = ProcessCost::Now();
    bool ended = true;
    if (options.Pause) {
        std::this_thread::sleep_for(Units(*options.Pause));
    } else if (FAILED(session.Run(true, error))) {
        return Failure(error);
    } else {
        ended = session.WaitForEnd();
    }
    const ProcessCost to = ProcessCost::Now();
    const std::vector<SinkCounts> totals = CountsOf(session);
    if (const int status = StopRun(session, options.Path, ended); status != kExitOk) {
        return status;
    }
    const char* what = options.Pause ? "paused" : "run";
    PrintPins(session, totals);
    std::printf("wall time: open %.6f s, %s %.6f s\n", SecondsBetween(opening, opened), what,
                SecondsBetween(from.At, to.At));
    std::fputs(DescribeCost(what, from, to, SamplesOf(totals) - cued).c_str(), stdout);
    return kExitOk;
}

}  // namespace

int RunPlay(const std::vector<std::string>& args) {
    CommandOptions options;
    std::string error;
    if (!ParseCommandOptions("play", args,
                             kOptionStart | kOptionRate | kOptionRealtime | kOptionPause, options,
                             error)) {
        return UsageError(error);
    }
    if (options.Realtime && options.Pause) {
        return UsageError("play: --realtime and --pause measure one state each; give one");
    }
    const Clock::time_point opening = Clock::now();
    FilterSession session;
    if (FAILED(session.Open(options.Path, error))) {
        return Failure(error);
    }
    if (options.Realtime || options.Pause) {
        return PlayMeasured(session, options, opening);
    }
    return PlayAtOnce(session, options, opening);
}

}  // namespace rmsplit

// rmsplit play FILE [--start S] [--rate R] [--realtime [--for S] | --pause S]: the run of dump
// into sinks that only count. Prints per output pin the samples, bytes and first and last start
// times, the wall time of opening the file and of the run, and what a user waits for: the time
// from opening the file to the first sample a sink received, and the bytes read from the file by
// then. This is what the benchmarks time.
//
// --realtime and --pause measure what the filter costs while a player plays or sits paused: the
// sinks behave as renderers (SinkConfig::Renderer), the graph is paused until every sink holds its
// first sample, as a graph manager does before it runs, and then either runs on a clock to the
// end (or for the time --for gives) or stays paused for the given time and is stopped. Only that
// last part is measured: the process's wakeups and CPU time, and the samples the sinks received
// meanwhile; in real time also how late the samples reached the sinks against their time on the
// clock.
#include "platform/ReferenceTime.h"
#include "tools/rmsplit/CommandOptions.h"
#include "tools/rmsplit/Commands.h"
#include "tools/rmsplit/FilterSession.h"
#include "tools/rmsplit/ProcessCost.h"
#include "tools/rmsplit/TextFormat.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace rmsplit {

namespace {

using Clock = std::chrono::steady_clock;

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

void PrintFirstSample(const FilterSession& session, Clock::time_point opening) {
    const std::optional<FirstSample> first = session.FirstSampleSeen();
    if (!first) {
        std::printf("first sample: none\n");
        return;
    }
    std::printf(
        "first sample: %.6f s after opening, %llu bytes read from the file by then (%llu "
        "by one thread)\n",
        SecondsBetween(opening, first->At), static_cast<unsigned long long>(first->BytesRead),
        static_cast<unsigned long long>(first->MostByOneThread));
}

// Each sink's lateness, and in `totals` its counts of the same moment.
std::vector<SinkLateness> LatenessOf(const FilterSession& session,
                                     std::vector<SinkCounts>& totals) {
    std::vector<SinkLateness> lateness;
    totals.clear();
    for (SinkFilter* sink : session.Sinks()) {
        totals.emplace_back();
        lateness.push_back(sink->Lateness(&totals.back()));
    }
    return lateness;
}

// The sinks' lateness together: the latest sample is the one that arrived last on any pin.
void PrintLateness(const FilterSession& session, const std::vector<SinkLateness>& sinks) {
    const std::vector<int> pins = session.ConnectedPins();
    SinkLateness all;
    int latestPin = -1;
    for (size_t i = 0; i < sinks.size(); ++i) {
        const SinkLateness& lag = sinks[i];
        if (lag.Samples == 0) {
            continue;
        }
        all.Worst = all.Samples == 0 ? lag.Worst : std::max(all.Worst, lag.Worst);
        if (latestPin < 0 || lag.LatestAt > all.LatestAt) {
            all.Latest = lag.Latest;
            all.LatestAt = lag.LatestAt;
            latestPin = pins[i];
        }
        all.Samples += lag.Samples;
        all.Late += lag.Late;
    }
    if (all.Samples == 0) {
        std::printf("lateness: no sample measured\n");
        return;
    }
    std::printf("lateness: latest %.3f ms (pin %d), worst %.3f ms, %llu of %llu samples late\n",
                static_cast<double>(all.Latest) / kReferenceTimePerMs, latestPin,
                static_cast<double>(all.Worst) / kReferenceTimePerMs,
                static_cast<unsigned long long>(all.Late),
                static_cast<unsigned long long>(all.Samples));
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
    PrintFirstSample(session, opening);
    return kExitOk;
}

// To the end of the run, or until --for has passed.
bool WaitForRealtimeEnd(FilterSession& session, const CommandOptions& options,
                        Clock::time_point from) {
    std::optional<Clock::time_point> until;
    if (options.For) {
        until = from + std::chrono::duration_cast<Clock::duration>(ReferenceDuration(*options.For));
    }
    return session.WaitForEnd({}, std::chrono::milliseconds(100), FilterSession::kStallLimit,
                              until);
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
        std::this_thread::sleep_for(ReferenceDuration(*options.Pause));
    } else if (FAILED(session.Run(true, error))) {
        return Failure(error);
    } else {
        ended = WaitForRealtimeEnd(session, options, from.At);
    }
    const ProcessCost to = ProcessCost::Now();
    std::vector<SinkCounts> totals;
    const std::vector<SinkLateness> lateness = LatenessOf(session, totals);
    if (const int status = StopRun(session, options.Path, ended); status != kExitOk) {
        return status;
    }
    const char* what = options.Pause ? "paused" : "run";
    PrintPins(session, totals);
    std::printf("wall time: open %.6f s, %s %.6f s\n", SecondsBetween(opening, opened), what,
                SecondsBetween(from.At, to.At));
    PrintFirstSample(session, opening);
    std::fputs(DescribeCost(what, from, to, SamplesOf(totals) - cued).c_str(), stdout);
    if (options.Realtime) {
        PrintLateness(session, lateness);
    }
    return kExitOk;
}

}  // namespace

int RunPlay(const std::vector<std::string>& args) {
    CommandOptions options;
    std::string error;
    if (!ParseCommandOptions(
            "play", args, kOptionStart | kOptionRate | kOptionRealtime | kOptionPause | kOptionFor,
            options, error)) {
        return UsageError(error);
    }
    if (options.For && !options.Realtime) {
        return UsageError("play: --for limits a --realtime run; give --realtime too");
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

// rmsplit dump FILE [--json] [--start S] [--stop S] [--rate R] [--type PIN=N]... [--data]:
// connects every output pin of the splitter to a recording sink, seeks when asked, runs until
// every pin has had its end of stream and prints every call each sink received, in the order
// that sink received it. Lines of one pin keep their order; pins interleave in batches.
#include "tools/rmsplit/CommandOptions.h"
#include "tools/rmsplit/Commands.h"
#include "tools/rmsplit/DumpEvents.h"
#include "tools/rmsplit/FilterSession.h"

#include <cstdio>

namespace rmsplit {

namespace {

// The --type choices must name pins and types the filter has.
bool CheckTypeChoices(const FilterSession& session, const RunSettings& run, std::string& error) {
    const int pins = session.OutputPinCount();
    for (const auto& [pin, index] : run.TypeIndex) {
        if (pin >= pins) {
            error = "dump: --type " + std::to_string(pin) + "=" + std::to_string(index) +
                    ": the file has " + std::to_string(pins) + " output pins";
            return false;
        }
        const size_t offered = session.DescribePin(pin).Types.size();
        if (index >= offered) {
            error = "dump: --type " + std::to_string(pin) + "=" + std::to_string(index) + ": pin " +
                    std::to_string(pin) + " offers " + std::to_string(offered) + " types";
            return false;
        }
    }
    return true;
}

class EventPrinter {
public:
    EventPrinter(const FilterSession& session, const DumpLineOptions& options)
        : Session(session),
          Pins(session.ConnectedPins()),
          Sinks(session.Sinks()),
          Options(options) {
        for (int pin : Pins) {
            Names.push_back(session.DescribePin(pin).Name);
        }
    }

    // Prints what every sink received since the last call, then what the graph received.
    void PrintNew() {
        for (size_t i = 0; i < Sinks.size(); ++i) {
            for (const SinkEvent& event : Sinks[i]->TakeEvents()) {
                Print(DumpLine(Pins[i], Names[i], event, Options));
            }
        }
        for (const GraphEvent& event : Session.Events().TakeEvents()) {
            REFERENCE_TIME duration = 0;
            Session.Duration(duration);
            Print(GraphEventLine(event, duration, Options));
        }
    }

private:
    static void Print(const std::string& line) { std::fwrite(line.data(), 1, line.size(), stdout); }

    const FilterSession& Session;
    std::vector<int> Pins;
    std::vector<SinkFilter*> Sinks;  // not owned: the session's
    std::vector<std::string> Names;
    DumpLineOptions Options;
};

}  // namespace

int RunDump(const std::vector<std::string>& args) {
    CommandOptions options;
    std::string error;
    const unsigned allowed =
        kOptionJson | kOptionStart | kOptionStop | kOptionRate | kOptionType | kOptionData;
    if (!ParseCommandOptions("dump", args, allowed, options, error)) {
        return UsageError(error);
    }
    FilterSession session;
    if (FAILED(session.Open(options.Path, error))) {
        return Failure(error);
    }
    if (!CheckTypeChoices(session, options.Run, error)) {
        return UsageError(error);
    }
    SinkConfig sink;
    sink.Mode = options.Data ? SinkMode::RecordAll : SinkMode::Digest;
    if (FAILED(session.StartRun(options.Run, sink, error))) {
        return Failure(error);
    }
    EventPrinter printer(session, {options.Json, options.Data});
    const bool ended =
        session.WaitForEnd([&printer] { printer.PrintNew(); }, std::chrono::milliseconds(10));
    // The index scan of a file without an index may still run: its end decides the duration
    // and whether the graph hears of a change.
    const bool scanned = session.WaitForIndexScan();
    // What arrives after the last end of stream is the graph's teardown, not the run.
    printer.PrintNew();
    session.Stop();
    std::fflush(stdout);
    if (!session.ReadWholly(error)) {
        return Failure(error);
    }
    if (!ended) {
        return Failure(options.Path +
                       ": the run stalled: no call reached a sink for 30 s (E_FAIL)");
    }
    if (!scanned) {
        return Failure(options.Path + ": the index scan did not end within 10 minutes (E_FAIL)");
    }
    return kExitOk;
}

}  // namespace rmsplit

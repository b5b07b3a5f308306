// rmsplit extract FILE -o DIR: plays FILE through the splitter and writes each output pin's
// samples to a file in DIR (StreamWriters.h chooses the format), with a progress bar on stderr
// when it is a terminal. Prints one line per file written.
#include "tools/rmsplit/CommandOptions.h"
#include "tools/rmsplit/Commands.h"
#include "tools/rmsplit/FilterSession.h"
#include "tools/rmsplit/ProgressBar.h"
#include "tools/rmsplit/StreamWriters.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

namespace rmsplit {

namespace {

// How far the run has come: the latest sample start any pin received, against the duration.
double RunFraction(const FilterSession& session, REFERENCE_TIME duration) {
    if (duration <= 0) {
        return 0;
    }
    REFERENCE_TIME latest = 0;
    for (SinkFilter* sink : session.Sinks()) {
        const SinkCounts counts = sink->Counts();
        if (counts.LastStart && *counts.LastStart > latest) {
            latest = *counts.LastStart;
        }
    }
    return static_cast<double>(latest) / static_cast<double>(duration);
}

bool MakeFolder(const std::string& dir, std::string& error) {
    std::error_code code;
    std::filesystem::create_directories(dir, code);
    if (code || !std::filesystem::is_directory(dir, code)) {
        error = dir + ": cannot create the folder (" +
                (code ? code.message() : std::string("not a folder")) + ")";
        return false;
    }
    return true;
}

}  // namespace

int RunExtract(const std::vector<std::string>& args) {
    CommandOptions options;
    std::string error;
    if (!ParseCommandOptions("extract", args, kOptionOut, options, error)) {
        return UsageError(error);
    }
    FilterSession session;
    if (FAILED(session.Open(options.Path, error))) {
        return Failure(error);
    }
    if (!MakeFolder(options.Out, error)) {
        return Failure(error);
    }

    // Every pin connects with its first offered type, so its writer is known before the run.
    std::map<int, std::unique_ptr<StreamWriter>> writers;
    std::map<int, SinkConfig> sinks;
    for (int pin = 0; pin < session.OutputPinCount(); ++pin) {
        const PinDescription description = session.DescribePin(pin);
        if (description.Types.empty()) {
            continue;
        }
        std::unique_ptr<StreamWriter> writer =
            MakeStreamWriter(description.Types.front(), options.Out, pin, error);
        if (!writer) {
            return Failure(error);
        }
        SinkConfig config;
        config.Mode = SinkMode::CountOnly;
        StreamWriter* target = writer.get();
        // Runs on the pin's delivery thread, the only one that touches this writer until Stop.
        config.OnSample = [target](const SinkEvent& sample, const BYTE* data, LONG length) {
            target->Write(sample, data, length);
        };
        sinks[pin] = std::move(config);
        writers[pin] = std::move(writer);
    }

    SinkConfig unused;
    unused.Mode = SinkMode::CountOnly;
    if (FAILED(session.StartRun(options.Run, unused, error, sinks))) {
        return Failure(error);
    }
    REFERENCE_TIME duration = 0;
    session.Duration(duration);
    bool ended = false;
    {
        ProgressBar bar;
        ended = session.WaitForEnd(
            [&] { bar.Show(RunFraction(session, duration), "extracting " + options.Path); });
        if (ended) {
            bar.Done("extracted " + options.Path);
        }
    }
    session.Stop();  // the delivery threads end: the writers are the main thread's again

    bool written = true;
    for (auto& [pin, writer] : writers) {
        if (!writer->Finish()) {
            std::fprintf(stderr, "rmsplit: %s\n", writer->Error().c_str());
            written = false;
            continue;
        }
        std::printf("pin %d: %s, %llu samples, %s\n", pin, writer->Path().c_str(),
                    static_cast<unsigned long long>(writer->Samples()), writer->Kind().c_str());
    }
    if (!session.ReadWholly(error)) {
        return Failure(error);
    }
    if (!ended) {
        return Failure(options.Path +
                       ": the run stalled: no call reached a sink for 30 s (E_FAIL)");
    }
    return written ? kExitOk : kExitFailure;
}

}  // namespace rmsplit

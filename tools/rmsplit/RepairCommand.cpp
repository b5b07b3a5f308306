// rmsplit repair IN -o OUT [--force]: writes a copy of IN that a strict reader plays whole and
// seeks in (repair/RepairCopy.h says what it holds). Never writes over IN; refuses an existing
// OUT unless --force; leaves a healthy IN that has an index alone unless --force. Prints what
// the copy holds and what it leaves out; on failure one line on stderr, and neither OUT nor a
// temporary file is left. A progress bar on stderr when it is a terminal.
#include "realmedia/container/RealFileSignature.h"
#include "host/FileAsyncReader.h"
#include "tools/rmsplit/CommandOptions.h"
#include "tools/rmsplit/Commands.h"
#include "tools/rmsplit/HResultNames.h"
#include "tools/rmsplit/ProgressBar.h"
#include "tools/rmsplit/repair/RepairCopy.h"

#include <cstdio>
#include <sys/stat.h>

namespace rmsplit {

namespace {

// Refuses an OUT that is IN (by any name) always, and an existing one without --force.
bool MayWrite(const std::string& in, const std::string& out, bool force, std::string& error) {
    struct stat input {};
    struct stat output {};
    if (::stat(out.c_str(), &output) != 0) {
        return true;
    }
    if (::stat(in.c_str(), &input) == 0 && input.st_dev == output.st_dev &&
        input.st_ino == output.st_ino) {
        error = out + ": that is the input itself; repair never writes over its input";
        return false;
    }
    if (!force) {
        error = out + ": already exists (give --force to write over it)";
        return false;
    }
    return true;
}

void PrintSummary(const std::string& in, const std::string& out, const RepairSummary& summary) {
    std::printf("%s -> %s: %llu packets, %lld bytes\n", in.c_str(), out.c_str(),
                static_cast<unsigned long long>(summary.Packets),
                static_cast<long long>(summary.Size));
    std::printf("  damaged ranges left out: %llu (%llu bytes)\n",
                static_cast<unsigned long long>(summary.DamagedRanges),
                static_cast<unsigned long long>(summary.DamagedBytes));
    if (summary.UndeclaredPackets) {
        std::printf("  packets of undeclared streams left out: %llu\n",
                    static_cast<unsigned long long>(summary.UndeclaredPackets));
    }
    for (const std::string& what : summary.LeftOut) {
        std::printf("  left out: %s\n", what.c_str());
    }
    std::string index;
    for (const auto& [stream, entries] : summary.IndexEntries) {
        index += (index.empty() ? "" : ", ") + std::string("stream ") + std::to_string(stream) +
                 " " + std::to_string(entries) + " entries";
    }
    std::printf("  index: %s\n", index.empty() ? "none (no key packets)" : index.c_str());
}

}  // namespace

int RunRepair(const std::vector<std::string>& args) {
    CommandOptions options;
    std::string error;
    if (!ParseCommandOptions("repair", args, kOptionOut | kOptionForce, options, error)) {
        return UsageError(error);
    }
    const std::string& in = options.Path;
    ComRef<FileAsyncReader> reader;
    const HRESULT hr = FileAsyncReader::Open(in, reader);
    if (FAILED(hr)) {
        return Failure(OpenFailureMessage(in, hr));
    }
    if (!MayWrite(in, options.Out, options.Force, error)) {
        return Failure(error);
    }
    if (SniffRealFile(reader.Get()) == RealFileKind::RealAudio) {
        return Failure(in + ": a RealAudio file: repair writes RealMedia files");
    }
    FileInput input;
    if (!input.Open(in, error)) {
        return Failure(error);
    }
    RepairSummary summary;
    RepairResult result = RepairResult::Failed;
    {
        ProgressBar bar;
        LONGLONG total = 0;
        LONGLONG available = 0;
        reader->Length(&total, &available);
        const RepairSettings settings{
            in, options.Force, [&](LONGLONG position) {
                bar.Show(static_cast<double>(position) / static_cast<double>(total),
                         "repairing " + in);
            }};
        result = RepairFile(reader.Get(), input, options.Out, settings, summary, error);
    }
    if (result == RepairResult::Failed) {
        return Failure(error);
    }
    if (result == RepairResult::Healthy) {
        std::printf(
            "%s: %s, with an index: nothing to repair, nothing written (--force writes "
            "a copy all the same)\n",
            in.c_str(), summary.Verdict.c_str());
        return kExitOk;
    }
    PrintSummary(in, options.Out, summary);
    return kExitOk;
}

}  // namespace rmsplit

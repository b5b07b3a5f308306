// rmsplit info FILE [--json]: opens FILE through CRMFile (or CRAFile for a RealAudio file) over a
// file reader and prints the container model, then connects it to the splitter in the in-process
// graph and prints the filter's view: its duration, what it answers through IAMMediaContent and the
// types each output pin offers.
#include "realmedia/container/RMFile.h"
#include "realmedia/container/RealFileSignature.h"
#include "host/FileAsyncReader.h"
#include "tools/rmsplit/CommandOptions.h"
#include "tools/rmsplit/Commands.h"
#include "tools/rmsplit/HResultNames.h"
#include "tools/rmsplit/InfoReport.h"

#include <cstdio>
#include <memory>

namespace rmsplit {

namespace {

std::string ParseFailure(const std::string& path, HRESULT hr, LONGLONG size, bool realAudio) {
    if (hr == E_FAIL) {
        const char* what = size == 0   ? ": empty file ("
                           : realAudio ? ": a RealAudio file the filter cannot play ("
                                       : ": not a RealMedia file (";
        return path + what + HResultName(hr) + ")";
    }
    return path + ": cannot read (" + HResultName(hr) + ")";
}

FilterView ViewThroughFilter(const std::string& path) {
    FilterView view;
    FilterSession session;
    view.Result = session.Open(path, view.Message);
    if (FAILED(view.Result)) {
        return view;
    }
    view.DurationResult = session.Duration(view.Duration);
    view.Content = session.Content();
    for (int pin = 0; pin < session.OutputPinCount(); ++pin) {
        view.Pins.push_back(session.DescribePin(pin));
    }
    return view;
}

}  // namespace

int RunInfo(const std::vector<std::string>& args) {
    CommandOptions options;
    std::string error;
    if (!ParseCommandOptions("info", args, kOptionJson, options, error)) {
        return UsageError(error);
    }
    const std::string& path = options.Path;

    ComRef<FileAsyncReader> reader;
    HRESULT hr = FileAsyncReader::Open(path, reader);
    if (FAILED(hr)) {
        return Failure(OpenFailureMessage(path, hr));
    }
    LONGLONG total = 0;
    LONGLONG available = 0;
    reader->Length(&total, &available);

    HRESULT outcome = E_FAIL;
    std::unique_ptr<CRMFile> file;
    std::unique_ptr<CRAFile> audioFile;
    const bool realAudio = SniffRealFile(reader.Get()) == RealFileKind::RealAudio;
    if (realAudio) {
        audioFile = std::make_unique<CRAFile>(reader.Get(), outcome);
    } else {
        file = std::make_unique<CRMFile>(reader.Get(), outcome);
    }
    if (FAILED(outcome)) {
        return Failure(ParseFailure(path, outcome, total, realAudio));
    }
    const FilterView view = ViewThroughFilter(path);
    const InfoInput input{path, file.get(), audioFile.get(), outcome, &view};
    const std::string text = options.Json ? InfoJson(input) : InfoText(input);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return kExitOk;
}

}  // namespace rmsplit

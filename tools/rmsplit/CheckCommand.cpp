// rmsplit check FILE [--json]: walks the whole RealMedia file with the container's packet cursor
// and says what it finds (CheckReport.h): each data chunk's packets against its count and size
// fields, each damaged range and the streams that lost packets there, the index against the
// packets, the properties and stream headers against the data, and a verdict. Exit status 0
// for a healthy file, 3 for one that plays but has something wrong, 1 for one that cannot be
// opened or read. A progress bar on stderr when it is a terminal.
#include "realmedia/container/RMFile.h"
#include "realmedia/container/RealFileSignature.h"
#include "host/FileAsyncReader.h"
#include "tools/rmsplit/CheckReport.h"
#include "tools/rmsplit/CommandOptions.h"
#include "tools/rmsplit/Commands.h"
#include "tools/rmsplit/HResultNames.h"
#include "tools/rmsplit/ProgressBar.h"

#include <cstdio>

namespace rmsplit {

namespace {

std::string OpenFailure(const std::string& path, HRESULT hr, bool realAudio) {
    if (realAudio) {
        return path + ": a RealAudio file: check reads RealMedia files";
    }
    if (hr == E_FAIL) {
        return path + ": not a RealMedia file (" + HResultName(hr) + ")";
    }
    return path + ": cannot read (" + HResultName(hr) + ")";
}

}  // namespace

int RunCheck(const std::vector<std::string>& args) {
    CommandOptions options;
    std::string error;
    if (!ParseCommandOptions("check", args, kOptionJson, options, error)) {
        return UsageError(error);
    }
    const std::string& path = options.Path;
    ComRef<FileAsyncReader> reader;
    HRESULT hr = FileAsyncReader::Open(path, reader);
    if (FAILED(hr)) {
        return Failure(OpenFailureMessage(path, hr));
    }
    const bool realAudio = SniffRealFile(reader.Get()) == RealFileKind::RealAudio;
    HRESULT outcome = E_FAIL;
    CRMFile file(reader.Get(), outcome);
    if (realAudio || FAILED(outcome)) {
        return Failure(OpenFailure(path, outcome, realAudio));
    }
    FileSurvey survey;
    bool read = false;
    {
        ProgressBar bar;
        const double size = static_cast<double>(file.TotalLength());
        read = SurveyWholeFile(file, survey, [&](int walk, LONGLONG position) {
            bar.Show(static_cast<double>(position) / size,
                     walk == 1 ? "checking " + path : "checking the index of " + path);
        });
    }
    if (!read) {
        return Failure(path + ": cannot read (" + HResultName(survey.ReadResult) + ")");
    }
    const FileJudgement judgement = JudgeFile(file, survey);
    const CheckInput input{path, &survey, &judgement};
    const std::string text = options.Json ? CheckJson(input) : CheckText(input);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return judgement.Healthy ? kExitOk : kExitDamaged;
}

}  // namespace rmsplit

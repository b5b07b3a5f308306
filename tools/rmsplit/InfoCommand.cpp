// rmsplit info FILE [--json]: opens FILE through CRMFile over a file reader and prints the
// container model.
#include "realmedia/container/RMFile.h"
#include "tests/support/FileAsyncReader.h"
#include "tools/rmsplit/Commands.h"
#include "tools/rmsplit/HResultNames.h"
#include "tools/rmsplit/InfoReport.h"

#include <cstdio>
#include <memory>

namespace rmsplit {

namespace {

std::string OpenFailure(const std::string& path, HRESULT hr) {
    const char* what = hr == kFileNotFound       ? "file not found"
                       : hr == kFileAccessDenied ? "access denied"
                       : hr == E_INVALIDARG      ? "not a regular file"
                                                 : "cannot open";
    return path + ": " + what + " (" + HResultName(hr) + ")";
}

std::string ParseFailure(const std::string& path, HRESULT hr, LONGLONG size) {
    if (hr == E_FAIL) {
        return path + (size == 0 ? ": empty file (" : ": not a RealMedia file (") +
               HResultName(hr) + ")";
    }
    return path + ": cannot read (" + HResultName(hr) + ")";
}

}  // namespace

int RunInfo(const std::vector<std::string>& args) {
    std::string path;
    bool json = false;
    for (const std::string& arg : args) {
        if (arg == "--json") {
            json = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return UsageError("info: unknown option '" + arg + "'");
        } else if (path.empty()) {
            path = arg;
        } else {
            return UsageError("info: more than one FILE");
        }
    }
    if (path.empty()) {
        return UsageError("info: FILE missing");
    }

    ComRef<FileAsyncReader> reader;
    HRESULT hr = FileAsyncReader::Open(path, reader);
    if (FAILED(hr)) {
        return Failure(OpenFailure(path, hr));
    }
    LONGLONG total = 0;
    LONGLONG available = 0;
    reader->Length(&total, &available);

    HRESULT outcome = E_FAIL;
    auto file = std::make_unique<CRMFile>(reader.Get(), outcome);
    if (FAILED(outcome)) {
        return Failure(ParseFailure(path, outcome, total));
    }
    const InfoInput input{path, file.get(), outcome};
    const std::string text = json ? InfoJson(input) : InfoText(input);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return kExitOk;
}

}  // namespace rmsplit

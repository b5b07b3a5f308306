// rmsplit sample OUT.rm: writes the sample file of the test writer (RV40, COOK, AAC, subtitles,
// index) for demos and manual checks.
#include "tests/support/SampleFile.h"
#include "tools/rmsplit/Commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace rmsplit {

int RunSample(const std::vector<std::string>& args) {
    if (args.size() != 1 || (!args[0].empty() && args[0][0] == '-')) {
        return UsageError("sample: expected exactly one OUT.rm");
    }
    const std::string& path = args[0];
    const rmtest::SampleFile sample = rmtest::BuildSampleFile();

    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        return Failure(path + ": cannot write (" + std::strerror(errno) + ")");
    }
    const size_t written = std::fwrite(sample.File.data(), 1, sample.File.size(), out);
    const bool closed = std::fclose(out) == 0;
    if (written != sample.File.size() || !closed) {
        return Failure(path + ": cannot write (" + std::strerror(errno) + ")");
    }
    std::printf("wrote %s: %zu bytes, %zu data packets\n", path.c_str(), sample.File.size(),
                sample.Packets.size());
    return kExitOk;
}

}  // namespace rmsplit

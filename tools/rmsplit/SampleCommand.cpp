// rmsplit sample OUT.rm | OUT.ra: writes the sample file of the writers (RV40, COOK, AAC,
// subtitles, index; or, for a name ending in .ra, a RealAudio file) for demos and manual checks.
#include "realmedia/writer/SampleFile.h"
#include "tools/rmsplit/Commands.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace rmsplit {

namespace {

// Looks at the last three characters, ignoring case, so "demo.RA" matches too. The casts matter
// because `tolower` is undefined for negative `char` values.
bool EndsInRa(const std::string& path) {
    return path.size() >= 3 && path[path.size() - 3] == '.' &&
           std::tolower(static_cast<unsigned char>(path[path.size() - 2])) == 'r' &&
           std::tolower(static_cast<unsigned char>(path[path.size() - 1])) == 'a';
}

// Truncates a file that is already there. The close counts towards success because buffered bytes
// may reach the disk only then, and it happens even after a short write so the handle is not
// leaked.
bool WriteFile(const std::string& path, const rmtest::Bytes& bytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        return false;
    }
    const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), out);
    const bool closed = std::fclose(out) == 0;
    return written == bytes.size() && closed;
}

}  // namespace

int RunSample(const std::vector<std::string>& args) {
    // A leading '-' is refused so that a mistyped option does not become a file name.
    if (args.size() != 1 || (!args[0].empty() && args[0][0] == '-')) {
        return UsageError("sample: expected exactly one OUT.rm or OUT.ra");
    }
    const std::string& path = args[0];
    // The name alone picks the format; any other ending gets the RealMedia sample.
    if (EndsInRa(path)) {
        const rmtest::RealAudioFile sample = rmtest::BuildSampleRealAudioFile();
        if (!WriteFile(path, sample.File)) {
            return Failure(path + ": cannot write (" + std::strerror(errno) + ")");
        }
        // The audio size is what follows `DataOffset`: a 1000-byte file with its data at 100
        // reports 900.
        std::printf("wrote %s: %zu bytes, RealAudio version 4 (cook), %zu bytes of audio\n",
                    path.c_str(), sample.File.size(), sample.File.size() - sample.DataOffset);
        return kExitOk;
    }
    const rmtest::SampleFile sample = rmtest::BuildSampleFile();
    if (!WriteFile(path, sample.File)) {
        return Failure(path + ": cannot write (" + std::strerror(errno) + ")");
    }
    std::printf("wrote %s: %zu bytes, %zu data packets\n", path.c_str(), sample.File.size(),
                sample.Packets.size());
    return kExitOk;
}

}  // namespace rmsplit

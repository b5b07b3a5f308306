// rms_realaudio_files DIR: writes one small RealAudio file of each header version into DIR, made
// with the test writer, for the Wine graph tests: realaudio3.ra (14.4), realaudio4.ra (dnet) and
// realaudio5.ra (sipr, with its interleaver). Exit status 0 when all were written, 1 otherwise.
#include "realmedia/writer/RAWriter.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

struct FileCase {
    const char* Name;
    rmtest::RealAudioCodec Codec;
    WORD Version;
    size_t Units;  // frames, or interleaving blocks: a few seconds each
};

bool Write(const std::string& path, const rmtest::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: rms_realaudio_files DIR\n");
        return 2;
    }
    const FileCase cases[] = {
        {"realaudio3.ra", rmtest::RealAudioCodec::Lpcj, 3, 250},
        {"realaudio4.ra", rmtest::RealAudioCodec::Dnet, 4, 150},
        {"realaudio5.ra", rmtest::RealAudioCodec::Sipr, 5, 4},
    };
    for (const FileCase& c : cases) {
        const std::string path = std::string(argv[1]) + "/" + c.Name;
        if (!Write(path,
                   rmtest::BuildRealAudioFile(rmtest::RealAudioPreset(c.Codec, c.Version, c.Units))
                       .File)) {
            std::fprintf(stderr, "%s: cannot write\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

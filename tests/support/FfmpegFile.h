// RealMedia files written by ffmpeg at test time, as a black box: the bytes of the file it makes
// from lavfi sources, or none when ffmpeg is not there or fails.
#pragma once

#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace rmrobust {

// `inputs`: ffmpeg's input and codec options, e.g. "-f lavfi -i testsrc -t 2 -c:v rv20".
inline std::optional<std::vector<BYTE>> MakeFfmpegFile(const std::string& inputs) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "rmfaultXXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        return std::nullopt;
    }
    const fs::path dir = pattern;
    const fs::path file = dir / "made.rm";
    const std::string command = "ffmpeg -nostdin -y -hide_banner -loglevel error " + inputs +
                                " -fflags +bitexact '" + file.string() + "' >/dev/null 2>&1";
    std::optional<std::vector<BYTE>> bytes;
    if (std::system(command.c_str()) == 0) {
        std::ifstream in(file, std::ios::binary);
        bytes.emplace(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return bytes;
}

// 10 s of RV20 and AC-3 as ffmpeg writes them: no index; its data chunk's size field counts 18
// bytes more than the chunk and 8 zero bytes follow the data. Empty without ffmpeg.
inline const std::vector<BYTE>& FfmpegRv20Ac3File() {
    static const std::optional<std::vector<BYTE>> file = MakeFfmpegFile(
        "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine -t 10 -c:v rv20 -q:v 3 -g 25 "
        "-c:a ac3");
    static const std::vector<BYTE> none;
    return file ? *file : none;
}

}  // namespace rmrobust

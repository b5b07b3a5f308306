/*
 * Runs ffmpeg through the shell and turns what it writes into packets or plain bytes.
 * FfmpegReadStream has one run write a packet list and the packets' bytes to two files;
 * ReadPackets then walks the list and cuts the bytes up by the listed sizes. Times are converted
 * with the time base from the list's header, so that line must come before the packets.
 */
#include "tests/support/FfmpegReader.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace rmtest {

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Quote(const std::string& path) {
    return "'" + path + "'";
}

// A time in units of num/den seconds, in 100-ns units rounded to the nearest.
int64_t ToReferenceTime(long long ticks, long long num, long long den) {
    // Integer division truncates toward zero, so half of den is added with the value's sign. For
    // 1024 ticks of 1/44100 s, (10240000000 + 22050) / 44100 gives 232200, where plain division
    // would give 232199.
    const long long scaled = ticks * num * 10000000;
    return (scaled + (scaled >= 0 ? den / 2 : -den / 2)) / den;
}

struct TimeBase {
    long long Num = 1;
    long long Den = 1000;
};

// One "#key N: value" line of the framemd5 header.
void ReadHeaderLine(const std::string& line, FfmpegStream& stream, TimeBase& base) {
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) {
        return;
    }
    // In "#tb 0: 1/1000" the first space is at index 3, so two characters from index 1 give "tb".
    const std::string key = line.substr(1, line.find(' ') - 1);
    const std::string value = line.substr(colon + 2);
    if (key == "tb") {
        std::sscanf(value.c_str(), "%lld/%lld", &base.Num, &base.Den);
    } else if (key == "codec_id") {
        stream.CodecId = value;
    } else if (key == "sample_rate") {
        stream.SampleRate = static_cast<unsigned>(std::stoul(value));
    } else if (key == "channel_layout_name") {
        stream.Channels = value == "mono" ? 1 : value == "stereo" ? 2 : 0;
    }
}

// The framemd5 list, each packet's bytes taken in order from the data muxer's output.
bool ReadPackets(const std::string& list, const std::string& data, FfmpegStream& stream) {
    std::istringstream in(list);
    std::string line;
    TimeBase base;
    size_t at = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '#') {
            ReadHeaderLine(line, stream, base);
            continue;
        }
        int index = 0;
        long long dts = 0, pts = 0, duration = 0, size = 0;
        // The fields are stream index, dts, pts, duration and size; the hash after them is not
        // read. The subtraction cannot wrap, because this check keeps the offset within the data.
        if (std::sscanf(line.c_str(), "%d, %lld, %lld, %lld, %lld", &index, &dts, &pts, &duration,
                        &size) != 5 ||
            size < 0 || static_cast<size_t>(size) > data.size() - at) {
            return false;
        }
        const auto first = data.begin() + static_cast<std::ptrdiff_t>(at);
        stream.Packets.push_back({ToReferenceTime(pts, base.Num, base.Den),
                                  ToReferenceTime(duration, base.Num, base.Den),
                                  Bytes(first, first + static_cast<std::ptrdiff_t>(size))});
        at += static_cast<size_t>(size);
    }
    // Bytes left over mean that the list and the data do not describe the same packets.
    return at == data.size();
}

}  // namespace

bool RunQuiet(const std::string& command) {
    // A shell that cannot find the program exits with 127, so a missing ffmpeg also gives false.
    const int raw = std::system((command + " </dev/null >/dev/null 2>&1").c_str());
    return raw != -1 && WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
}

bool FfmpegAvailable() {
    return RunQuiet("ffmpeg -version");
}

Bytes FfmpegAc3(const std::string& path) {
    if (!RunQuiet("ffmpeg -nostdin -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 "
                  "-ac 2 -c:a ac3 -b:a 96k -f ac3 " +
                  Quote(path))) {
        return {};
    }
    const std::string bytes = ReadText(path);
    return Bytes(bytes.begin(), bytes.end());
}

FfmpegStream FfmpegReadStream(const std::string& path, int stream) {
    const std::string list = path + ".framemd5";
    const std::string data = path + ".data";
    const std::string errors = path + ".stderr";
    const std::string map = " -map 0:" + std::to_string(stream) + " -c copy ";
    // ffmpeg applies output options to the next output only, so the map and the copy are repeated
    // for each muxer.
    const std::string command = "ffmpeg -nostdin -v error -y -i " + Quote(path) + map +
                                "-f framemd5 " + Quote(list) + map + "-f data " + Quote(data) +
                                " </dev/null >/dev/null 2>" + Quote(errors);
    FfmpegStream result;
    const int raw = std::system(command.c_str());
    // Taken whatever the exit status, so that a failed run still explains itself, and before the
    // file is removed below.
    result.Errors = ReadText(errors);
    if (raw != -1 && WIFEXITED(raw) && WEXITSTATUS(raw) == 0) {
        result.Read = ReadPackets(ReadText(list), ReadText(data), result);
    }
    std::error_code ignored;
    for (const std::string& made : {list, data, errors}) {
        std::filesystem::remove(made, ignored);
    }
    return result;
}

}  // namespace rmtest

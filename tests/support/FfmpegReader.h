// ffmpeg as a black box that reads a file: what its demuxer hands out for one stream (codec,
// sample rate, channels, and every packet with its bytes and time), as `ffmpeg -c copy` passes it
// to the framemd5 and data muxers.
#pragma once

#include "realmedia/writer/RMWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rmtest {

struct FfmpegPacket {
    int64_t Pts = 0;       // 100-ns units, rounded to the nearest from ffmpeg's time base
    int64_t Duration = 0;  // 100-ns units; 0 when ffmpeg knows none
    Bytes Data;
};

struct FfmpegStream {
    bool Read = false;    // ffmpeg ran and gave a packet list
    std::string Errors;   // what it said on stderr
    std::string CodecId;  // ffmpeg's codec name, e.g. "cook", "ac3", "ra_144"
    unsigned SampleRate = 0;
    unsigned Channels = 0;  // from the channel layout: 1 for mono, 2 for stereo
    std::vector<FfmpegPacket> Packets;
};

// Whether an ffmpeg program can be run.
bool FfmpegAvailable();

// ffmpeg's reading of stream `stream` of the file at `path`; it writes `path`.framemd5 and
// `path`.data beside the file and removes them again.
FfmpegStream FfmpegReadStream(const std::string& path, int stream = 0);

// One second of a 440 Hz tone as AC-3 from ffmpeg's encoder (48 kHz stereo, 96 kbit/s: 32
// frames of 384 bytes, 32 ms each), written to `path`; empty when ffmpeg fails.
Bytes FfmpegAc3(const std::string& path);

// Runs a shell command line; true when it exited with status 0.
bool RunQuiet(const std::string& command);

}  // namespace rmtest

// The files of the tests of rmsplit check and repair: healthy files made by the test writer (with
// every header field right, so that a check calls them healthy) and by ffmpeg, and the table of
// damage kinds (tests/support/Damage.h) done to them.
#pragma once

#include "tests/support/Damage.h"
#include "tests/support/FfmpegFile.h"
#include "tests/support/TestStreams.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace rmsplit_test {

using rmtest::DamageKind;

inline constexpr DWORD kWriterFrameMs = 40;
inline constexpr DWORD kWriterFrames = 500;
inline constexpr WORD kWriterVideo = 0;
inline constexpr WORD kWriterAudio = 1;
inline constexpr WORD kWriterAudioFrame = 300;

// Frame i of the video: 200 to 900 bytes; every 25th a key frame. Frames travel whole, in two
// parts and two to a packet in turn.
inline void AddWriterFrame(std::vector<rmtest::PacketParams>& packets, DWORD i) {
    rmsplittest::AddVideoFrame(packets, kWriterVideo, i * kWriterFrameMs,
                               rmtest::Filler(200 + (i * 7919) % 700, i + 1), i % 25 == 0,
                               rmsplittest::PackingInTurn(i % 3));
}

// RV20 video and cook audio interleaved, 20 s, in `chunks` data chunks, with an index chunk of
// the video's key frames when `indexed` (`editIndex` may change its entries); the properties and
// stream headers say what the packets hold.
inline rmtest::Bytes HealthyWriterFile(
    size_t chunks, bool indexed,
    const std::function<void(std::vector<rmtest::IndexEntryParams>&)>& editIndex = {}) {
    std::vector<rmtest::PacketParams> packets;
    for (DWORD i = 0; i < kWriterFrames; ++i) {
        AddWriterFrame(packets, i);
        packets.push_back(rmsplittest::AudioPacket(kWriterAudio, i * kWriterFrameMs + 20,
                                                   rmtest::Filler(kWriterAudioFrame, i + 100000)));
    }
    std::map<WORD, DWORD> largest;
    size_t payload = 0;
    for (const rmtest::PacketParams& p : packets) {
        largest[p.StreamNumber] =
            std::max(largest[p.StreamNumber], static_cast<DWORD>(p.Payload.size()));
        payload += p.Payload.size();
    }
    constexpr DWORD kDurationMs = kWriterFrames * kWriterFrameMs;
    const DWORD bitRate = static_cast<DWORD>(payload * 8000 / kDurationMs);
    rmtest::RMWriter w;
    w.FileHeader({.HeaderCount = 5});
    w.Properties({.MaxBitRate = bitRate,
                  .AvgBitRate = bitRate,
                  .MaxPacketSize = std::max(largest[kWriterVideo], largest[kWriterAudio]),
                  .AvgPacketSize = static_cast<DWORD>(payload / packets.size()),
                  .PacketCount = static_cast<DWORD>(packets.size()),
                  .DurationMs = kDurationMs,
                  .StreamCount = 2,
                  .Flags = 3});
    w.Content({.Title = "Healthy", .Author = "rmsplit tests"});
    rmtest::MediaPropertiesParams video =
        rmsplittest::VideoStream(kWriterVideo, {.FourCC = "RV20"}, kDurationMs, "Video");
    video.MaxPacketSize = largest[kWriterVideo];
    // Cook as ffmpeg reads it too: one frame per packet, not interleaved.
    rmtest::MediaPropertiesParams audio =
        rmsplittest::AudioStream(kWriterAudio,
                                 {.CodecId = "cook",
                                  .Flavor = 7,
                                  .SubPacketH = 1,
                                  .FrameSize = kWriterAudioFrame,
                                  .SubPacketSize = kWriterAudioFrame,
                                  .CodecData = {0, 0, 0, 8, 1, 0, 0, 3, 4, 0, 0, 0}},
                                 kDurationMs, "Audio");
    audio.MaxPacketSize = largest[kWriterAudio];
    w.MediaProperties(video).MediaProperties(audio);
    rmsplittest::AddDataChunks(w, packets, chunks);
    if (indexed) {
        std::vector<rmtest::IndexEntryParams> entries = w.KeyFrameIndex(kWriterVideo);
        if (editIndex) {
            editIndex(entries);
        }
        w.Index({.StreamNumber = kWriterVideo, .Entries = entries});
    }
    w.FillPropertiesOffsets();
    return w.Build();
}

// Audio alone, as ffmpeg writes it: the index stream is an audio stream.
inline const rmtest::Bytes& FfmpegAudioFile() {
    static const std::optional<rmtest::Bytes> file =
        rmrobust::MakeFfmpegFile("-f lavfi -i sine -t 20 -c:a ac3");
    static const rmtest::Bytes none;
    return file ? *file : none;
}

struct DamageCase {
    std::string Name;
    std::function<const rmtest::Bytes&()> Healthy;
    DamageKind Kind;
    double At = 0.4;
};

// Every damage kind on the files it applies to: the single-chunk writer file with an index, the
// three-chunk one without (for the damage between chunks), and the ffmpeg file.
inline std::vector<DamageCase> DamageCases() {
    static const rmtest::Bytes writer = HealthyWriterFile(1, true);
    static const rmtest::Bytes threeChunks = HealthyWriterFile(3, false);
    const std::map<std::string, std::function<const rmtest::Bytes&()>> files{
        {"Writer", []() -> const rmtest::Bytes& { return writer; }},
        {"WriterThreeChunks", []() -> const rmtest::Bytes& { return threeChunks; }},
        {"Ffmpeg", []() -> const rmtest::Bytes& { return rmrobust::FfmpegRv20Ac3File(); }},
    };
    std::vector<DamageCase> cases;
    for (const rmtest::DamageOfFile& damage : rmtest::DamageTable()) {
        cases.push_back({damage.Name(), files.at(damage.File), damage.Kind, damage.At});
    }
    return cases;
}

// Where the damage lies in the damaged file: the bytes overwritten, or for a cut the place
// where the bytes on either side of it now meet. None when only fields changed.
inline std::optional<std::pair<size_t, size_t>> DamagedBytes(DamageKind kind,
                                                             const rmtest::DamagedFile& damaged) {
    if (!damaged.TouchesPackets()) {
        return std::nullopt;
    }
    if (kind == DamageKind::CutOut) {
        return std::make_pair(damaged.From, damaged.From + 1);
    }
    return std::make_pair(damaged.From, damaged.To);
}

}  // namespace rmsplit_test

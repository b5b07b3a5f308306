// Files without an index chunk on which a seek on a just-opened file must land where the whole
// index puts it: the test writer's layouts (several data chunks, audio only, frames in two
// packets, a subtitle chunk after the data), ffmpeg's files, cut files, times that start again,
// damaged packets; each with what the search of the data is to do there (find the place itself,
// or leave it to the scan) and the targets to try.
#pragma once

#include "tests/support/TestStreams.h"
#include "tests/support/WholeIndex.h"
#include "tests/support/Damage.h"
#include "tests/support/FfmpegFile.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rmsplittest {

enum class SearchExpect {
    Finds,      // the search decides every target
    MayFind,    // it decides a target or leaves it to the scan (damage it may or may not read)
    FallsBack,  // it decides none of the targets: each waits for the scan
};

struct SeekFile {
    std::string Name;
    std::function<std::optional<Bytes>()> Make;
    SearchExpect Expect = SearchExpect::Finds;
    std::vector<DWORD> TargetsMs;  // empty: spread over the file (SpreadTargets)
};

// Video stream 0 (RV20) and audio stream 1 (cook), interleaved: a video frame every FrameMs of
// 2000 to 9000 bytes, a key frame every KeyEvery frames, an audio packet of 600 bytes half a
// frame later.
struct WriterLayout {
    DWORD Rounds = 400;
    DWORD FrameMs = 40;
    DWORD KeyEvery = 25;
    bool Video = true;
    bool Audio = true;
    bool SplitFrames = false;  // each video frame in two packets of the same time
    DWORD AudioKeyEvery = 1;   // audio only: key flags on every n-th packet (interleaving blocks)
};

inline DWORD FrameSize(DWORD i) {
    return 2000 + (i * 7919) % 7000;
}

inline void AddVideoFrame(std::vector<rmtest::PacketParams>& packets, const WriterLayout& l,
                          DWORD i) {
    const DWORD ms = i * l.FrameMs;
    const bool key = i % l.KeyEvery == 0;
    const Bytes frame = rmtest::Filler(FrameSize(i), i);
    if (!l.SplitFrames) {
        packets.push_back(WholeFrame(0, ms, frame, key));
        return;
    }
    using Kind = rmtest::VideoSubPacketKind;
    const size_t half = frame.size() / 2;
    const DWORD length = static_cast<DWORD>(frame.size());
    const BYTE flags = key ? rmtest::kKeyFrame : BYTE{0};
    packets.push_back(
        {.StreamNumber = 0,
         .TimestampMs = ms,
         .Flags = flags,
         .Payload = rmtest::VideoPayload({{.Kind = Kind::Partial,
                                           .Data = Bytes(frame.begin(), frame.begin() + half),
                                           .FrameLength = length,
                                           .Position = 0}})});
    packets.push_back(
        {.StreamNumber = 0,
         .TimestampMs = ms,
         .Flags = flags,
         .Payload = rmtest::VideoPayload({{.Kind = Kind::Last,
                                           .Data = Bytes(frame.begin() + half, frame.end()),
                                           .FrameLength = length,
                                           .Position = static_cast<DWORD>(frame.size() - half)}})});
}

inline std::vector<rmtest::PacketParams> WriterPackets(const WriterLayout& l) {
    std::vector<rmtest::PacketParams> packets;
    for (DWORD i = 0; i < l.Rounds; ++i) {
        if (l.Video) {
            AddVideoFrame(packets, l, i);
        }
        if (l.Audio) {
            const BYTE flags = i % l.AudioKeyEvery == 0 ? rmtest::kKeyFrame : BYTE{0};
            packets.push_back({.StreamNumber = 1,
                               .TimestampMs = i * l.FrameMs + l.FrameMs / 2,
                               .Flags = flags,
                               .Payload = rmtest::Filler(600, i + 100000)});
        }
    }
    return packets;
}

inline rmtest::RMWriter WriterHeaders(const WriterLayout& l) {
    rmtest::RMWriter w;
    w.FileHeader().Properties({.DurationMs = l.Rounds * l.FrameMs});
    if (l.Video) {
        w.MediaProperties(VideoStream(0, {.FourCC = "RV20"}));
    }
    if (l.Audio) {
        w.MediaProperties(AudioStream(1, {.CodecId = "cook"}));
    }
    return w;
}

// The packets in `chunks` data chunks of about the same number of packets.
inline Bytes WriterFile(const WriterLayout& l, size_t chunks = 1) {
    rmtest::RMWriter w = WriterHeaders(l);
    const std::vector<rmtest::PacketParams> packets = WriterPackets(l);
    const size_t per = (packets.size() + chunks - 1) / chunks;
    for (size_t first = 0; first < packets.size(); first += per) {
        const size_t last = std::min(packets.size(), first + per);
        w.Data({.Packets = {packets.begin() + static_cast<ptrdiff_t>(first),
                            packets.begin() + static_cast<ptrdiff_t>(last)}});
    }
    return w.Build();
}

// Bytes that hold no packet header: a "packet" of version 0xFFFF whose every byte but its length
// is 0xFF, `size` bytes long. Readers skip it to the next packet.
inline rmtest::PacketParams Garbage(WORD size) {
    return {.Version = 0xFFFF,
            .StreamNumber = 0xFFFF,
            .TimestampMs = 0xFFFFFFFF,
            .Reserved = 0xFF,
            .Flags = 0xFF,
            .Payload = Bytes(size - 12u, 0xFF)};
}

// Bytes in which every sixth is the start of what looks like a header (version 0, a length of
// 4096, a declared stream) and whose next header, 4 KiB on, is none: each costs the search a
// read of its own, and a packet of them spends its budget.
inline rmtest::PacketParams CandidateNoise(WORD size) {
    rmtest::PacketParams noise = Garbage(size);
    for (size_t i = 0; i < noise.Payload.size(); ++i) {
        static constexpr BYTE kPattern[6] = {0x00, 0x00, 0x10, 0x00, 0x00, 0x01};
        noise.Payload[i] = kPattern[i % 6];
    }
    return noise;
}

// The writer's interleaved file with `garbage` inserted before the packets from `at` (a share of
// the packets) on, in one data chunk whose count, as an old reader stepping over the garbage two
// bytes at a time would have counted, is too large.
inline Bytes WriterFileWithGarbage(const WriterLayout& l, double at,
                                   const std::vector<WORD>& garbage,
                                   rmtest::PacketParams (*make)(WORD) = Garbage) {
    rmtest::RMWriter w = WriterHeaders(l);
    std::vector<rmtest::PacketParams> packets = WriterPackets(l);
    auto where = packets.begin() + static_cast<ptrdiff_t>(static_cast<double>(packets.size()) * at);
    DWORD steps = static_cast<DWORD>(packets.size());
    for (WORD size : garbage) {
        where = packets.insert(where, make(size)) + 1;
        steps += size / 2u;
    }
    w.Data({.Packets = packets, .PacketCount = steps});
    return w.Build();
}

// The file with `kind` of damage at 40 % of its data.
inline std::optional<Bytes> Damaged(std::optional<Bytes> bytes, rmtest::DamageKind kind) {
    if (!bytes) {
        return bytes;
    }
    const std::optional<rmtest::DamagedFile> damaged =
        rmtest::Damage(*bytes, rmtest::MapHealthyFile(*bytes), kind);
    return damaged ? std::optional(damaged->File) : std::nullopt;
}

inline std::optional<Bytes> Ffmpeg(const std::string& inputs) {
    return rmrobust::MakeFfmpegFile(inputs);
}

inline std::optional<Bytes> CutAt(std::optional<Bytes> bytes, double share) {
    if (bytes) {
        bytes->resize(static_cast<size_t>(static_cast<double>(bytes->size()) * share));
    }
    return bytes;
}

inline std::vector<SeekFile> SeekFiles() {
    using L = WriterLayout;
    return {
        {"WriterInterleaved", [] { return std::optional(WriterFile(L{})); }},
        {"WriterThreeDataChunks", [] { return std::optional(WriterFile(L{}, 3)); }},
        {"WriterFramesInTwoPackets",
         [] { return std::optional(WriterFile(L{.SplitFrames = true})); }},
        {"WriterAudioOnly",
         [] {
             return std::optional(
                 WriterFile(L{.Rounds = 2000, .FrameMs = 20, .Video = false, .AudioKeyEvery = 4}));
         }},
        {"WriterSubtitleChunkAfterTheData",
         [] {
             rmtest::RMWriter w = WriterHeaders(L{});
             w.Data({.Packets = WriterPackets(L{})});
             w.Subtitles({{.Name = "en", .Data = "1\n00:00:01,000 --> 00:00:02,000\nHello\n"}});
             return std::optional(w.Build());
         }},
        {"WriterCut", [] { return CutAt(WriterFile(L{}), 0.6); }},
        // The video ends 12 s before the audio: the last 184 KB hold no packet of the indexed
        // stream, and a target from the last video frame on has no index packet after it. The
        // targets: just before the last key frame, past it, the last video frame, inside the
        // audio alone, just past the data's end, far past it.
        {"WriterAudioOutlastsTheVideo",
         [] {
             rmtest::RMWriter w = WriterHeaders(L{});
             std::vector<rmtest::PacketParams> packets = WriterPackets(L{});
             const std::vector<rmtest::PacketParams> audio =
                 WriterPackets(L{.Rounds = 700, .Video = false});
             packets.insert(packets.end(), audio.begin() + 400, audio.end());
             w.Data({.Packets = packets});
             return std::optional(w.Build());
         },
         SearchExpect::Finds,
         {14999, 15500, 15960, 22000, 28000, 40000}},
        {"FfmpegAudioOutlastsTheVideo",
         [] {
             return Ffmpeg(
                 "-f lavfi -t 20 -i testsrc=size=320x240:rate=25 -f lavfi -t 26 -i sine -c:v rv20 "
                 "-q:v 3 -g 25 -c:a ac3");
         },
         SearchExpect::Finds,
         {19500, 19999, 20500, 23000, 25900, 30000}},
        {"FfmpegRv20Ac3",
         [] {
             return Ffmpeg(
                 "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine -t 20 -c:v rv20 "
                 "-q:v 3 -g 25 -c:a ac3");
         }},
        {"FfmpegRv10Ac3",
         [] {
             return Ffmpeg(
                 "-f lavfi -i testsrc=size=176x144:rate=15 -f lavfi -i sine -t 20 -c:v rv10 "
                 "-q:v 3 -g 15 -c:a ac3");
         }},
        {"FfmpegAudioOnly", [] { return Ffmpeg("-f lavfi -i sine -t 30 -c:a ac3"); }},
        {"FfmpegCut",
         [] {
             return CutAt(Ffmpeg("-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine "
                                 "-t 20 -c:v rv20 -q:v 3 -g 25 -c:a ac3"),
                          0.6);
         }},
        // Two parts joined one after the other: the times start again half way.
        {"WriterTimesStartAgain",
         [] {
             rmtest::RMWriter w = WriterHeaders(L{});
             std::vector<rmtest::PacketParams> packets = WriterPackets(L{.Rounds = 200});
             const std::vector<rmtest::PacketParams> again = packets;
             packets.insert(packets.end(), again.begin(), again.end());
             w.Data({.Packets = packets});
             return std::optional(w.Build());
         },
         SearchExpect::FallsBack},
        // The times go back by 3 s for a few packets, between a target and its key frame.
        {"WriterTimesGoBackBeforeTheTarget",
         [] {
             rmtest::RMWriter w = WriterHeaders(L{});
             std::vector<rmtest::PacketParams> packets = WriterPackets(L{});
             for (rmtest::PacketParams& p : packets) {
                 if (p.TimestampMs >= 8000 && p.TimestampMs < 8240) {
                     p.TimestampMs -= 3000;
                 }
             }
             w.Data({.Packets = packets});
             return std::optional(w.Build());
         },
         SearchExpect::FallsBack,
         {8400, 8900}},
        // Packets of a stream the file does not declare, here and there in the middle.
        {"WriterPacketsOfAnUnknownStream",
         [] {
             rmtest::RMWriter w = WriterHeaders(L{});
             std::vector<rmtest::PacketParams> packets = WriterPackets(L{});
             for (size_t i = packets.size() * 2 / 5; i < packets.size() * 3 / 5; i += 37) {
                 packets[i].StreamNumber = 7;
             }
             w.Data({.Packets = packets});
             return std::optional(w.Build());
         },
         SearchExpect::Finds},
        {"WriterGarbageInTheMiddle",
         [] { return std::optional(WriterFileWithGarbage(L{}, 0.55, {3000})); },
         SearchExpect::Finds},
        // Wider than a packet can be, where the search looks first: it reads over it.
        {"WriterGarbageWhereTheSearchLooks",
         [] {
             return std::optional(WriterFileWithGarbage(L{}, 0.48, {60000, 60000, 60000, 60000}));
         },
         SearchExpect::Finds},
        // Damage the packet cursor reads over, as the whole index's scan does.
        {"WriterRandomBytes",
         [] { return Damaged(WriterFile(L{}), rmtest::DamageKind::RandomBytes); }},
        {"WriterCutOut", [] { return Damaged(WriterFile(L{}), rmtest::DamageKind::CutOut); }},
        {"FfmpegZeros",
         [] {
             return Damaged(Ffmpeg("-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine "
                                   "-t 20 -c:v rv20 -q:v 3 -g 25 -c:a ac3"),
                            rmtest::DamageKind::Zeros);
         }},
        // Where the search looks first (the middle), headers that are none at every sixth byte:
        // the search spends its budget, and never more, finding out.
        {"WriterHeaderLookalikesWhereTheSearchLooks",
         [] { return std::optional(WriterFileWithGarbage(L{}, 0.5, {60000}, CandidateNoise)); },
         SearchExpect::FallsBack,
         {5000, 12000}},
        // One key frame, at the start: the key frame before a late target is beyond the bound.
        {"WriterNoKeyFrameWithinTheBound",
         [] { return std::optional(WriterFile(L{.Rounds = 750, .KeyEvery = 100000})); },
         SearchExpect::FallsBack,
         {20000, 29000}},
        // The chunk's count covers its first packets only: a claim, the packets are read to the
        // chunk's end.
        {"WriterChunkCountBelowItsPackets",
         [] {
             rmtest::RMWriter w = WriterHeaders(L{});
             w.Data({.Packets = WriterPackets(L{}), .PacketCount = 40});
             return std::optional(w.Build());
         },
         SearchExpect::Finds},
        // The second chunk's count says it holds no packets.
        {"WriterSecondChunkCountZero",
         [] {
             rmtest::RMWriter w = WriterHeaders(L{});
             const std::vector<rmtest::PacketParams> packets = WriterPackets(L{});
             const auto half = packets.begin() + static_cast<ptrdiff_t>(packets.size() / 2);
             w.Data({.Packets = {packets.begin(), half}});
             w.Data({.Packets = {half, packets.end()}, .PacketCount = 0});
             return std::optional(w.Build());
         },
         SearchExpect::Finds},
    };
}

// Targets spread over the file and beyond its end, and around some of its index entries (just
// before, at and just after their times), in ms.
inline std::vector<DWORD> SpreadTargets(const WholeScan& scan) {
    std::vector<DWORD> targets;
    const DWORD end = static_cast<DWORD>(scan.Duration / 10000);
    for (DWORD k = 1; k <= 12; ++k) {
        targets.push_back(end / 10 * k + 7 * k);
    }
    for (size_t k = 1; k < 5 && !scan.Entries.empty(); ++k) {
        const DWORD at = scan.Entries[scan.Entries.size() * k / 5].TimestampMs;
        if (at > 1) {
            targets.insert(targets.end(), {at - 1, at, at + 1});
        }
    }
    return targets;
}

inline std::vector<DWORD> TargetsOf(const SeekFile& file, const WholeScan& scan) {
    return file.TargetsMs.empty() ? SpreadTargets(scan) : file.TargetsMs;
}

}  // namespace rmsplittest

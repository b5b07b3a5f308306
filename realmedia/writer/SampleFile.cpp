/*
 * Builds small but complete sample media files in memory from a few parameters. The packets of the
 * chosen streams are made first, filled with seeded pseudo-random bytes, so equal parameters give
 * equal packets. They are then merged by timestamp and measured, because the stream headers and
 * the file properties carry sizes, counts and bit rates taken from them. Only then does the writer
 * lay the chunks down, with the data chunk before the indexes and the property offsets filled in
 * last. A second, much shorter builder makes a RealAudio file from a preset.
 */
#include "realmedia/writer/SampleFile.h"

#include <algorithm>

namespace rmtest {

namespace {

// Stream numbers are fixed, not positions: a file without video still has its cook stream as
// number 1. Index chunks therefore take the number from the stream's header, not from a loop
// counter.
constexpr WORD kVideoStream = 0;
constexpr WORD kCookStream = 1;
constexpr WORD kAacStream = 2;
constexpr WORD kCookFrameSize = 600;
// Has to agree with the frequency index inside kAudioSpecificConfig, and also sets the packet
// timing in AddAac.
constexpr WORD kAacSampleRate = 44100;
constexpr DWORD kAacUnitsPerPacket = 2;
constexpr size_t kKeyFrameSize = 2400;
// Where a key frame is split, so it must stay below kKeyFrameSize: 2400 bytes become parts of 1400
// and 1000.
constexpr size_t kKeyFramePart = 1400;
constexpr size_t kInterFrameSize = 300;

// AAC LC, 44100 Hz (index 4), two channels.
const Bytes kAudioSpecificConfig = {0x12, 0x10};

// Appends one packet per inter frame and two per key frame. FramesPerSecond must be from 1 to
// 1000: zero would divide by zero, and a larger value would make the step 0, so that the loop
// would not advance.
void AddVideo(const SampleFileParams& params, std::vector<PacketParams>& packets) {
    const PictureSizeCode code = PictureSizeCode::For(params.CodedWidth, params.CodedHeight);
    // Whole milliseconds, rounded down: 30 frames per second gives a step of 33.
    const DWORD frameMs = 1000 / params.FramesPerSecond;
    DWORD lastKey = 0;
    for (DWORD t = 0, n = 0; t < params.DurationMs; t += frameMs, ++n) {
        // The interval is a minimum, met at the first frame that reaches it. With a 33 ms step and
        // an interval of 1000, frame 30 (990 ms) is an inter frame and frame 31 (1023 ms) is the
        // next key frame.
        const bool key = n == 0 || t - lastKey >= params.KeyFrameIntervalMs;
        if (key) {
            lastKey = t;
        }
        Bytes frame = RV40FrameStart(code, key ? kKeyFrameSize : kInterFrameSize);
        // Noise starts at byte 8, leaving the frame start with the picture-size fields from bit 26
        // on in place. The seed changes with n, so frames differ from each other.
        const Bytes noise = Filler(frame.size() - 8, n + 1);
        std::copy(noise.begin(), noise.end(), frame.begin() + 8);
        const BYTE flags = key ? kKeyFrame : 0;
        // Wraps after 255: frame 256 has sequence 0 again.
        const BYTE sequence = static_cast<BYTE>(n);
        if (!key) {
            VideoSubPacket whole{.Kind = VideoSubPacketKind::Whole,
                                 .Data = frame,
                                 .HeaderLowBits = 0,
                                 .Extra = sequence};
            packets.push_back({.StreamNumber = kVideoStream,
                               .TimestampMs = t,
                               .Flags = flags,
                               .Payload = VideoPayload({whole})});
            continue;
        }
        // A key frame is too large for one packet: a first part and a last part.
        const DWORD length = static_cast<DWORD>(frame.size());
        VideoSubPacket first{.Kind = VideoSubPacketKind::Partial,
                             .Data = Bytes(frame.begin(), frame.begin() + kKeyFramePart),
                             .FrameLength = length,
                             .Position = 0,
                             .HeaderLowBits = 2,
                             .Extra = sequence,
                             .Sequence = 1};
        // For a last part Position counts back from the frame's end, so here it equals the part's
        // own size, 2400 - 1400 = 1000, and not the offset 1400.
        VideoSubPacket last{.Kind = VideoSubPacketKind::Last,
                            .Data = Bytes(frame.begin() + kKeyFramePart, frame.end()),
                            .FrameLength = length,
                            .Position = static_cast<DWORD>(frame.size() - kKeyFramePart),
                            .HeaderLowBits = 2,
                            .Extra = sequence,
                            .Sequence = 2};
        // Both parts share one timestamp and the key-frame flag. They must be pushed in this
        // order, which the later stable sort keeps, and KeyFrameIndex makes a single entry for the
        // pair.
        packets.push_back({.StreamNumber = kVideoStream,
                           .TimestampMs = t,
                           .Flags = flags,
                           .Payload = VideoPayload({first})});
        packets.push_back({.StreamNumber = kVideoStream,
                           .TimestampMs = t,
                           .Flags = flags,
                           .Payload = VideoPayload({last})});
    }
}

// One packet of 600 bytes every 100 ms, each flagged as a key frame. Seeds start at 1000, apart
// from the video's, which start at 1.
void AddCook(const SampleFileParams& params, std::vector<PacketParams>& packets) {
    constexpr DWORD kPacketMs = 100;
    for (DWORD t = 0, n = 0; t < params.DurationMs; t += kPacketMs, ++n) {
        packets.push_back({.StreamNumber = kCookStream,
                           .TimestampMs = t,
                           .Flags = kKeyFrame,
                           .Payload = Filler(kCookFrameSize, 1000 + n)});
    }
}

void AddAac(const SampleFileParams& params, std::vector<PacketParams>& packets) {
    // Two access units of 1024 samples each per packet.
    for (DWORD n = 0;; ++n) {
        // Computed from n each time rather than summed, so rounding does not build up: 0, 46, 92,
        // 139 ms, where adding 46 would give 138. The 64-bit product matters from n = 2098 on,
        // about 97 seconds in, where 32 bits would overflow.
        const DWORD t =
            static_cast<DWORD>(uint64_t{n} * kAacUnitsPerPacket * 1024 * 1000 / kAacSampleRate);
        if (t >= params.DurationMs) {
            break;
        }
        std::vector<Bytes> units;
        for (DWORD u = 0; u < kAacUnitsPerPacket; ++u) {
            // Sizes cycle through 180, 200 and 220, so neighbouring units differ: packet 0 holds
            // 180 and 200, packet 1 holds 200 and 220. The factor 2 in the seed matches
            // kAacUnitsPerPacket and must change with it to keep seeds distinct.
            units.push_back(Filler(180 + 20 * ((n + u) % 3), 5000 + n * 2 + u));
        }
        packets.push_back({.StreamNumber = kAacStream,
                           .TimestampMs = t,
                           .Flags = kKeyFrame,
                           .Payload = AacPayload(units)});
    }
}

// Measures the packets of one stream, picked by number out of the list of all streams, and fills
// its header from them. A stream without packets gets zero sizes and rates.
MediaPropertiesParams StreamHeader(WORD number, const std::string& name, const std::string& mime,
                                   Bytes typeSpecific, const std::vector<PacketParams>& packets,
                                   DWORD durationMs) {
    DWORD maxSize = 0;
    uint64_t total = 0;
    DWORD count = 0;
    for (const PacketParams& p : packets) {
        if (p.StreamNumber == number) {
            const DWORD size = static_cast<DWORD>(12 + p.Payload.size());
            maxSize = std::max(maxSize, size);
            total += size;
            ++count;
        }
    }
    // Bytes times 8 bits times 1000 ms: 100 cook packets of 612 bytes over 10 seconds give 48960
    // bits per second. The total is 64-bit because the product passes 32 bits beyond about 536 KB.
    // The maximum rate is simply twice this, not a measured peak.
    const DWORD avgRate = durationMs ? static_cast<DWORD>(total * 8000 / durationMs) : 0;
    return {.StreamNumber = number,
            .MaxBitRate = avgRate * 2,
            .AvgBitRate = avgRate,
            .MaxPacketSize = maxSize,
            .AvgPacketSize = count ? static_cast<DWORD>(total / count) : 0,
            .DurationMs = durationMs,
            .StreamName = name,
            .MimeType = mime,
            .TypeSpecificData = std::move(typeSpecific)};
}

}  // namespace

SampleFile BuildSampleFile(const SampleFileParams& params) {
    std::vector<PacketParams> packets;
    std::vector<MediaPropertiesParams> streams;
    if (params.Video) {
        AddVideo(params, packets);
    }
    if (params.Cook) {
        AddCook(params, packets);
    }
    if (params.Aac) {
        AddAac(params, packets);
    }
    // Interleave by time; the order of equal times (the two parts of a key frame) is kept.
    std::stable_sort(
        packets.begin(), packets.end(),
        [](const PacketParams& a, const PacketParams& b) { return a.TimestampMs < b.TimestampMs; });

    if (params.Video) {
        // The header carries Width and Height, while the frames themselves carry CodedWidth and
        // CodedHeight, so the two can differ. Length 42 is the 34 fixed bytes plus the 8 in Extra;
        // a smaller value would cut them.
        RealVideoParams video{.FourCC = "RV40",
                              .Width = params.Width,
                              .Height = params.Height,
                              .BitCount = 12,
                              .FrameRate = params.FramesPerSecond << 16,
                              .Length = 42,
                              .Extra = {0x01, 0x08, 0x10, 0x00, 0x40, 0x00, 0x00, 0x00}};
        streams.push_back(StreamHeader(kVideoStream, "Video", kRealVideoMimeType,
                                       RealVideoTypeSpecific(video), packets, params.DurationMs));
    }
    if (params.Cook) {
        // A single row whose frame and sub-packet sizes both equal the 600-byte payload AddCook
        // puts in each packet.
        RealAudioParams cook{.Version = 5,
                             .CodecId = "cook",
                             .Flavor = 7,
                             .SubPacketH = 1,
                             .FrameSize = kCookFrameSize,
                             .SubPacketSize = kCookFrameSize,
                             .SampleRate = 44100,
                             .SampleSize = 16,
                             .Channels = 2,
                             .CodecData = {0, 0, 0, 8, 1, 0, 0, 3, 4, 0, 0, 0}};
        streams.push_back(StreamHeader(kCookStream, "Audio", kRealAudioMimeType,
                                       RealAudioTypeSpecific(cook), packets, params.DurationMs));
    }
    if (params.Aac) {
        // Frame sizes stay 0 here, since each AAC payload lists the sizes of its own units.
        RealAudioParams aac{.Version = 5,
                            .CodecId = "raac",
                            .SampleRate = kAacSampleRate,
                            .SampleSize = 16,
                            .Channels = 2,
                            .CodecData = AacCodecData(kAudioSpecificConfig)};
        streams.push_back(StreamHeader(kAacStream, "AAC Audio", kRealAudioMimeType,
                                       RealAudioTypeSpecific(aac), packets, params.DurationMs));
    }

    // The same measurements as in StreamHeader, but over all streams together, again counting 12
    // header bytes per packet.
    DWORD maxPacket = 0;
    uint64_t total = 0;
    for (const PacketParams& p : packets) {
        maxPacket = std::max(maxPacket, static_cast<DWORD>(12 + p.Payload.size()));
        total += 12 + p.Payload.size();
    }
    RMProperties props;
    props.AvgBitRate = params.DurationMs ? static_cast<DWORD>(total * 8000 / params.DurationMs) : 0;
    props.MaxBitRate = props.AvgBitRate * 2;
    props.MaxPacketSize = maxPacket;
    props.AvgPacketSize = packets.empty() ? 0 : static_cast<DWORD>(total / packets.size());
    props.PacketCount = static_cast<DWORD>(packets.size());
    props.DurationMs = params.DurationMs;
    props.StreamCount = static_cast<WORD>(streams.size());
    props.Flags = 0x0003;  // save allowed, perfect play

    RMWriter writer;
    // Three streams with subtitles give 3 + 3 + 1 = 7. Index chunks are not part of the sum.
    const DWORD headerCount = static_cast<DWORD>(3 + streams.size() + (params.Subtitle ? 1 : 0));
    writer.FileHeader({.FileVersion = 0, .HeaderCount = headerCount});
    writer.Properties(props);
    writer.Content({.Title = params.Title,
                    .Author = "rmsplit",
                    .Rights = "(c) nobody",
                    .Comment = "written by the test RealMedia writer"});
    for (const MediaPropertiesParams& stream : streams) {
        writer.MediaProperties(stream);
    }
    if (params.Subtitle) {
        writer.Subtitles({{.Name = "English",
                           .Data = "1\r\n00:00:00,500 --> 00:00:02,000\r\nHello.\r\n\r\n"
                                   "2\r\n00:00:02,500 --> 00:00:03,500\r\nGoodbye.\r\n"}});
    }
    // Must come before the index loop: KeyFrameIndex works from the packets already written and
    // their file positions.
    writer.Data({.Packets = packets});
    if (params.WithIndex) {
        // Audio packets are all flagged as key frames, so an audio stream gets an entry for each
        // packet.
        for (const MediaPropertiesParams& stream : streams) {
            writer.Index({.StreamNumber = stream.StreamNumber,
                          .Entries = writer.KeyFrameIndex(stream.StreamNumber)});
        }
    }
    // The properties were written before the data and index positions were known, so this has to
    // follow both.
    writer.FillPropertiesOffsets();
    return {writer.Build(), writer.Packets()};
}

RealAudioFile BuildSampleRealAudioFile() {
    // Takes a preset and replaces just the interleaver and the four content strings.
    RealAudioFileParams params = RealAudioPreset(RealAudioCodec::Cook, 4, 10);
    params.InterleaverId = "genr";
    params.Content = {"Sample", "rmsplit", "(c) nobody", "written by the test RealAudio writer"};
    return BuildRealAudioFile(params);
}

}  // namespace rmtest

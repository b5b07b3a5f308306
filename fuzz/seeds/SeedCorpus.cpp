// Writes the seed corpora of the fuzz harnesses, made with the writers so that no binary file
// lives in the tree: rms_fuzz_seeds DIR makes DIR/<harness>/<seed> for every harness. The files
// are small on purpose (the fuzzer mutates small inputs faster) and cover every chunk, stream
// kind, sub-packet kind and audio branch at least once, whole and broken.
#include "fuzz/support/PinScript.h"
#include "fuzz/support/PinTypes.h"
#include "realmedia/writer/RAWriter.h"
#include "realmedia/writer/RMWriter.h"
#include "realmedia/writer/SampleFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using rmfuzz::PinScript;
using rmfuzz::PinStep;
using rmfuzz::StepKind;
using rmfuzz::TimeCode;
using rmtest::Bytes;
using rmtest::RMWriter;
using rmtest::VideoSubPacket;
using Kind = rmtest::VideoSubPacketKind;

using Seeds = std::vector<std::pair<std::string, Bytes>>;

// --- Files -------------------------------------------------------------------------------------

rmtest::MediaPropertiesParams Video(WORD number, const std::string& fourCC, WORD width = 176,
                                    WORD height = 144) {
    // The size passed here is only what the stream header announces. The coded size is set by the
    // frame starts in the payloads, so the two can be made to differ, as SmallFile does with
    // 352x288 frames under the default 176x144.
    return {.StreamNumber = number,
            .AvgBitRate = 100000,
            .MaxPacketSize = 200,
            .DurationMs = 400,
            .StreamName = "Video",
            .MimeType = kRealVideoMimeType,
            .TypeSpecificData = rmtest::RealVideoTypeSpecific(
                {.FourCC = fourCC, .Width = width, .Height = height, .Length = 34})};
}

rmtest::MediaPropertiesParams Audio(WORD number, const rmtest::RealAudioParams& params) {
    // The codec's own header travels as the stream's type-specific data, so a seed changes codec
    // through `params` alone while the stream fields around it stay the same.
    return {.StreamNumber = number,
            .AvgBitRate = 64000,
            .MaxPacketSize = 100,
            .DurationMs = 400,
            .StreamName = "Audio",
            .MimeType = kRealAudioMimeType,
            .TypeSpecificData = rmtest::RealAudioTypeSpecific(params)};
}

// A frame of `size` bytes whose first 8 keep the start made for this picture size and whose
// remaining bytes are noise that depends on `seed`. `size` must be at least 8: the subtraction is
// unsigned and would wrap to a huge length for less.
Bytes Frame(DWORD width, DWORD height, size_t size, uint32_t seed) {
    Bytes frame = rmtest::RV40FrameStart(rmtest::PictureSizeCode::For(width, height), size);
    const Bytes noise = rmtest::Filler(size - 8, seed);
    std::copy(noise.begin(), noise.end(), frame.begin() + 8);
    return frame;
}

// Video stream 0 (coded at 352x288 while announcing 176x144, so the probe has work) and an audio
// stream 1, a few packets of each with every sub-packet kind, one index chunk.
RMWriter SmallFile(const rmtest::RealAudioParams& audio, const Bytes& audioPayload,
                   bool withIndex = true) {
    // The 60-byte key frame is used twice: cut at byte 40 into parts of 40 and 20 bytes at 0 ms,
    // and in one piece at 300 ms.
    const Bytes key = Frame(352, 288, 60, 1);
    const Bytes inter = Frame(352, 288, 20, 2);
    // What Position holds depends on the kind of sub-packet. For the Partial it is the offset, 0.
    // For the Last it is 20, the length of that part, not its offset of 40. For the two Multiple
    // ones it follows the packet's time: 200, then 240 in a packet stamped 200. The packet times
    // themselves never fall.
    std::vector<rmtest::PacketParams> packets = {
        {.StreamNumber = 0,
         .TimestampMs = 0,
         .Flags = rmtest::kKeyFrame,
         .Payload = rmtest::VideoPayload({{.Kind = Kind::Partial,
                                           .Data = Bytes(key.begin(), key.begin() + 40),
                                           .FrameLength = 60,
                                           .Position = 0}})},
        {.StreamNumber = 0,
         .TimestampMs = 0,
         .Flags = rmtest::kKeyFrame,
         .Payload = rmtest::VideoPayload({{.Kind = Kind::Last,
                                           .Data = Bytes(key.begin() + 40, key.end()),
                                           .FrameLength = 60,
                                           .Position = 20}})},
        {.StreamNumber = 1, .TimestampMs = 0, .Flags = rmtest::kKeyFrame, .Payload = audioPayload},
        {.StreamNumber = 0,
         .TimestampMs = 100,
         .Payload = rmtest::VideoPayload({{.Kind = Kind::Whole, .Data = inter}})},
        {.StreamNumber = 0,
         .TimestampMs = 200,
         .Payload = rmtest::VideoPayload(
             {{.Kind = Kind::Multiple, .Data = inter, .FrameLength = 20, .Position = 200},
              {.Kind = Kind::Multiple, .Data = inter, .FrameLength = 20, .Position = 240}})},
        {.StreamNumber = 1,
         .TimestampMs = 200,
         .Flags = rmtest::kKeyFrame,
         .Payload = audioPayload},
        {.StreamNumber = 0,
         .TimestampMs = 300,
         .Flags = rmtest::kKeyFrame,
         .Payload = rmtest::VideoPayload({{.Kind = Kind::Whole, .Data = key}})},
    };
    RMWriter w;
    // The count of 6 is made up of the properties, the content, two stream headers, the data chunk
    // and the index. The comment text mixes plain letters with a two-byte and a four-byte UTF-8
    // sequence, so text conversion meets more than ASCII.
    w.FileHeader({.HeaderCount = 6})
        .Properties({.DurationMs = 400, .StreamCount = 2})
        .Content({.Title = "Seed", .Author = "fuzz", .Comment = "Caf\xC3\xA9 \xF0\x9F\x8E\xB5"})
        .MediaProperties(Video(0, "RV40"))
        .MediaProperties(Audio(1, audio))
        .Data({.Packets = packets});
    // The entries are asked of the writer itself, so this has to come after Data: before it there
    // would be no packets of stream 0 to point at.
    if (withIndex) {
        w.Index({.StreamNumber = 0, .Entries = w.KeyFrameIndex(0)});
    }
    w.Subtitles({{.Name = "English", .Data = "1\n00:00:00,000 --> 00:00:01,000\nHi\n"}});
    // The offsets are filled in last, when the chunks they refer to have been added. The caller
    // gets a writer, not bytes, and still has to call Build.
    return w.FillPropertiesOffsets();
}

// Builds the RealMedia list, which main writes to three harness directories. The names become file
// names there, so they must differ from each other and, in the directories that are shared, from
// those of RealAudioSeeds.
Seeds FileSeeds() {
    Seeds seeds;
    // The 40 bytes match the FrameSize of 40 that the cook parameters below declare, so a packet
    // holds exactly one such frame.
    const Bytes cookPayload = rmtest::Filler(40, 9);
    // Two access units of 12 and 9 bytes in one payload, so that splitting a packet into units has
    // something to split. The raac and the racp files share it.
    const Bytes aacPayload = rmtest::AacPayload({rmtest::Filler(12, 3), rmtest::Filler(9, 4)});
    const Bytes ac3Payload = {0x77, 0x0B, 0x12, 0x34, 0x56, 0x78, 0x9A};
    const rmtest::RealAudioParams cook{.CodecId = "cook", .FrameSize = 40};
    const rmtest::RealAudioParams raac{
        .CodecId = "raac", .SampleRate = 44100, .CodecData = rmtest::AacCodecData({0x12, 0x10})};
    const rmtest::RealAudioParams racp{
        .Version = 4,
        .CodecId = "racp",
        .SampleRate = 22050,
        .CodecData = rmtest::AacCodecData({0x13, 0x90, 0x56, 0xE5, 0x00})};
    const rmtest::RealAudioParams dnet{.Version = 4, .CodecId = "dnet", .SampleRate = 48000};
    const rmtest::RealAudioParams sipr{.CodecId = "sipr", .SampleRate = 8000, .Channels = 1};

    seeds.emplace_back("video-cook", SmallFile(cook, cookPayload).Build());
    seeds.emplace_back("video-raac", SmallFile(raac, aacPayload).Build());
    seeds.emplace_back("video-racp-v4", SmallFile(racp, aacPayload).Build());
    seeds.emplace_back("video-dnet-v4", SmallFile(dnet, ac3Payload).Build());
    seeds.emplace_back("video-sipr-noindex", SmallFile(sipr, cookPayload, false).Build());
    // The cuts are made on the finished bytes, so the sizes and offsets inside still describe the
    // complete file. For a file of 900 bytes they would keep the first 225 and the first 600.
    const Bytes whole = SmallFile(cook, cookPayload).Build();
    seeds.emplace_back("cut-in-headers", Bytes(whole.begin(), whole.begin() + whole.size() / 4));
    seeds.emplace_back("cut-in-data", Bytes(whole.begin(), whole.begin() + whole.size() * 2 / 3));

    // RV41 at the announced size, two data chunks, an index entry in the second.
    {
        RMWriter w;
        // The single stream has number 3, so a reader that took stream numbers for positions in
        // its list of streams would not find it.
        w.FileHeader({.ShortHeaderCount = true})
            .Properties({.DurationMs = 300})
            .MediaProperties(Video(3, "RV41"));
        const Bytes frame =
            rmtest::RV41FrameStart(rmtest::PictureSizeCode::For(176, 144), true, true, 24);
        w.Data({.Packets = {
                    {.StreamNumber = 3,
                     .TimestampMs = 0,
                     .Flags = rmtest::kKeyFrame,
                     .Payload = rmtest::VideoPayload({{.Kind = Kind::Whole, .Data = frame}})}}});
        // The second chunk starts at 200 ms, after the 0 ms of the first, and holds packets of two
        // header versions side by side: the second one sets Version 1, the first keeps the
        // default.
        w.Data({.Packets = {
                    {.StreamNumber = 3,
                     .TimestampMs = 200,
                     .Flags = rmtest::kKeyFrame,
                     .Payload = rmtest::VideoPayload({{.Kind = Kind::Whole, .Data = frame}})},
                    {.Version = 1,
                     .StreamNumber = 3,
                     .TimestampMs = 240,
                     .Payload = rmtest::VideoPayload({{.Kind = Kind::Whole, .Data = frame}})}}});
        // Asked for after both Data calls, so that packets of either chunk can be in the index.
        // The entries are worked out before Index adds its own chunk.
        w.Index({.StreamNumber = 3, .Entries = w.KeyFrameIndex(3)});
        seeds.emplace_back("rv41-two-chunks", w.Build());
    }
    // Damage the parser must live with: a content chunk larger than its strings, lying packet
    // counts and lengths, a packet of another version, broken subtitle entries.
    {
        RMWriter w;
        // The lies, in numbers: a payload of 30 bytes declares a length of 5, one of 10 bytes
        // declares 400, three packets are counted as 1000, and subtitle data of two bytes and one
        // byte claims lengths of -3 and 99. The properties chunk is left out as well, so a parser
        // also meets a file without one.
        w.FileHeader({})
            .Content({.Title = "T", .Header = {.Size = 200}})
            .MediaProperties(Video(0, "RV30"))
            .Data({.Packets = {{.StreamNumber = 0,
                                .TimestampMs = 0,
                                .Flags = rmtest::kKeyFrame,
                                .Payload = Bytes(30, 0x40),
                                .Length = 5},
                               {.Version = 2, .StreamNumber = 0, .Payload = Bytes(4, 1)},
                               {.StreamNumber = 0,
                                .TimestampMs = 50,
                                .Payload = Bytes(10, 0x80),
                                .Length = 400}},
                   .PacketCount = 1000})
            .Subtitles({{.Name = "a", .Data = "xy", .LengthText = "-3"},
                        {.Name = "b", .Data = "z", .LengthText = "99"}});
        seeds.emplace_back("damaged", w.Build());
    }
    // A realistic file of the sample kind, short.
    seeds.emplace_back("sample", rmtest::BuildSampleFile({.DurationMs = 500,
                                                          .CodedWidth = 352,
                                                          .CodedHeight = 288,
                                                          .FramesPerSecond = 5,
                                                          .KeyFrameIntervalMs = 400})
                                     .File);
    // Eight bytes with the signature of another container, for the path on which a file is turned
    // away at its start.
    seeds.emplace_back("not-realmedia", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0});
    return seeds;
}

// --- RealAudio files --------------------------------------------------------------------------

using rmtest::RealAudioCodec;
using rmtest::RealAudioFileParams;

// A codec's header with small interleaving blocks (4 rows of 32 bytes, each row 2 coded frames of
// 16) and two blocks of audio, so that the fuzzer works on a few hundred bytes.
RealAudioFileParams SmallRealAudio(RealAudioCodec codec, WORD version) {
    // The preset supplies a consistent header for the codec and version, and the lines below
    // shrink it. Callers that want a broken header change the result afterwards.
    RealAudioFileParams p = rmtest::RealAudioPreset(codec, version, 0);
    // Version 3 keeps the sizes of its preset. The others get values that fit together: two coded
    // frames of 16 bytes make a row of 32, and four rows make a block of 128.
    if (p.Version != 3) {
        p.SubPacketH = 4;
        p.FrameSize = 32;
        p.CodedFrameSize = 16;
        p.SubPacketSize = 16;
    }
    p.Content = {"Seed", "fuzz", "c", ""};
    // This must follow the size changes above, because the unit size is worked out from them. With
    // a unit of one 4 x 32 block, the audio is 2 x 128 = 256 bytes.
    p.Data = rmtest::Filler(2 * rmtest::RealAudioUnitSize(p), 11);
    return p;
}

Bytes RealAudio(const RealAudioFileParams& params) {
    // Keeps the bytes and drops the rest of the result. Seeds that cut relative to the start of
    // the audio need DataOffset, so they call BuildRealAudioFile themselves.
    return rmtest::BuildRealAudioFile(params).File;
}

void AddWholeRealAudioSeeds(Seeds& seeds) {
    // Each row gives a seed's file name and the preset it is made from. The cook codec appears
    // with versions 4 and 5, so the same codec is read through two header layouts.
    const struct {
        const char* Name;
        RealAudioCodec Codec;
        WORD Version;
    } kinds[] = {
        {"ra-v3-14_4", RealAudioCodec::Lpcj, 3},      {"ra-v4-dnet", RealAudioCodec::Dnet, 4},
        {"ra-v4-cook-int4", RealAudioCodec::Cook, 4}, {"ra-v5-cook-genr", RealAudioCodec::Cook, 5},
        {"ra-v4-sipr", RealAudioCodec::Sipr, 4},      {"ra-v4-28_8", RealAudioCodec::Ra288, 4},
        {"ra-v5-atrc", RealAudioCodec::Atrc, 5}};
    for (const auto& kind : kinds) {
        seeds.emplace_back(kind.Name, RealAudio(SmallRealAudio(kind.Codec, kind.Version)));
    }
}

// Cut downloads and headers, and fields that lie.
void AddBrokenRealAudioSeeds(Seeds& seeds) {
    // The common starting points: each broken file below is one of these two, either rebuilt with
    // changed fields or cut short.
    const RealAudioFileParams cook = SmallRealAudio(RealAudioCodec::Cook, 4);
    const RealAudioFileParams lpcj = SmallRealAudio(RealAudioCodec::Lpcj, 3);
    const rmtest::RealAudioFile whole = rmtest::BuildRealAudioFile(cook);
    const rmtest::RealAudioFile v3 = rmtest::BuildRealAudioFile(lpcj);
    // Takes the parameters by value, so a change stays within its own seed. The audio was already
    // made by SmallRealAudio, so altering a size field leaves the data bytes as they were and the
    // header disagrees with them.
    auto changed = [](RealAudioFileParams p, auto change) {
        change(p);
        return RealAudio(p);
    };
    // The header promises 100000 bytes while 256 follow, as when a download stopped early.
    seeds.emplace_back("ra-v4-cut-download", changed(cook, [](auto& p) { p.DataSize = 100000; }));
    // With blocks of 128 bytes, 200 bytes of audio are one whole block and 72 bytes of the second:
    // two rows of 32 and 8 bytes of the third.
    seeds.emplace_back("ra-v4-cut-in-block", whole.CutAt(whole.DataOffset + 200));
    // Leaves out the last 12 bytes of the header, so the file ends before any audio, while the cut
    // at 40 below is at a fixed place nearer the start.
    seeds.emplace_back("ra-v4-cut-in-header", whole.CutAt(whole.DataOffset - 12));
    seeds.emplace_back("ra-v4-cut-in-fields", whole.CutAt(40));
    seeds.emplace_back("ra-v3-cut-in-header", v3.CutAt(30));
    seeds.emplace_back("ra-v3-header-size-0", changed(lpcj, [](auto& p) { p.HeaderSize = 0; }));
    // So near the top of 32 bits that adding 16 wraps to 0. A reader that adds to this size
    // without a wider type or a check would get a small, plausible position.
    seeds.emplace_back("ra-v4-header-size-huge",
                       changed(cook, [](auto& p) { p.HeaderSize = 0xFFFFFFF0; }));
    seeds.emplace_back("ra-v4-header-size-4", changed(cook, [](auto& p) { p.HeaderSize = 4; }));
    // The declared text lengths of 255 are far beyond the real texts, such as the four letters of
    // the title, so a reader that follows them runs through the header into the audio.
    seeds.emplace_back("ra-v4-lengths-long", changed(cook, [](auto& p) {
                           p.InterleaverLength = 200;
                           p.CodecIdLength = 255;
                           p.ContentLengths = {255, 255, 255, 255};
                       }));
    seeds.emplace_back("ra-v4-codec-length-3", changed(cook, [](auto& p) { p.CodecIdLength = 3; }));
    seeds.emplace_back("ra-v4-unknown-codec", changed(cook, [](auto& p) { p.CodecId = "abcd"; }));
    // With zero sizes, code that divides by a frame size, a row count or a byte rate would divide
    // by zero. The audio is still in the file, so a reader can get as far as trying.
    seeds.emplace_back("ra-v4-no-sizes", changed(cook, [](auto& p) {
                           p.FrameSize = 0;
                           p.SubPacketH = 0;
                           p.BytesPerMinute = 0;
                       }));
    // Versions 6 and 2 lie just outside the 3 to 5 used by the whole seeds. The other parameters
    // stay those of the version 4 cook file.
    seeds.emplace_back("ra-v6", changed(cook, [](auto& p) { p.Version = 6; }));
    seeds.emplace_back("ra-v2", changed(cook, [](auto& p) { p.Version = 2; }));
    // The two version fields contradict each other, 5 outside and 4 inside, so the outcome depends
    // on which of them a reader follows.
    seeds.emplace_back("ra-v5-inner-4", changed(cook, [](auto& p) {
                           p.Version = 5;
                           p.InnerVersion = 4;
                       }));
}

// A RealMedia audio stream whose type-specific data holds a version 3 header, with 14.4 packets.
Bytes RealMediaWithVersion3Header() {
    // A complete RealAudio file is built first, because cutting it at DataOffset below leaves
    // exactly its header.
    const rmtest::RealAudioFile header =
        rmtest::BuildRealAudioFile(SmallRealAudio(RealAudioCodec::Lpcj, 3));
    RMWriter w;
    // The numbers agree with each other: 20 bytes every 20 ms are 160 bits in 0.02 s, which is the
    // 8000 bit/s declared, and two such packets last the declared 40 ms. The header count of 3 is
    // the properties, one stream header and the data chunk.
    w.FileHeader({.HeaderCount = 3})
        .Properties({.DurationMs = 40, .StreamCount = 1})
        .MediaProperties({.StreamNumber = 0,
                          .AvgBitRate = 8000,
                          .MaxPacketSize = 32,
                          .DurationMs = 40,
                          .MimeType = kRealAudioMimeType,
                          .TypeSpecificData = header.CutAt(header.DataOffset)})
        .Data(
            {.Packets = {
                 {.StreamNumber = 0, .Flags = rmtest::kKeyFrame, .Payload = rmtest::Filler(20, 1)},
                 {.StreamNumber = 0,
                  .TimestampMs = 20,
                  .Flags = rmtest::kKeyFrame,
                  .Payload = rmtest::Filler(20, 2)}}});
    return w.FillPropertiesOffsets().Build();
}

// A separate list from FileSeeds because main gives it to fewer harnesses: container and filter,
// but not packet_read.
Seeds RealAudioSeeds() {
    Seeds seeds;
    AddWholeRealAudioSeeds(seeds);
    AddBrokenRealAudioSeeds(seeds);
    seeds.emplace_back("rm-audio-v3-header", RealMediaWithVersion3Header());
    return seeds;
}

// --- Pin scripts -------------------------------------------------------------------------------

PinStep PacketStep(TimeCode time, DWORD ms, BYTE flags, Bytes payload) {
    // `ms` matters to the steps below where the time is Given; those with Next, Same or None pass
    // 0. The payload is taken by value and moved into the step, so a caller can pass a temporary
    // without a copy.
    return {.Kind = StepKind::Packet,
            .Time = time,
            .Ms = ms,
            .Flags = flags,
            .Payload = std::move(payload)};
}

// Scripts for VideoFrameFuzzer, which decodes them and plays their steps into a pin. None of them
// sets Format, so its media type keeps no format block.
Seeds VideoSeeds() {
    using rmfuzz::kStepDiscontinuity;
    using rmfuzz::kStepSyncPoint;
    const Bytes frame = rmtest::Filler(30, 7);
    const Bytes part = rmtest::Filler(12, 8);
    Seeds seeds;
    // The harness takes the FourCC from the remainder of TypeChoice and the first buffer size from
    // its upper four bits: 1 + (3 >> 4) * 512 = 1 byte. The choices 4 and 2 below also give 1, so
    // a first assembled frame, which is at least 9 bytes, has to make the buffer grow.
    PinScript whole{.TypeChoice = 3};
    whole.Steps = {
        PacketStep(TimeCode::Given, 0, kStepSyncPoint | kStepDiscontinuity,
                   rmtest::VideoPayload({{.Kind = Kind::Whole, .Data = frame}})),
        PacketStep(TimeCode::Next, 0, 0,
                   rmtest::VideoPayload({{.Kind = Kind::Whole, .Data = frame}})),
    };
    // Encode must stay the inverse of the harness's Decode. If the two drift apart the seeds are
    // still written, but they play other steps than the ones listed here.
    seeds.emplace_back("whole-frames", whole.Encode());

    PinScript parts{.TypeChoice = 4};
    // Three parts of 12 bytes make the 36-byte frame, at offsets 0, 12 and 24. The Last says 12
    // because it gives its own length. The second part uses LongNumbers, so both ways of writing
    // the numbers occur within one frame.
    parts.Steps = {
        PacketStep(TimeCode::Given, 1000, kStepSyncPoint,
                   rmtest::VideoPayload(
                       {{.Kind = Kind::Partial, .Data = part, .FrameLength = 36, .Position = 0}})),
        PacketStep(TimeCode::Same, 0, kStepSyncPoint,
                   rmtest::VideoPayload({{.Kind = Kind::Partial,
                                          .Data = part,
                                          .FrameLength = 36,
                                          .Position = 12,
                                          .LongNumbers = true}})),
        PacketStep(TimeCode::Same, 0, kStepSyncPoint,
                   rmtest::VideoPayload(
                       {{.Kind = Kind::Last, .Data = part, .FrameLength = 36, .Position = 12}})),
        // The middle part lost, then another time before the last part.
        PacketStep(TimeCode::Next, 0, 0,
                   rmtest::VideoPayload(
                       {{.Kind = Kind::Partial, .Data = part, .FrameLength = 36, .Position = 0}})),
        PacketStep(TimeCode::Next, 0, 0,
                   rmtest::VideoPayload({{.Kind = Kind::Last,
                                          .Data = part,
                                          .FrameLength = 36,
                                          .Position = 12,
                                          .SingleSlice = true}})),
    };
    seeds.emplace_back("parts", parts.Encode());

    PinScript multiple{.TypeChoice = 2};
    // The first packet carries three frames, two with times of their own (500 and 540) and a Whole
    // one. Later a 24-byte frame is split around the flush, 12 bytes before it and 12 after, so
    // its last part meets a reassembly that was flushed midway. The final frame comes without a
    // time.
    multiple.Steps = {
        {.Kind = StepKind::NewSegment, .Ms = 500},
        PacketStep(TimeCode::Given, 500, kStepSyncPoint,
                   rmtest::VideoPayload(
                       {{.Kind = Kind::Multiple, .Data = part, .FrameLength = 12, .Position = 500},
                        {.Kind = Kind::Multiple, .Data = part, .FrameLength = 12, .Position = 540},
                        {.Kind = Kind::Whole, .Data = part}})),
        PacketStep(TimeCode::Given, 600, 0,
                   rmtest::VideoPayload(
                       {{.Kind = Kind::Partial, .Data = part, .FrameLength = 24, .Position = 0}})),
        {.Kind = StepKind::Flush},
        PacketStep(TimeCode::Same, 0, 0,
                   rmtest::VideoPayload(
                       {{.Kind = Kind::Last, .Data = part, .FrameLength = 24, .Position = 12}})),
        PacketStep(TimeCode::None, 0, 0,
                   rmtest::VideoPayload({{.Kind = Kind::Whole, .Data = frame}})),
    };
    seeds.emplace_back("multiple-flush", multiple.Encode());
    return seeds;
}

// A WAVEFORMATEX (18 bytes, little-endian) and its decoder configuration.
Bytes WaveFormat(WORD tag, DWORD rate, const Bytes& config) {
    Bytes out;
    // Writes the low byte first. The casts drop the higher bits, which is why u32 can pass its
    // whole value for the lower half: 44100 is 0xAC44 and becomes 44 AC 00 00.
    auto u16 = [&](uint32_t v) {
        out.push_back(static_cast<BYTE>(v));
        out.push_back(static_cast<BYTE>(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v);
        u16(v >> 16);
    };
    // The order and widths of these fields are the layout of WAVEFORMATEX and must not change: 2 +
    // 2 + 4 + 4 + 2 + 2 + 2 = 18 bytes.
    u16(tag);
    u16(2);
    u32(rate);
    // Bytes per second follow from two channels of 16 bits, 4 bytes a sample frame: 44100 gives
    // 176400. Changing the channels or the bits means changing this and the block size below too.
    u32(rate * 4);
    u16(4);
    u16(16);
    // The length of what follows the fixed part. It has 16 bits, so a configuration must stay
    // below 65536 bytes for the field to be true.
    u16(static_cast<uint32_t>(config.size()));
    out.insert(out.end(), config.begin(), config.end());
    return out;
}

Seeds AudioSeeds() {
    using rmfuzz::AudioChoice;
    using rmfuzz::kStepDiscontinuity;
    using rmfuzz::kStepSyncPoint;
    const Bytes units = rmtest::AacPayload({rmtest::Filler(20, 1), rmtest::Filler(7, 2)});
    Seeds seeds;
    // Each audio seed plays the same four steps, so the seeds differ by type, format and payload
    // alone. The last packet comes after a flush and without a time, so the pin has to deliver
    // with no earlier time to go by.
    auto add = [&](const std::string& name, AudioChoice choice, Bytes format, Bytes payload) {
        PinScript script{.TypeChoice = static_cast<BYTE>(choice), .Format = std::move(format)};
        script.Steps = {
            PacketStep(TimeCode::Given, 0, kStepSyncPoint | kStepDiscontinuity, payload),
            PacketStep(TimeCode::Next, 0, kStepSyncPoint, payload),
            {.Kind = StepKind::Flush},
            PacketStep(TimeCode::None, 0, 0, payload),
        };
        seeds.emplace_back(name, script.Encode());
    };
    add("aac-tag-44100", AudioChoice::RawAacTag, WaveFormat(0xFF, 44100, {0x12, 0x10}), units);
    add("raac-sbr", AudioChoice::RaacFourCC, WaveFormat(0x2006, 22050, {0x13, 0x90, 0x56}), units);
    // A sample rate of 0 and no decoder configuration: neither field tells the pin the rate, and a
    // duration worked out by dividing by it would fail.
    add("racp-rate0", AudioChoice::RacpFourCC, WaveFormat(0x2007, 0, {}), units);
    // Two bytes of format where the fixed part of a WAVEFORMATEX takes 18, so reading any field
    // past the tag without checking the length would run off the block.
    add("aac-short-format", AudioChoice::RawAacTag, Bytes{0xFF, 0}, units);
    add("ac3", AudioChoice::Ac3Tag, WaveFormat(0x2000, 48000, {}), {0x77, 0x0B, 1, 2, 3});
    add("dnet", AudioChoice::DnetFourCC, WaveFormat(0x2005, 48000, {}), {0x77, 0x0B, 1, 2});
    add("cook", AudioChoice::CookFourCC, WaveFormat(0x2004, 44100, {}), rmtest::Filler(16, 5));
    return seeds;
}

// Recipes of the seek search harness: three bytes of layout (streams; chunks and cut; cut share
// and damage), then three per packet (stream and key flag; payload size; time step).
Seeds SeekSearchSeeds() {
    Seeds seeds;
    // `keyEvery` counts video packets and must not be 0, since it is a divisor. With 10, packets
    // 0, 20, 40 and so on are key frames. The harness also takes the last five bytes of a recipe
    // to shift its search targets, so the final packets serve twice.
    auto add = [&seeds](const std::string& name, Bytes layout, size_t packets, BYTE keyEvery) {
        Bytes recipe = std::move(layout);
        for (size_t i = 0; i < packets; ++i) {
            const bool video = i % 2 == 0;
            const bool key = video && (i / 2) % keyEvery == 0;
            // ReadRecipe takes the stream from this byte modulo the number of streams. With two
            // streams the key bit of 0x80 does not disturb that, 128 being even: 0 and 0x80 both
            // give stream 1, and 1 gives stream 2.
            recipe.push_back(static_cast<BYTE>((video ? 0 : 1) | (key ? 0x80 : 0)));
            // Not the size itself: the harness computes (byte * 37 + stream byte) % 3000. The
            // first video packet gives 40 * 37 + 128 = 1608 bytes, an audio packet 16 * 37 + 1 =
            // 593.
            recipe.push_back(static_cast<BYTE>(video ? 40 + (i * 13) % 60 : 16));
            // Time moves on with the video packets, and the audio packet after each shares its
            // time. 600 packets would span 300 * 20 = 6000 ms with a key frame every 200 ms,
            // unless the harness's byte limit ends the list sooner.
            recipe.push_back(video ? 20 : 0);
        }
        seeds.emplace_back(name, recipe);
    };
    // The first byte, 3, sets the video bit, and (3 >> 1) % 3 = 1 adds one audio stream. The
    // chunks are 1 + byte % 4, so 0x02 in the next seed makes three.
    add("video-audio", {0x03, 0x00, 0x00}, 600, 10);
    add("three-chunks", {0x03, 0x02, 0x00}, 600, 10);
    // 0x80 asks for the cut and leaves one chunk. 0x10 is 16, so the share kept is 0.3 + 0.16 =
    // 0.46 of the file.
    add("cut", {0x03, 0x80, 0x10}, 600, 10);
    // Without the video bit there is one audio stream, and any stream byte modulo 1 is 0, so the
    // packets that `add` treats as video and as audio all land in stream 1.
    add("audio-only", {0x00, 0x00, 0x00}, 400, 1);
    // The top two bits of the third byte select the damage: 0x40 is 1, Garbage; 0x80 is 2,
    // CountTooSmall; 0xC0 is 3, TimesGoBack. Reordering the Damage enum would silently change what
    // these seeds test.
    add("garbage", {0x03, 0x01, 0x40}, 600, 10);
    add("count-too-small", {0x03, 0x01, 0x80}, 600, 10);
    add("times-go-back", {0x03, 0x00, 0xC0}, 600, 10);
    return seeds;
}

// DamagedFileFuzzer's recipes: chunks and index, the kind of damage, where, its seed, then two
// bytes a frame (size, and how it travels: whole, in two parts, several to a packet; key; audio).
Seeds DamagedFileSeeds() {
    Seeds seeds;
    for (BYTE kind = 0; kind < 16; ++kind) {
        // The first byte joins kind % 3 with the top bit for odd kinds: kind 5 gives 2 | 0x80 =
        // 0x82. The third reaches 60 + 15 * 9 = 195 at most, so it fits its byte.
        Bytes recipe{static_cast<BYTE>(kind % 3 | (kind & 1 ? 0x80 : 0)),
                     kind,
                     static_cast<BYTE>(60 + kind * 9),
                     kind,
                     7,
                     0,
                     0,
                     0};
        // The sizes stay between 30 and 229, within a byte; the product is computed as int, so it
        // does not wrap first. The second byte cycles through 0, 1 and 2 in its low bits and sets
        // the top bit on each tenth frame: the pairs begin 30 C0, 67 41, 104 42.
        for (BYTE i = 0; i < 100; ++i) {
            recipe.push_back(static_cast<BYTE>(30 + (i * 37) % 200));
            recipe.push_back(static_cast<BYTE>(i % 3 | (i % 10 == 0 ? 0x80 : 0) | 0x40));
        }
        seeds.emplace_back("kind-" + std::to_string(kind), recipe);
    }
    // Inputs that found faults: a packet's time and flags read as a header whose next header
    // ran past its chunk, taken for a packet cut by the end of the file; and an index chunk
    // whose entries, read as headers, held together where a search for the next packet met it.
    seeds.emplace_back("time-field-as-a-header",
                       Bytes{
                           0x80, 0x03, 0x57, 0x03, 0x07, 0x00, 0x00, 0x8D, 0x40, 0xB2, 0x41, 0xD7,
                           0x42, 0x34, 0x40, 0x59, 0x41, 0x7E, 0x42, 0x00, 0x03, 0xC8, 0xC1, 0x02,
                           0x0E, 0xBA, 0x0E, 0x07, 0x00, 0x00, 0x72, 0x61, 0x61, 0x63, 0x41, 0x68,
                           0x25, 0x42, 0x4A, 0x40, 0x6F, 0x41, 0x94, 0x42, 0xB9, 0x40, 0xDE, 0x41,
                           0x42, 0x8D, 0x40, 0xB2, 0x41, 0xD7, 0x42, 0x34, 0x40, 0x59, 0x41,
                       });
    // A recorded input like this one means something only through the way the harness reads
    // recipes. If that reading changes, the bytes build a different file and no longer reproduce
    // their case.
    seeds.emplace_back(
        "index-entries-as-headers",
        Bytes{
            0x80, 0x82, 0x05, 0x69, 0x05, 0x07, 0x80, 0x03, 0x57, 0x03, 0x07, 0x00, 0x00, 0x00,
            0x1E, 0xC0, 0x43, 0x00, 0x52, 0x41, 0x68, 0x42, 0x8D, 0x40, 0xB2, 0x41, 0xD7, 0x42,
            0x34, 0x40, 0x59, 0x41, 0x7E, 0x42, 0xA3, 0x40, 0xC8, 0x43, 0x25, 0x42, 0x4A, 0xB0,
            0x6F, 0x41, 0x94, 0x42, 0xB9, 0x40, 0xDE, 0x41, 0x3B, 0x42, 0x60, 0x40, 0x85, 0x41,
            0xAA, 0xC2, 0xCF, 0x40, 0x2C, 0x41, 0x51, 0x42, 0x76, 0x40, 0x9B, 0x41, 0xC0, 0x42,
            0xE5, 0x40, 0x42, 0x41, 0x67, 0x42, 0x8C, 0xC0, 0xB1, 0x41, 0xD6, 0x42, 0x33, 0x40,
            0x58, 0x41, 0x7D, 0x42, 0xA2, 0x40, 0xC7, 0x41, 0x24, 0x42, 0x49, 0x40, 0x6E, 0xC1,
            0x93, 0x42, 0xB8, 0x40, 0xDD, 0x41, 0x3A, 0x42, 0x41, 0xD7, 0x42, 0x34, 0x40, 0x59,
            0x41, 0x7E, 0x42, 0xA3, 0x40, 0xC8, 0xC1, 0x56, 0x34, 0x31, 0x00, 0x00, 0x1E, 0xC0,
            0x43, 0x25, 0x42, 0x4A, 0x40, 0x6F, 0x41, 0x94, 0x42, 0xB9, 0x40, 0xDE, 0x41, 0x3B,
            0x42, 0x60, 0x40, 0x85, 0x41, 0xAA, 0xC2, 0xCF, 0x40, 0x2C, 0x41, 0x51, 0x42, 0x76,
            0x40, 0x9B, 0x41, 0xC0, 0x42, 0xE5, 0x40, 0x42, 0x41, 0x67, 0x42, 0x8C, 0x41, 0x68,
            0x42, 0x8D, 0xC0, 0xB1, 0x41, 0xD6, 0x42, 0x33, 0x40, 0x58, 0x41, 0x7D, 0x42, 0xA2,
            0x40, 0xC7, 0x41, 0x24, 0x42, 0x49, 0x40, 0x6E, 0xC1, 0x93, 0x42, 0x40, 0xB2, 0x41,
            0xD7, 0xB8, 0x42, 0x03, 0x40, 0x57,
        });
    // A damaged header whose length ran past the end of the file, taken for a cut packet.
    seeds.emplace_back(
        "damaged-length-as-a-cut",
        Bytes{
            0x80, 0x60, 0x25, 0x3D, 0x8D, 0x09, 0x07, 0x00, 0x00, 0x00, 0x1E, 0xC0, 0x43,
            0x2E, 0x41, 0x68, 0x42, 0x8D, 0x40, 0xB2, 0x41, 0xD7, 0x42, 0x34, 0x40, 0x59,
            0x41, 0x7E, 0x42, 0xA3, 0x40, 0xC8, 0xC1, 0x25, 0x42, 0x4A, 0x40, 0x60, 0x40,
            0x85, 0x41, 0xAA, 0xC2, 0xCF, 0x40, 0x2C, 0x41, 0x51, 0x42, 0x76, 0x40, 0x9B,
            0x41, 0x31, 0x36, 0x5F, 0x34, 0x42, 0x41, 0x67, 0x42, 0x8C, 0xC0, 0xB1, 0x41,
            0xD6, 0x42, 0x33, 0x40, 0x58, 0x41, 0x7D, 0x42, 0xA2, 0x82, 0x0B, 0x9F, 0x0B,
            0x07, 0x00, 0x00, 0x00, 0x1E, 0xC0, 0x43, 0x41, 0x68, 0x42, 0x8D, 0xD0, 0x00,
            0x00, 0x00, 0xBD, 0xCB, 0xBF, 0xBF, 0x59, 0xC7, 0x41,
        });
    return seeds;
}

// Writes each seed under its name in `dir` and stops at the first failure, leaving the files
// already written. Files from earlier runs whose names are no longer in the list are not removed.
bool WriteSeeds(const fs::path& dir, const Seeds& seeds) {
    std::error_code error;
    // The error code is what counts here, not the return value, which is also false when the
    // directory already exists.
    fs::create_directories(dir, error);
    if (error) {
        return false;
    }
    for (const auto& [name, bytes] : seeds) {
        // Truncating lets a second run replace the seeds, and also means that a repeated name
        // would silently overwrite the earlier seed.
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // A failed open is caught here too: it leaves the stream in a failed state, in which the
        // write does nothing.
        if (!out) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    // These two lists are kept in variables because more than one directory gets them; the others
    // are built where they are written.
    const Seeds files = FileSeeds();
    const Seeds realAudio = RealAudioSeeds();
    // The chain runs from left to right and ends at the first failure, so later directories are
    // then neither made nor filled.
    const bool ok =
        WriteSeeds(root / "container", files) && WriteSeeds(root / "container", realAudio) &&
        WriteSeeds(root / "packet_read", files) && WriteSeeds(root / "filter", files) &&
        WriteSeeds(root / "filter", realAudio) && WriteSeeds(root / "video_frame", VideoSeeds()) &&
        WriteSeeds(root / "audio_packet", AudioSeeds()) &&
        WriteSeeds(root / "seek_search", SeekSearchSeeds()) &&
        WriteSeeds(root / "damaged_file", DamagedFileSeeds());
    if (!ok) {
        std::fprintf(stderr, "%s: cannot write the seeds under %s\n", argv[0], root.c_str());
        return 1;
    }
    return 0;
}

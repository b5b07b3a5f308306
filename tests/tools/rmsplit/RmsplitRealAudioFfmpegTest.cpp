// RealAudio files from the test writer, read by ffmpeg (a black box) and by the filter through
// rmsplit dump: the same codec, sample rate and channels, the same bytes and the same times.
// What ffmpeg does with each codec is recorded in tests/support/RealAudioFfmpegCases.h; here:
// - 14.4 and dnet, which ffmpeg passes as stored (dnet swapped back into AC-3 order), are the
//   same bytes: dnet's AC-3 type sample for sample (each an AC-3 frame), 14.4 as a whole (ffmpeg
//   hands out 1000-byte pieces, the filter 20-byte frames).
// - Int4 and genr, which ffmpeg de-interleaves, are compared after undoing the interleave (the
//   filter delivers the rows as stored, for the decoder to de-interleave); sipr, which ffmpeg also
//   reorders within each block, as each block's bytes taken as a multiset.
// - Times: every sample at the byte-rate time of its place in the data. Where ffmpeg times its
//   packets (all but cook) they equal ffmpeg's at every unit ffmpeg and the filter both begin (a
//   frame; for interleaved codecs a block); cook ffmpeg leaves untimed, so the filter's are
//   closer to the true time there.
#include "tests/tools/rmsplit/RmsplitFixture.h"
#include "tests/support/FfmpegReader.h"
#include "realmedia/writer/RAWriter.h"
#include "tests/support/RealAudioFfmpegCases.h"

#include <unistd.h>

#include <cstdio>
#include <map>

namespace {

using namespace rmsplit_test;
using rmtest::Bytes;
using rmtest::FfmpegOrder;
using rmtest::RealAudioCodec;
using rmtest::RealAudioFfmpegCase;
using rmtest::RealAudioFileParams;

constexpr uint32_t FourCC(const char (&code)[5]) {
    return uint32_t{BYTE(code[0])} | uint32_t{BYTE(code[1])} << 8 | uint32_t{BYTE(code[2])} << 16 |
           uint32_t{BYTE(code[3])} << 24;
}

// The first member of the subtype of the pin's first type: the codec's FOURCC, AC-3's tag for
// dnet.
uint32_t FirstSubtype(RealAudioCodec codec) {
    switch (codec) {
        case RealAudioCodec::Lpcj:
            return FourCC("14_4");
        case RealAudioCodec::Dnet:
            return 0x2000;
        case RealAudioCodec::Cook:
            return FourCC("COOK");
        case RealAudioCodec::Sipr:
            return FourCC("SIPR");
        case RealAudioCodec::Ra288:
            return FourCC("28_8");
        case RealAudioCodec::Atrc:
            return FourCC("ATRC");
    }
    return 0;
}

// ffmpeg's times are in 1/90000 s, rounded: one tick either way, and the filter's truncation.
constexpr int64_t kTolerance = 112;

struct OurSample {
    int64_t Start = 0;
    Bytes Data;
};

// What the filter's single pin delivered, and its connection type.
struct OurStream {
    std::string Subtype;
    Bytes Format;
    std::vector<OurSample> Samples;
};

OurStream StreamOf(const std::vector<JsonValue>& lines) {
    OurStream stream;
    for (const JsonValue& event : EventsOfPin(lines, 0)) {
        if (event["event"].Text == "connect") {
            stream.Subtype = event["subtype"].Text;
            stream.Format = FromHex(event["format_data"].Text);
        } else if (event["event"].Text == "sample") {
            stream.Samples.push_back(
                {static_cast<int64_t>(event["start"].Number), FromHex(event["data"].Text)});
        }
    }
    return stream;
}

std::string SubtypeText(uint32_t first) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-0000-0010-8000-00AA00389B71}", first);
    return text;
}

uint32_t LittleEndian(const Bytes& b, size_t at, size_t size) {
    uint32_t value = 0;
    for (size_t i = size; i-- > 0;) {
        value = value << 8 | (at + i < b.size() ? b[at + i] : 0);
    }
    return value;
}

const RealAudioFfmpegCase& CaseOf(RealAudioCodec codec) {
    for (const RealAudioFfmpegCase& c : rmtest::RealAudioFfmpegCases()) {
        if (c.Codec == codec) {
            return c;
        }
    }
    return rmtest::RealAudioFfmpegCases().front();
}

class RmsplitRealAudioFfmpeg : public Rmsplit {
protected:
    static void SetUpTestSuite() {
        if (rmtest::FfmpegAvailable()) {
            const std::string path =
                (fs::temp_directory_path() / ("rmsplit-ra-" + std::to_string(::getpid()) + ".ac3"))
                    .string();
            Ac3 = rmtest::FfmpegAc3(path);
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    }
    void SetUp() override {
        if (!rmtest::FfmpegAvailable()) {
            GTEST_SKIP() << "ffmpeg is not installed";
        }
        Rmsplit::SetUp();
        ASSERT_FALSE(Ac3.empty()) << "no AC-3 from ffmpeg";
    }

    // `bytes` as a file read by both: rmsplit dump with `dumpArgs`, and ffmpeg.
    void ReadBoth(const std::string& name, const Bytes& bytes, OurStream& ours,
                  rmtest::FfmpegStream& theirs, const std::string& dumpArgs = "--data") {
        const std::string path = Write(name, bytes);
        ours = StreamOf(DumpJson(path, dumpArgs));
        theirs = rmtest::FfmpegReadStream((Dir / name).string());
        ASSERT_TRUE(theirs.Read) << theirs.Errors;
    }

    static inline Bytes Ac3;
};

class RmsplitRealAudioCodecs : public RmsplitRealAudioFfmpeg,
                               public ::testing::WithParamInterface<RealAudioFfmpegCase> {};

void ExpectSameBytes(const RealAudioFfmpegCase& c, const RealAudioFileParams& p,
                     const OurStream& ours, const rmtest::FfmpegStream& theirs) {
    const Bytes ourBytes = rmtest::Concatenated(ours.Samples);
    const Bytes theirBytes = rmtest::Concatenated(theirs.Packets);
    // The first type of dnet is AC-3, whose samples are swapped back as ffmpeg swaps them.
    EXPECT_EQ(ourBytes, c.Codec == RealAudioCodec::Dnet ? rmtest::SwapBytePairs(p.Data) : p.Data);
    switch (c.Order) {
        case FfmpegOrder::AsStored:
        case FfmpegOrder::PairsSwapped:
            EXPECT_EQ(ourBytes, theirBytes);
            break;
        case FfmpegOrder::Deinterleaved:
            EXPECT_EQ(rmtest::RealAudioDeinterleave(p, ourBytes), theirBytes);
            break;
        case FfmpegOrder::SameBytesPerBlock: {
            const size_t block = rmtest::RealAudioUnitSize(p);
            EXPECT_EQ(rmtest::SortedBlocks(ourBytes, block),
                      rmtest::SortedBlocks(theirBytes, block));
            break;
        }
    }
    if (c.Codec == RealAudioCodec::Dnet) {
        // Both hand out one AC-3 frame at a time.
        ASSERT_EQ(ours.Samples.size(), theirs.Packets.size());
        for (size_t i = 0; i < ours.Samples.size(); ++i) {
            EXPECT_EQ(ours.Samples[i].Data, theirs.Packets[i].Data) << "frame " << i;
        }
    }
}

// Every sample at the byte-rate time of its offset; ffmpeg's packets that begin where a sample
// begins (at a block for interleaved codecs, whose samples are rows) at the same time.
void ExpectSameTimes(const RealAudioFfmpegCase& c, const RealAudioFileParams& p,
                     const OurStream& ours, const rmtest::FfmpegStream& theirs) {
    std::map<uint64_t, int64_t> ourTimes;
    uint64_t offset = 0;
    for (const OurSample& sample : ours.Samples) {
        EXPECT_NEAR(sample.Start, static_cast<int64_t>(offset * 600000000 / p.BytesPerMinute), 1)
            << "sample at " << offset;
        ourTimes[offset] = sample.Start;
        offset += sample.Data.size();
    }
    if (!c.FfmpegTimes) {
        return;
    }
    const bool interleaved = rmtest::RealAudioUnitSize(p) != p.FrameSize;
    const uint64_t unit = interleaved ? rmtest::RealAudioUnitSize(p) : p.FrameSize;
    size_t compared = 0;
    offset = 0;
    for (const rmtest::FfmpegPacket& packet : theirs.Packets) {
        if (offset % unit == 0) {
            ASSERT_TRUE(ourTimes.count(offset)) << "no sample begins at " << offset;
            EXPECT_NEAR(ourTimes[offset], packet.Pts, kTolerance) << "at " << offset;
            ++compared;
        }
        offset += packet.Data.size();
    }
    EXPECT_GE(compared, 3u);
}

TEST_P(RmsplitRealAudioCodecs, SameCodecBytesAndTimes) {
    const RealAudioFfmpegCase& c = GetParam();
    const RealAudioFileParams p = rmtest::RealAudioFfmpegFile(c, Ac3);
    OurStream ours;
    rmtest::FfmpegStream theirs;
    ReadBoth(std::string(c.Name) + ".ra", rmtest::BuildRealAudioFile(p).File, ours, theirs);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(theirs.CodecId, c.FfmpegCodec);
    EXPECT_EQ(ours.Subtype, SubtypeText(FirstSubtype(c.Codec)));
    EXPECT_EQ(LittleEndian(ours.Format, 2, 2), theirs.Channels);
    EXPECT_EQ(LittleEndian(ours.Format, 4, 4), theirs.SampleRate);
    ASSERT_FALSE(ours.Samples.empty());
    ExpectSameBytes(c, p, ours, theirs);
    ExpectSameTimes(c, p, ours, theirs);
}

INSTANTIATE_TEST_SUITE_P(Codecs, RmsplitRealAudioCodecs,
                         ::testing::ValuesIn(rmtest::RealAudioFfmpegCases()),
                         [](const auto& test) { return std::string(test.param.Name); });

TEST_F(RmsplitRealAudioFfmpeg, DnetConnectedAsDnetIsTheStoredOrder) {
    const RealAudioFileParams p = rmtest::RealAudioFfmpegFile(CaseOf(RealAudioCodec::Dnet), Ac3);
    OurStream ours;
    rmtest::FfmpegStream theirs;
    ReadBoth("dnet.ra", rmtest::BuildRealAudioFile(p).File, ours, theirs, "--data --type 0=1");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(ours.Subtype, SubtypeText(FourCC("DNET")));
    ASSERT_EQ(ours.Samples.size(), theirs.Packets.size());
    for (size_t i = 0; i < ours.Samples.size(); ++i) {
        EXPECT_EQ(ours.Samples[i].Data, rmtest::SwapBytePairs(theirs.Packets[i].Data)) << i;
    }
}

// A file cut inside its data, whose header still announces the whole: the filter sends the whole
// frames present (for interleaved codecs the whole rows, the cut block's included, which ffmpeg
// leaves out) and drops a cut last frame, which ffmpeg passes on as far as it goes.
TEST_F(RmsplitRealAudioFfmpeg, ACutFileGivesTheWholeFramesPresent) {
    const RealAudioFileParams r288 =
        rmtest::RealAudioFfmpegFile(CaseOf(RealAudioCodec::Ra288), Ac3);
    const rmtest::RealAudioFile file = rmtest::BuildRealAudioFile(r288);
    const size_t block = rmtest::RealAudioUnitSize(r288);
    OurStream ours;
    rmtest::FfmpegStream theirs;
    // Two blocks, four rows and a part of the fifth.
    ReadBoth("cut288.ra", file.CutAt(file.DataOffset + 2 * block + 4 * r288.FrameSize + 100), ours,
             theirs);
    ASSERT_FALSE(HasFatalFailure());
    const Bytes ourBytes = rmtest::Concatenated(ours.Samples);
    EXPECT_EQ(ourBytes, Bytes(r288.Data.begin(),
                              r288.Data.begin() +
                                  static_cast<std::ptrdiff_t>(2 * block + 4 * r288.FrameSize)));
    EXPECT_EQ(rmtest::RealAudioDeinterleave(r288, ourBytes), rmtest::Concatenated(theirs.Packets));
    EXPECT_EQ(rmtest::Concatenated(theirs.Packets).size(), 2 * block);

    const RealAudioFileParams lpcj = rmtest::RealAudioFfmpegFile(CaseOf(RealAudioCodec::Lpcj), Ac3);
    const rmtest::RealAudioFile v3 = rmtest::BuildRealAudioFile(lpcj);
    ReadBoth("cut144.ra", v3.CutAt(v3.DataOffset + 1210), ours, theirs);
    ASSERT_FALSE(HasFatalFailure());
    const Bytes whole(lpcj.Data.begin(), lpcj.Data.begin() + 1200);
    const Bytes asFarAsItGoes(lpcj.Data.begin(), lpcj.Data.begin() + 1210);
    EXPECT_EQ(rmtest::Concatenated(ours.Samples), whole);
    EXPECT_EQ(rmtest::Concatenated(theirs.Packets), asFarAsItGoes);
}

}  // namespace

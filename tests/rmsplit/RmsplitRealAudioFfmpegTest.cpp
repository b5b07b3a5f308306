// RealAudio files from the test writer, read by ffmpeg (a black box) and by the filter through
// rmsplit dump: the same codec, sample rate and channels, the same bytes and the same times.
// What ffmpeg does with each codec is pinned down in tests/testsupport/RAWriterFfmpegTest.cpp;
// here:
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
#include "tests/rmsplit/RmsplitFixture.h"
#include "tests/support/FfmpegReader.h"
#include "tests/support/RAWriter.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

using namespace rmsplit_test;
using rmtest::Bytes;
using rmtest::RealAudioCodec;
using rmtest::RealAudioFileParams;

enum class Compare { SameBytes, Deinterleaved, SameBytesPerBlock };

struct Case {
    const char* Name;
    RealAudioCodec Codec;
    WORD Version;
    const char* Interleaver;  // instead of the preset's when set
    const char* FfmpegCodec;
    uint32_t Subtype;  // first member of the pin's first type's subtype
    Compare Bytes;
    bool FfmpegTimes;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.Name; }
};

constexpr uint32_t FourCC(const char (&code)[5]) {
    return uint32_t{BYTE(code[0])} | uint32_t{BYTE(code[1])} << 8 | uint32_t{BYTE(code[2])} << 16 |
           uint32_t{BYTE(code[3])} << 24;
}

const Case kCases[] = {
    {"lpcJ_v3", RealAudioCodec::Lpcj, 3, nullptr, "ra_144", FourCC("14_4"), Compare::SameBytes,
     true},
    {"dnet_v4", RealAudioCodec::Dnet, 4, nullptr, "ac3", 0x2000, Compare::SameBytes, true},
    {"cook_v4_Int4", RealAudioCodec::Cook, 4, nullptr, "cook", FourCC("COOK"),
     Compare::Deinterleaved, false},
    {"cook_v4_genr", RealAudioCodec::Cook, 4, "genr", "cook", FourCC("COOK"),
     Compare::Deinterleaved, false},
    {"cook_v5_genr", RealAudioCodec::Cook, 5, nullptr, "cook", FourCC("COOK"),
     Compare::Deinterleaved, false},
    {"sipr_v4", RealAudioCodec::Sipr, 4, nullptr, "sipr", FourCC("SIPR"),
     Compare::SameBytesPerBlock, true},
    {"28_8_v4", RealAudioCodec::Ra288, 4, nullptr, "ra_288", FourCC("28_8"), Compare::Deinterleaved,
     true},
    {"atrc_v5", RealAudioCodec::Atrc, 5, nullptr, "atrac3", FourCC("ATRC"), Compare::Deinterleaved,
     true},
};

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

template <typename Unit>
Bytes Concatenated(const std::vector<Unit>& units) {
    Bytes all;
    for (const Unit& unit : units) {
        all.insert(all.end(), unit.Data.begin(), unit.Data.end());
    }
    return all;
}

// Each block's bytes in order of value: what survives a reordering within the block.
std::vector<Bytes> SortedBlocks(const Bytes& bytes, size_t block) {
    std::vector<Bytes> blocks;
    for (size_t at = 0; block && block <= bytes.size() - at; at += block) {
        Bytes b(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                bytes.begin() + static_cast<std::ptrdiff_t>(at + block));
        std::sort(b.begin(), b.end());
        blocks.push_back(std::move(b));
    }
    return blocks;
}

bool Interleaved(const RealAudioFileParams& p) {
    return rmtest::RealAudioUnitSize(p) != p.FrameSize;
}

class RmsplitRealAudioFfmpeg : public Rmsplit, public ::testing::WithParamInterface<Case> {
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

    static RealAudioFileParams ParamsOf(const Case& c) {
        RealAudioFileParams p = rmtest::RealAudioPreset(c.Codec, c.Version, 4);
        if (c.Interleaver) {
            p.InterleaverId = c.Interleaver;
        }
        if (c.Codec == RealAudioCodec::Lpcj) {
            p.Data = rmtest::Filler(2500);
        }
        if (c.Codec == RealAudioCodec::Dnet) {
            p.Data = rmtest::SwapBytePairs(Ac3);
        }
        return p;
    }

    // The file written, read by both; `bytes` instead of the writer's file when given.
    void ReadBoth(const std::string& name, const Bytes& bytes, OurStream& ours,
                  rmtest::FfmpegStream& theirs, const std::string& dumpArgs = "--data") {
        const std::string path = Write(name, bytes);
        ours = StreamOf(DumpJson(path, dumpArgs));
        theirs = rmtest::FfmpegReadStream((Dir / name).string());
        ASSERT_TRUE(theirs.Read) << theirs.Errors;
    }

    static inline Bytes Ac3;
};

void ExpectSameBytes(const Case& c, const RealAudioFileParams& p, const OurStream& ours,
                     const rmtest::FfmpegStream& theirs) {
    const Bytes ourBytes = Concatenated(ours.Samples);
    EXPECT_EQ(ourBytes, c.Codec == RealAudioCodec::Dnet ? rmtest::SwapBytePairs(p.Data) : p.Data);
    switch (c.Bytes) {
        case Compare::SameBytes:
            EXPECT_EQ(ourBytes, Concatenated(theirs.Packets));
            if (c.Codec == RealAudioCodec::Dnet) {
                // Both hand out one AC-3 frame at a time.
                ASSERT_EQ(ours.Samples.size(), theirs.Packets.size());
                for (size_t i = 0; i < ours.Samples.size(); ++i) {
                    EXPECT_EQ(ours.Samples[i].Data, theirs.Packets[i].Data) << "frame " << i;
                }
            }
            break;
        case Compare::Deinterleaved:
            EXPECT_EQ(rmtest::RealAudioDeinterleave(p, ourBytes), Concatenated(theirs.Packets));
            break;
        case Compare::SameBytesPerBlock: {
            const size_t block = rmtest::RealAudioUnitSize(p);
            EXPECT_EQ(SortedBlocks(ourBytes, block),
                      SortedBlocks(Concatenated(theirs.Packets), block));
            break;
        }
    }
}

// Every sample at the byte-rate time of its offset; ffmpeg's packets that begin where a sample
// begins (at a block for interleaved codecs, whose samples are rows) at the same time.
void ExpectSameTimes(const Case& c, const RealAudioFileParams& p, const OurStream& ours,
                     const rmtest::FfmpegStream& theirs) {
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
    const uint64_t unit = Interleaved(p) ? rmtest::RealAudioUnitSize(p) : p.FrameSize;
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

TEST_P(RmsplitRealAudioFfmpeg, SameCodecBytesAndTimes) {
    const Case& c = GetParam();
    const RealAudioFileParams p = ParamsOf(c);
    OurStream ours;
    rmtest::FfmpegStream theirs;
    ReadBoth(std::string(c.Name) + ".ra", rmtest::BuildRealAudioFile(p).File, ours, theirs);
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_EQ(theirs.CodecId, c.FfmpegCodec);
    EXPECT_EQ(ours.Subtype, SubtypeText(c.Subtype));
    EXPECT_EQ(LittleEndian(ours.Format, 2, 2), theirs.Channels);
    EXPECT_EQ(LittleEndian(ours.Format, 4, 4), theirs.SampleRate);
    ASSERT_FALSE(ours.Samples.empty());
    ExpectSameBytes(c, p, ours, theirs);
    ExpectSameTimes(c, p, ours, theirs);
}

INSTANTIATE_TEST_SUITE_P(Codecs, RmsplitRealAudioFfmpeg, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.Name); });

}  // namespace

using RmsplitRealAudioFfmpegFiles = RmsplitRealAudioFfmpeg;

TEST_F(RmsplitRealAudioFfmpegFiles, DnetConnectedAsDnetIsTheStoredOrder) {
    const RealAudioFileParams p = ParamsOf(kCases[1]);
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
TEST_F(RmsplitRealAudioFfmpegFiles, ACutFileGivesTheWholeFramesPresent) {
    const RealAudioFileParams r288 = ParamsOf(kCases[6]);
    const rmtest::RealAudioFile file = rmtest::BuildRealAudioFile(r288);
    const size_t block = rmtest::RealAudioUnitSize(r288);
    OurStream ours;
    rmtest::FfmpegStream theirs;
    // Two blocks, four rows and a part of the fifth.
    ReadBoth("cut288.ra", file.CutAt(file.DataOffset + 2 * block + 4 * r288.FrameSize + 100), ours,
             theirs);
    ASSERT_FALSE(HasFatalFailure());
    const Bytes ourBytes = Concatenated(ours.Samples);
    EXPECT_EQ(ourBytes, Bytes(r288.Data.begin(),
                              r288.Data.begin() +
                                  static_cast<std::ptrdiff_t>(2 * block + 4 * r288.FrameSize)));
    EXPECT_EQ(rmtest::RealAudioDeinterleave(r288, ourBytes), Concatenated(theirs.Packets));
    EXPECT_EQ(Concatenated(theirs.Packets).size(), 2 * block);

    const RealAudioFileParams lpcj = ParamsOf(kCases[0]);
    const rmtest::RealAudioFile v3 = rmtest::BuildRealAudioFile(lpcj);
    ReadBoth("cut144.ra", v3.CutAt(v3.DataOffset + 1210), ours, theirs);
    ASSERT_FALSE(HasFatalFailure());
    const Bytes whole(lpcj.Data.begin(), lpcj.Data.begin() + 1200);
    const Bytes asFarAsItGoes(lpcj.Data.begin(), lpcj.Data.begin() + 1210);
    EXPECT_EQ(Concatenated(ours.Samples), whole);
    EXPECT_EQ(Concatenated(theirs.Packets), asFarAsItGoes);
}

// The .ra writer's files read by ffmpeg as a black box: the codec, sample rate and channels the
// headers announce, and the audio as ffmpeg's demuxer hands it out. What ffmpeg (5.1) does with
// each codec, which the filter's tests compare against:
// - 14.4 (version 3): the data as stored, in pieces of 1000 bytes (50 frames; the last piece is
//   what is left), timed from the byte position and the bytes per minute (1 s per piece).
// - dnet: the bytes swapped back into AC-3 order and cut into AC-3 frames by its parser, each
//   timed by the frames before it (32 ms for 384 bytes at 96 kbit/s).
// - cook, atrc and 28_8 ("genr" and "Int4") are de-interleaved block by block into frames of
//   SubPacketSize bytes; sipr too, and then its nibble groups are reordered within each block,
//   so only each block's bytes as a whole are the same.
// - Times of the de-interleaved codecs are the frames' durations summed (28_8 20 ms, sipr 10 ms,
//   atrc 1024 samples): the byte-rate time of each frame's place in decoding order. cook has none
//   (every packet at 0 with no duration): without codec data its frame duration is unknown.
// - Version 3 data starts where the header size says; version 4 and 5 data right after the
//   content strings, whatever the header size says. The announced data size is not used: a file
//   shorter than announced gives what is there, and a cut last block is left out.
#include "tests/support/FfmpegReader.h"
#include "tests/support/RAWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using rmtest::Bytes;
using rmtest::RealAudioCodec;
using rmtest::RealAudioFileParams;

enum class Order { AsStored, PairsSwapped, Deinterleaved, SameBytesPerBlock };
enum class Times { ByteRate, None };

struct Case {
    const char* Name;
    RealAudioCodec Codec;
    WORD Version;
    const char* Interleaver;  // instead of the preset's when set
    const char* FfmpegCodec;
    size_t PacketSize;  // of every packet but a shorter last one
    Order Bytes;
    Times Time;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.Name; }
};

const Case kCases[] = {
    {"lpcJ_v3", RealAudioCodec::Lpcj, 3, nullptr, "ra_144", 1000, Order::AsStored, Times::ByteRate},
    {"dnet_v4", RealAudioCodec::Dnet, 4, nullptr, "ac3", 384, Order::PairsSwapped, Times::ByteRate},
    {"cook_v4_Int4", RealAudioCodec::Cook, 4, nullptr, "cook", 186, Order::Deinterleaved,
     Times::None},
    {"cook_v4_genr", RealAudioCodec::Cook, 4, "genr", "cook", 186, Order::Deinterleaved,
     Times::None},
    {"cook_v5_genr", RealAudioCodec::Cook, 5, nullptr, "cook", 186, Order::Deinterleaved,
     Times::None},
    {"sipr_v4", RealAudioCodec::Sipr, 4, nullptr, "sipr", 20, Order::SameBytesPerBlock,
     Times::ByteRate},
    {"28_8_v4", RealAudioCodec::Ra288, 4, nullptr, "ra_288", 38, Order::Deinterleaved,
     Times::ByteRate},
    {"atrc_v5", RealAudioCodec::Atrc, 5, nullptr, "atrac3", 384, Order::Deinterleaved,
     Times::ByteRate},
};

// ffmpeg's times are in 1/90000 s: one tick either way.
constexpr int64_t kTickTolerance = 112;

Bytes Concatenated(const rmtest::FfmpegStream& stream) {
    Bytes all;
    for (const rmtest::FfmpegPacket& packet : stream.Packets) {
        all.insert(all.end(), packet.Data.begin(), packet.Data.end());
    }
    return all;
}

// A scratch folder for the files, and real AC-3 from ffmpeg's encoder.
class FfmpegScratch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!rmtest::FfmpegAvailable()) {
            return;
        }
        std::string pattern = (fs::temp_directory_path() / "rawriterffXXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            return;
        }
        Dir = pattern;
        // Real AC-3 for dnet: its parser cuts frames by their headers, so Filler would not do.
        Ac3 = rmtest::FfmpegAc3((Dir / "sine.ac3").string());
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(Dir, ignored);
    }
    void SetUp() override {
        if (!rmtest::FfmpegAvailable()) {
            GTEST_SKIP() << "ffmpeg is not installed";
        }
        ASSERT_FALSE(Dir.empty()) << "no scratch folder";
    }

    static rmtest::FfmpegStream Read(const std::string& name, const RealAudioFileParams& params) {
        return ReadBytes(name, rmtest::BuildRealAudioFile(params).File);
    }
    static rmtest::FfmpegStream ReadBytes(const std::string& name, const Bytes& bytes) {
        const fs::path path = Dir / (name + ".ra");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before ffmpeg opens the file.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return rmtest::FfmpegReadStream(path.string());
    }

    static inline fs::path Dir;
    static inline Bytes Ac3;
};

class RAWriterFfmpeg : public FfmpegScratch, public ::testing::WithParamInterface<Case> {
protected:
    static RealAudioFileParams ParamsOf(const Case& c) {
        RealAudioFileParams p = rmtest::RealAudioPreset(c.Codec, c.Version, 4);
        if (c.Interleaver) {
            p.InterleaverId = c.Interleaver;
        }
        if (c.Codec == RealAudioCodec::Lpcj) {
            p.Data = rmtest::Filler(2500);  // two pieces of 1000 bytes and a shorter one
        }
        if (c.Codec == RealAudioCodec::Dnet) {
            p.Data = rmtest::SwapBytePairs(Ac3);
        }
        return p;
    }
};

void ExpectOrder(const Case& c, const RealAudioFileParams& p, const Bytes& read) {
    switch (c.Bytes) {
        case Order::AsStored:
            EXPECT_EQ(read, p.Data);
            break;
        case Order::PairsSwapped:
            EXPECT_EQ(read, rmtest::SwapBytePairs(p.Data));
            break;
        case Order::Deinterleaved:
            EXPECT_EQ(read, rmtest::RealAudioDeinterleave(p, p.Data));
            EXPECT_NE(read, p.Data) << "the blocks are interleaved";
            break;
        case Order::SameBytesPerBlock: {
            ASSERT_EQ(read.size(), p.Data.size());
            EXPECT_NE(read, p.Data);
            const size_t block = rmtest::RealAudioUnitSize(p);
            for (size_t at = 0; at < read.size(); at += block) {
                Bytes ours(p.Data.begin() + static_cast<std::ptrdiff_t>(at),
                           p.Data.begin() + static_cast<std::ptrdiff_t>(at + block));
                Bytes theirs(read.begin() + static_cast<std::ptrdiff_t>(at),
                             read.begin() + static_cast<std::ptrdiff_t>(at + block));
                std::sort(ours.begin(), ours.end());
                std::sort(theirs.begin(), theirs.end());
                EXPECT_EQ(ours, theirs) << "block at " << at;
            }
            break;
        }
    }
}

// Each packet at the byte-rate time of its first byte in decoding order, or no time at all.
void ExpectTimes(const Case& c, const RealAudioFileParams& p, const rmtest::FfmpegStream& read) {
    uint64_t position = 0;
    for (size_t i = 0; i < read.Packets.size(); ++i) {
        const rmtest::FfmpegPacket& packet = read.Packets[i];
        if (c.Time == Times::None) {
            EXPECT_EQ(packet.Pts, 0) << "packet " << i;
            EXPECT_EQ(packet.Duration, 0) << "packet " << i;
            continue;
        }
        const auto expected = static_cast<int64_t>(position * 600000000 / p.BytesPerMinute);
        EXPECT_NEAR(packet.Pts, expected, kTickTolerance) << "packet " << i;
        position += packet.Data.size();
    }
}

TEST_P(RAWriterFfmpeg, ReadsWhatTheHeaderAnnounces) {
    const Case& c = GetParam();
    const RealAudioFileParams p = ParamsOf(c);
    ASSERT_FALSE(p.Data.empty()) << "no AC-3 from ffmpeg";
    const rmtest::FfmpegStream read = Read(c.Name, p);
    ASSERT_TRUE(read.Read) << read.Errors;
    EXPECT_EQ(read.CodecId, c.FfmpegCodec);
    EXPECT_EQ(read.SampleRate, p.SampleRate);
    EXPECT_EQ(read.Channels, p.Channels);
    ASSERT_FALSE(read.Packets.empty());
    for (size_t i = 0; i + 1 < read.Packets.size(); ++i) {
        EXPECT_EQ(read.Packets[i].Data.size(), c.PacketSize) << "packet " << i;
    }
    EXPECT_LE(read.Packets.back().Data.size(), c.PacketSize);
    ExpectOrder(c, p, Concatenated(read));
    ExpectTimes(c, p, read);
}

INSTANTIATE_TEST_SUITE_P(Codecs, RAWriterFfmpeg, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.Name); });

using RAWriterFfmpegFaults = FfmpegScratch;

TEST_F(RAWriterFfmpegFaults, ACutDownloadGivesTheWholeBlocksPresent) {
    RealAudioFileParams p = rmtest::RealAudioPreset(RealAudioCodec::Ra288, 4, 3);
    p.DataSize = static_cast<DWORD>(10 * p.Data.size());
    const rmtest::RealAudioFile file = rmtest::BuildRealAudioFile(p);
    const size_t block = rmtest::RealAudioUnitSize(p);
    const rmtest::FfmpegStream read =
        ReadBytes("cut", file.CutAt(file.DataOffset + 2 * block + block / 2));
    ASSERT_TRUE(read.Read) << read.Errors;
    const Bytes twoBlocks(p.Data.begin(), p.Data.begin() + static_cast<std::ptrdiff_t>(2 * block));
    EXPECT_EQ(Concatenated(read), rmtest::RealAudioDeinterleave(p, twoBlocks));
}

TEST_F(RAWriterFfmpegFaults, TheHeaderSizePlacesTheDataOfVersion3Only) {
    RealAudioFileParams v3 = rmtest::RealAudioPreset(RealAudioCodec::Lpcj, 3, 10);
    const size_t realSize = rmtest::BuildRealAudioFile(v3).DataOffset - 8;
    v3.HeaderSize = static_cast<DWORD>(realSize + 20);
    const rmtest::FfmpegStream read3 = Read("v3", v3);
    ASSERT_TRUE(read3.Read) << read3.Errors;
    EXPECT_EQ(Concatenated(read3), Bytes(v3.Data.begin() + 20, v3.Data.end()));

    RealAudioFileParams v4 = rmtest::RealAudioPreset(RealAudioCodec::Ra288, 4, 2);
    v4.HeaderSize = static_cast<DWORD>(rmtest::BuildRealAudioFile(v4).DataOffset - 16 + 20);
    const rmtest::FfmpegStream read4 = Read("v4", v4);
    ASSERT_TRUE(read4.Read) << read4.Errors;
    EXPECT_EQ(Concatenated(read4), rmtest::RealAudioDeinterleave(v4, v4.Data));
}

}  // namespace

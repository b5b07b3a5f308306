// The .ra writer's files read by ffmpeg as a black box: the codec, sample rate and channels the
// headers announce, and the audio as ffmpeg's demuxer hands it out, as RealAudioFfmpegCases.h
// records it (the filter's tests rely on that record).
#include "tests/support/FfmpegReader.h"
#include "realmedia/writer/RAWriter.h"
#include "tests/support/RealAudioFfmpegCases.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using rmtest::Bytes;
using rmtest::FfmpegOrder;
using rmtest::RealAudioCodec;
using rmtest::RealAudioFfmpegCase;
using rmtest::RealAudioFileParams;

// ffmpeg's times are in 1/90000 s: one tick either way.
constexpr int64_t kTickTolerance = 112;

// A scratch folder for the files, and real AC-3 from ffmpeg's encoder.
class FfmpegScratch : public ::testing::Test {
protected:
    // Runs once for each of the two suites built on this fixture, before their first test. Each
    // early return leaves Dir or Ac3 empty instead of reporting anything here; SetUp turns that
    // into a skip or a failure for each test.
    static void SetUpTestSuite() {
        if (!rmtest::FfmpegAvailable()) {
            return;
        }
        // mkdtemp overwrites the six X's in place, so the pattern must be a writable string, and
        // after the call it holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "rawriterffXXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            return;
        }
        Dir = pattern;
        // Real AC-3 for dnet: its parser cuts frames by their headers, so Filler would not do.
        Ac3 = rmtest::FfmpegAc3((Dir / "sine.ac3").string());
    }
    // The error_code overload of remove_all reports a failed removal through its argument, so a
    // leftover file cannot make the teardown throw.
    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(Dir, ignored);
    }
    // Without ffmpeg the tests are skipped. With ffmpeg present, an empty folder path or empty
    // AC-3 means the suite's setup failed, and that fails the test.
    void SetUp() override {
        if (!rmtest::FfmpegAvailable()) {
            GTEST_SKIP() << "ffmpeg is not installed";
        }
        ASSERT_FALSE(Dir.empty()) << "no scratch folder";
        ASSERT_FALSE(Ac3.empty()) << "no AC-3 from ffmpeg";
    }

    static rmtest::FfmpegStream Read(const std::string& name, const RealAudioFileParams& params) {
        return ReadBytes(name, rmtest::BuildRealAudioFile(params).File);
    }
    // The stream is a temporary, destroyed at the end of its statement, so the file is flushed and
    // closed before ffmpeg opens it. Tests sharing a name within a suite would overwrite each
    // other's file.
    static rmtest::FfmpegStream ReadBytes(const std::string& name, const Bytes& bytes) {
        const fs::path path = Dir / (name + ".ra");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return rmtest::FfmpegReadStream(path.string());
    }

    // Static because SetUpTestSuite fills them before a test object exists.
    static inline fs::path Dir;
    static inline Bytes Ac3;
};

class RAWriterFfmpeg : public FfmpegScratch,
                       public ::testing::WithParamInterface<RealAudioFfmpegCase> {};

// Compares the bytes ffmpeg handed out with the stored data after applying the reordering that the
// case records for its codec.
void ExpectOrder(const RealAudioFfmpegCase& c, const RealAudioFileParams& p, const Bytes& read) {
    switch (c.Order) {
        case FfmpegOrder::AsStored:
            EXPECT_EQ(read, p.Data);
            break;
        case FfmpegOrder::PairsSwapped:
            EXPECT_EQ(read, rmtest::SwapBytePairs(p.Data));
            break;
        case FfmpegOrder::Deinterleaved:
            EXPECT_EQ(read, rmtest::RealAudioDeinterleave(p, p.Data));
            // If de-interleaving left this data unchanged, the check above could not tell the two
            // orders apart.
            EXPECT_NE(read, p.Data) << "the blocks are interleaved";
            break;
        case FfmpegOrder::SameBytesPerBlock: {
            ASSERT_EQ(read.size(), p.Data.size());
            EXPECT_NE(read, p.Data);
            // Sorting each block hides moves inside it but still shows a byte value that turned up
            // in another block.
            const size_t block = rmtest::RealAudioUnitSize(p);
            EXPECT_EQ(rmtest::SortedBlocks(read, block), rmtest::SortedBlocks(p.Data, block));
            break;
        }
    }
}

// Each packet at the byte-rate time of its first byte in decoding order, or no time at all.
void ExpectTimes(const RealAudioFfmpegCase& c, const RealAudioFileParams& p,
                 const rmtest::FfmpegStream& read) {
    // Counts the bytes of the packets before the current one. It is 64 bits wide because the
    // product below passes 32 bits from the eighth byte on.
    uint64_t position = 0;
    for (size_t i = 0; i < read.Packets.size(); ++i) {
        const rmtest::FfmpegPacket& packet = read.Packets[i];
        if (!c.FfmpegTimes) {
            EXPECT_EQ(packet.Pts, 0) << "packet " << i;
            EXPECT_EQ(packet.Duration, 0) << "packet " << i;
            continue;
        }
        // 600000000 is one minute in 100 ns units. At 60000 bytes per minute, a packet starting at
        // byte 1000 is due at 10000000, one second. One tick of 1/90000 s is 111.1 such units,
        // hence the tolerance of 112.
        const auto expected = static_cast<int64_t>(position * 600000000 / p.BytesPerMinute);
        EXPECT_NEAR(packet.Pts, expected, kTickTolerance) << "packet " << i;
        position += packet.Data.size();
    }
}

TEST_P(RAWriterFfmpeg, ReadsWhatTheHeaderAnnounces) {
    const RealAudioFfmpegCase& c = GetParam();
    const RealAudioFileParams p = rmtest::RealAudioFfmpegFile(c, Ac3);
    const rmtest::FfmpegStream read = Read(c.Name, p);
    ASSERT_TRUE(read.Read) << read.Errors;
    EXPECT_EQ(read.CodecId, c.FfmpegCodec);
    EXPECT_EQ(read.SampleRate, p.SampleRate);
    EXPECT_EQ(read.Channels, p.Channels);
    ASSERT_FALSE(read.Packets.empty());
    // The last packet is left out here because it may be shorter; the check after the loop only
    // bounds its size.
    for (size_t i = 0; i + 1 < read.Packets.size(); ++i) {
        EXPECT_EQ(read.Packets[i].Data.size(), c.PacketSize) << "packet " << i;
    }
    EXPECT_LE(read.Packets.back().Data.size(), c.PacketSize);
    ExpectOrder(c, p, rmtest::Concatenated(read.Packets));
    ExpectTimes(c, p, read);
}

INSTANTIATE_TEST_SUITE_P(Codecs, RAWriterFfmpeg,
                         ::testing::ValuesIn(rmtest::RealAudioFfmpegCases()),
                         [](const auto& test) { return std::string(test.param.Name); });

using RAWriterFfmpegFaults = FfmpegScratch;

// The header claims ten times the data, and the file ends halfway into the third block. With
// blocks of 12 x 228 = 2736 bytes, 6840 bytes are present and the first 5472 must come out.
TEST_F(RAWriterFfmpegFaults, ACutDownloadGivesTheWholeBlocksPresent) {
    RealAudioFileParams p = rmtest::RealAudioPreset(RealAudioCodec::Ra288, 4, 3);
    p.DataSize = static_cast<DWORD>(10 * p.Data.size());
    const rmtest::RealAudioFile file = rmtest::BuildRealAudioFile(p);
    const size_t block = rmtest::RealAudioUnitSize(p);
    const rmtest::FfmpegStream read =
        ReadBytes("cut", file.CutAt(file.DataOffset + 2 * block + block / 2));
    ASSERT_TRUE(read.Read) << read.Errors;
    const Bytes twoBlocks(p.Data.begin(), p.Data.begin() + static_cast<std::ptrdiff_t>(2 * block));
    EXPECT_EQ(rmtest::Concatenated(read.Packets), rmtest::RealAudioDeinterleave(p, twoBlocks));
}

TEST_F(RAWriterFfmpegFaults, TheHeaderSizePlacesTheDataOfVersion3Only) {
    RealAudioFileParams v3 = rmtest::RealAudioPreset(RealAudioCodec::Lpcj, 3, 10);
    // The version 3 size field counts from byte 8. Adding 20 to the true size makes ffmpeg start
    // 20 bytes into the audio, so the first 20 bytes are missing from what it reads.
    const size_t realSize = rmtest::BuildRealAudioFile(v3).DataOffset - 8;
    v3.HeaderSize = static_cast<DWORD>(realSize + 20);
    const rmtest::FfmpegStream read3 = Read("v3", v3);
    ASSERT_TRUE(read3.Read) << read3.Errors;
    EXPECT_EQ(rmtest::Concatenated(read3.Packets), Bytes(v3.Data.begin() + 20, v3.Data.end()));

    RealAudioFileParams v4 = rmtest::RealAudioPreset(RealAudioCodec::Ra288, 4, 2);
    // Version 4 counts from byte 16. The same excess of 20 changes nothing here: all the data
    // still comes out, de-interleaved.
    v4.HeaderSize = static_cast<DWORD>(rmtest::BuildRealAudioFile(v4).DataOffset - 16 + 20);
    const rmtest::FfmpegStream read4 = Read("v4", v4);
    ASSERT_TRUE(read4.Read) << read4.Errors;
    EXPECT_EQ(rmtest::Concatenated(read4.Packets), rmtest::RealAudioDeinterleave(v4, v4.Data));
}

}  // namespace

// rmsplit repair's copy run in this process, over readers in memory: a read that fails part way
// leaves neither OUT nor the temporary file, and an index kept partly in its temporary file is
// written exactly as one kept in memory.
#include "tools/rmsplit/repair/IndexBuilder.h"
#include "tools/rmsplit/repair/RepairCopy.h"
#include "realmedia/container/RMFile.h"
#include "tests/support/MemoryAsyncReader.h"
#include "tests/tools/rmsplit/RepairCases.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using rmtest::Bytes;

class RepairFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "rmrepairXXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        Dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(Dir, ignored);
    }
    bool Empty() const { return fs::directory_iterator(Dir) == fs::directory_iterator(); }

    fs::path Dir;
};

// The SyncRead calls a parse of the file's headers makes.
size_t ParseCalls(const Bytes& file) {
    ComRef<MemoryAsyncReader> reader = MemoryAsyncReader::Create(file);
    HRESULT hr = E_FAIL;
    CRMFile parsed(reader.Get(), hr);
    EXPECT_TRUE(SUCCEEDED(hr));
    return reader->CallCount();
}

TEST_F(RepairFileTest, AReadThatFailsPartWayLeavesNothing) {
    const Bytes file = rmsplit_test::HealthyWriterFile(3, false);
    const size_t parse = ParseCalls(file);
    // The first read after the headers; one in the first chunk's data; one far into it.
    for (const size_t after : {size_t{0}, size_t{3}, size_t{40}}) {
        SCOPED_TRACE("failing from read " + std::to_string(parse + after));
        ComRef<MemoryAsyncReader> reader = MemoryAsyncReader::Create(file);
        reader->FailSyncReadsFrom(parse + after, E_FAIL);
        rmsplit::ReaderInput input(reader.Get(), "in.rm");
        rmsplit::RepairSummary summary;
        std::string error;
        const rmsplit::RepairResult result = rmsplit::RepairFile(
            reader.Get(), input, (Dir / "out.rm").string(), {.InputName = "in.rm"}, summary, error);
        EXPECT_EQ(result, rmsplit::RepairResult::Failed);
        EXPECT_EQ(error.rfind("in.rm: cannot be read", 0), 0u) << error;
        EXPECT_TRUE(Empty());
    }
}

TEST_F(RepairFileTest, WritesOverReadersInMemoryAsOverFiles) {
    const Bytes file = rmsplit_test::HealthyWriterFile(3, false);
    ComRef<MemoryAsyncReader> reader = MemoryAsyncReader::Create(file);
    rmsplit::ReaderInput input(reader.Get(), "in.rm");
    rmsplit::RepairSummary summary;
    std::string error;
    ASSERT_EQ(rmsplit::RepairFile(reader.Get(), input, (Dir / "out.rm").string(),
                                  {.InputName = "in.rm"}, summary, error),
              rmsplit::RepairResult::Written)
        << error;
    std::ifstream in(Dir / "out.rm", std::ios::binary);
    const Bytes copy{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(static_cast<LONGLONG>(copy.size()), summary.Size);
    EXPECT_EQ(summary.Packets, rmtest::MapHealthyFile(file).Packets.size());
    EXPECT_EQ(rmtest::MapHealthyFile(copy).Packets.size(), summary.Packets);
}

// The bytes an index builder writes for `packets` (stream, time, key) when it keeps at most
// `memory` entries in memory.
Bytes IndexBytes(const fs::path& path, size_t memory,
                 const std::vector<std::tuple<WORD, DWORD, bool>>& packets) {
    rmsplit::IndexBuilder index({{0, rmsplit::IndexRule::KeyFrames},
                                 {1, rmsplit::IndexRule::Spaced},
                                 {2, rmsplit::IndexRule::None}},
                                memory);
    DWORD number = 0;
    for (const auto& [stream, ms, key] : packets) {
        EXPECT_TRUE(index.Add(stream, ms, key, 1000 + 100 * number, number));
        ++number;
    }
    rmsplit::RepairOutput out;
    EXPECT_TRUE(out.Create(path.string()));
    EXPECT_TRUE(index.Write(out)) << index.Error();
    EXPECT_EQ(out.Position(), index.Bytes());
    EXPECT_TRUE(out.Commit(true));
    std::ifstream in(path, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(RepairFileTest, AnIndexKeptInItsTemporaryFileIsWrittenAsOneKeptInMemory) {
    std::vector<std::tuple<WORD, DWORD, bool>> packets;
    for (DWORD i = 0; i < 400; ++i) {
        packets.emplace_back(0, i * 40, i % 10 == 0);
        packets.emplace_back(0, i * 40, i % 10 == 0);  // the frame's second packet
        packets.emplace_back(1, i * 40 + 20, true);
        packets.emplace_back(2, i * 40 + 30, true);
    }
    const Bytes kept = IndexBytes(Dir / "memory.bin", 1 << 20, packets);
    EXPECT_EQ(IndexBytes(Dir / "spilled.bin", 3, packets), kept);
    // Two chunks: 40 video key frames and an audio entry every 2 s (8 of 16 s); none for the
    // stream of no kind.
    const size_t video = 20 + 14 * 40;
    ASSERT_EQ(kept.size(), video + 20 + 14 * 8);
    EXPECT_EQ(Bytes(kept.begin(), kept.begin() + 4), (Bytes{'I', 'N', 'D', 'X'}));
    EXPECT_EQ(kept[video + 15], 1) << "the second chunk's stream";
    EXPECT_EQ((kept[16] << 24) | (kept[17] << 16) | (kept[18] << 8) | kept[19],
              static_cast<int>(video))
        << "the first chunk's next index offset";
}

}  // namespace

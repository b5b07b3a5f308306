// Where a run starts: the data chunk and the file position.
#include "realmedia/splitter/DemuxStart.h"
#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

namespace {

// Two data chunks: 100 packets from position 1000, 80 packets from position 50000.
const std::vector<RMDataChunkInfo> kChunks{{1000, 100, 0}, {50000, 80, 0}};
// Key frames at 0, 2000 and 4000 ms in the first chunk, 6000 ms in the second.
constexpr LONGLONG kBeyond4GiB = (LONGLONG{1} << 32) + 123456;
const std::vector<RMIndexEntry> kIndex{
    {0, 1000, 0}, {2000, 9000, 40}, {4000, 20000, 70}, {6000, 60000, 150}};

struct StartCase {
    std::string Name;
    std::vector<RMDataChunkInfo> Chunks;
    std::vector<RMIndexEntry> Index;
    REFERENCE_TIME Start;
    std::optional<size_t> Chunk;
    LONGLONG ResumePos;
};

class DemuxStartTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(DemuxStartTest, FindsTheLatestIndexEntryAtOrBeforeTheTime) {
    const StartCase& c = GetParam();
    const DemuxStart start = FindDemuxStart(c.Chunks, c.Index, c.Start);
    EXPECT_EQ(start.Chunk, c.Chunk);
    EXPECT_EQ(start.ResumePos, c.ResumePos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DemuxStartTest,
    ::testing::Values(
        StartCase{"ZeroStartsAtTheData", kChunks, kIndex, 0, 0, 1000},
        StartCase{"NegativeStartsAtTheData", kChunks, kIndex, -50000000, 0, 1000},
        StartCase{"ThreeSecondsTakesTheEntryAtTwo", kChunks, kIndex, 30000000, 0, 9000},
        StartCase{"ExactlyAnEntry", kChunks, kIndex, 40000000, 0, 20000},
        StartCase{"JustBeforeAnEntry", kChunks, kIndex, 39999999, 0, 9000},
        StartCase{"AnEntryInTheSecondChunk", kChunks, kIndex, 70000000, 1, 60000},
        StartCase{"BeforeTheFirstEntry", kChunks, {{500, 9000, 40}}, 4000000, 0, 1000},
        StartCase{"NoIndex", kChunks, {}, 30000000, 0, 1000},
        StartCase{"EntryBeforeEveryChunk", kChunks, {{2000, 500, 0}}, 30000000, 0, 1000},
        // Entries are searched from the last: an entry out of order at the end wins.
        StartCase{"LastMatchingEntryWins",
                  kChunks,
                  {{0, 1000, 0}, {2900, 12000, 50}, {1000, 5000, 10}},
                  30000000,
                  0,
                  5000},
        // Packet numbers depend on counts, which lie: an entry starts at its position whatever its
        // number says.
        StartCase{"PacketNumberBeyondItsChunk", kChunks, {{2000, 9000, 140}}, 30000000, 0, 9000},
        StartCase{"PacketNumberBeforeItsChunk", kChunks, {{2000, 60000, 20}}, 30000000, 1, 60000},
        // Positions are 64-bit: a chunk and an entry beyond 4 GiB.
        StartCase{"AChunkBeyond4GiB",
                  {{1000, 100, 0}, {kBeyond4GiB, 80, 0}},
                  {{0, 1000, 0}, {6000, kBeyond4GiB + 4000, 150}},
                  70000000,
                  1,
                  kBeyond4GiB + 4000},
        // Entries whose packets lie outside the data (between two chunks, after the last) are
        // no place to read from: the latest entry before them that is inside is taken.
        StartCase{"AnEntryBetweenChunksIsPassedOver",
                  {{1000, 100, 0, 0, 30000}, {50000, 80, 0}},
                  {{0, 1000, 0}, {2000, 9000, 40}, {4000, 40000, 70}},
                  50000000,
                  0,
                  9000},
        StartCase{"AnEntryAfterTheDataIsPassedOver",
                  {{1000, 100, 0, 0, 30000}},
                  {{0, 1000, 0}, {2000, 9000, 40}, {4000, 30000, 70}},
                  50000000,
                  0,
                  9000},
        StartCase{"NoDataChunks", {}, kIndex, 30000000, std::nullopt, 0},
        StartCase{"NoDataChunksAtZero", {}, {}, 0, std::nullopt, 0}),
    CaseName());

}  // namespace

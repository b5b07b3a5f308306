// The container model of files beyond 4 GiB (sparse layouts served by SparseAsyncReader): data
// chunks at their 64-bit positions, a data chunk whose 32-bit size field wrapped taken to its
// real end, index offsets whose 32-bit fields wrapped given their high part back. And how the
// header walk takes a data chunk's size in small files: where it ends, and what it reads after.
#include "realmedia/container/RMIndexScan.h"
#include "tests/realmedia/container/Parsed.h"
#include "tests/support/CaseName.h"
#include "tests/support/LargeRMFile.h"
#include "tests/support/SparseAsyncReader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using rmtest::Bytes;
using rmtest::LargeLayout;
using rmtest::LargeRMFile;
using rmtest::LargeRMPacket;
using rmtest::RMWriter;

struct LargeParsed {
    ComRef<SparseAsyncReader> Source;
    HRESULT Outcome = E_UNEXPECTED;
    std::unique_ptr<CRMFile> File;
};

LargeParsed ParseLarge(const rmtest::SparseFile& file) {
    LargeParsed parsed;
    parsed.Source = SparseAsyncReader::Create(file);
    parsed.File = std::make_unique<CRMFile>(parsed.Source.Get(), parsed.Outcome);
    return parsed;
}

struct LayoutCase {
    std::string Name;
    rmtest::LargeRMParams Params;
    friend void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.Name; }
};

class LargeFileModel : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LargeFileModel, KeepsEveryPositionBeyond4GiB) {
    const LargeRMFile large = rmtest::BuildLargeRMFile(GetParam().Params);
    ASSERT_GT(large.SecondStretch, rmtest::k4GiB);
    LargeParsed p = ParseLarge(large.File);
    ASSERT_EQ(p.Outcome, S_OK);
    EXPECT_EQ(p.File->TotalLength(), large.File.Size);
    // Opening reads the headers and a chunk header here and there, not the gigabytes between.
    EXPECT_LT(p.Source->BytesRead(), 64u * 1024);

    ASSERT_EQ(p.File->DataChunks.size(), large.DataChunks.size());
    for (size_t c = 0; c < large.DataChunks.size(); ++c) {
        SCOPED_TRACE("data chunk " + std::to_string(c));
        EXPECT_EQ(p.File->DataChunks[c].FirstPacketPos, large.DataChunks[c].FirstPacket);
        EXPECT_EQ(p.File->DataChunks[c].End, large.DataChunks[c].End);
    }
    if (GetParam().Params.Layout == LargeLayout::WrappedChunk) {
        EXPECT_EQ(p.File->DataChunks[0].StoredSize, large.StoredDataSize);
        EXPECT_LT(large.StoredDataSize, large.File.Size - rmtest::k4GiB) << "the size wrapped";
    }

    // The index chunk's entries at the positions of their key frames, 4 GiB on for those it
    // stored the low bits of.
    std::vector<std::pair<DWORD, LONGLONG>> want, got;
    if (GetParam().Params.Index) {
        for (const LargeRMPacket& packet : large.Packets) {
            if (packet.Stream == 0 && packet.Key) {
                want.emplace_back(packet.TimestampMs, packet.Offset);
            }
        }
    }
    for (const RMIndexEntry& e : p.File->IndexEntries) {
        got.emplace_back(e.TimestampMs, e.FileOffset);
    }
    EXPECT_EQ(got, want);

    // Every packet beyond 4 GiB reads at its position.
    for (const LargeRMPacket& packet : large.Packets) {
        if (packet.Offset < large.SecondStretch) {
            continue;
        }
        p.File->Seek(packet.Offset);
        RMMediaPacket record;
        ASSERT_EQ(p.File->ReadPacket(record, RMPacketRead::WithPayload), S_OK);
        EXPECT_EQ(record.StreamNumber, packet.Stream);
        EXPECT_EQ(record.TimestampMs, packet.TimestampMs);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LargeFileModel,
    ::testing::Values(
        LayoutCase{"SkippedChunks", {.Layout = LargeLayout::SkippedChunks}},
        LayoutCase{"SkippedChunksWithIndex", {.Layout = LargeLayout::SkippedChunks, .Index = true}},
        LayoutCase{"WrappedChunkEndingTheFile", {.Layout = LargeLayout::WrappedChunk}},
        LayoutCase{"WrappedChunkAsFfmpegWritesIt",
                   {.Layout = LargeLayout::WrappedChunk, .SizeExcess = 10}},
        LayoutCase{"WrappedChunkWithIndex", {.Layout = LargeLayout::WrappedChunk, .Index = true}}),
    CaseName());

}  // namespace

namespace {

TEST(LargeFileIndex, EntriesWhoseLowBitsLieOutsideTheDataAreMovedOnToWhereTheDataIs) {
    // An index of the second stretch alone, which no earlier entry shows to have wrapped: the
    // low bits fall between the data chunks, 4 GiB on they are the key frames. An entry that is
    // outside the data either way stays as stored.
    LargeRMFile large = rmtest::BuildLargeRMFile({.Layout = LargeLayout::SkippedChunks});
    const DWORD betweenChunks = static_cast<DWORD>(large.DataChunks[0].End + 5);
    std::vector<rmtest::IndexEntryParams> entries{{0, 0, betweenChunks, 0}};
    std::vector<LONGLONG> want{betweenChunks};
    for (const LargeRMPacket& packet : large.Packets) {
        if (packet.Stream == 0 && packet.Key && packet.Offset >= large.SecondStretch) {
            entries.push_back({0, packet.TimestampMs,
                               static_cast<DWORD>(packet.Offset - rmtest::k4GiB), packet.Number});
            want.push_back(packet.Offset);
        }
    }
    RMWriter index;
    index.Index({.StreamNumber = 0, .Entries = entries});
    large.File.Pieces.push_back({large.File.Size, index.Build()});
    large.File.Size += static_cast<LONGLONG>(index.Size());

    LargeParsed p = ParseLarge(large.File);
    ASSERT_EQ(p.Outcome, S_OK);
    std::vector<LONGLONG> got;
    for (const RMIndexEntry& e : p.File->IndexEntries) {
        got.push_back(e.FileOffset);
    }
    EXPECT_EQ(got, want);
}

TEST(LargeFileIndex, EntriesOfAFileBelow4GiBKeepTheirStoredOffsets) {
    // Out of order and outside the data, but there is no later 4 GiB for them to lie in.
    RMWriter w;
    w.FileHeader().Properties({});
    w.MediaProperties({.StreamNumber = 0, .MimeType = kRealVideoMimeType});
    w.Data({.Packets = {{.TimestampMs = 0, .Flags = rmtest::kKeyFrame, .Payload = Bytes(40)},
                        {.TimestampMs = 100, .Flags = rmtest::kKeyFrame, .Payload = Bytes(40)}}});
    const DWORD first = static_cast<DWORD>(w.Packets()[0].Offset);
    const DWORD second = static_cast<DWORD>(w.Packets()[1].Offset);
    w.Index({.StreamNumber = 0,
             .Entries = {{0, 100, second, 1}, {0, 0, first, 0}, {0, 200, 0xFFFFFF00u, 2}}});
    Parsed p = Parse(w);
    ASSERT_EQ(p.Outcome, S_OK);
    std::vector<LONGLONG> got;
    for (const RMIndexEntry& e : p.File->IndexEntries) {
        got.push_back(e.FileOffset);
    }
    EXPECT_EQ(got, (std::vector<LONGLONG>{second, first, 0xFFFFFF00u}));
}

// What follows a data chunk in a small file, and where its size field makes it end.
enum class ExpectedEnd { WhereTheRestBegins, AtTheEndOfTheFile };

struct ExtentCase {
    std::string Name;
    // The size field instead of the chunk's size, counted from it: +1000 runs past the end.
    std::optional<LONGLONG> SizeChange;
    std::optional<DWORD> Size;  // the size field itself
    Bytes Rest;                 // after the chunk's packets, before an index chunk
    ExpectedEnd End;
    bool IndexRead;  // the index chunk after the rest
    friend void PrintTo(const ExtentCase& c, std::ostream* os) { *os << c.Name; }
};

class DataChunkExtent : public ::testing::TestWithParam<ExtentCase> {};

TEST_P(DataChunkExtent, EndsWhereAChunkBeginsOrAtTheEndOfTheFile) {
    const ExtentCase& c = GetParam();
    std::vector<rmtest::PacketParams> packets{
        {.TimestampMs = 0, .Flags = rmtest::kKeyFrame, .Payload = rmtest::Filler(100, 1)},
        {.TimestampMs = 40, .Payload = rmtest::Filler(100, 2)}};
    // 80 bytes before the packets' end: what reads as a chunk of another name, 30 bytes long.
    const Bytes lookalike = rmtest::ByteBuffer().U32(RMChunkId("ABCD")).U32(30).Take();
    std::copy(lookalike.begin(), lookalike.end(), packets[1].Payload.begin() + 20);
    size_t packetBytes = 18;
    for (const auto& packet : packets) {
        packetBytes += 12 + packet.Payload.size();
    }
    RMWriter w;
    w.FileHeader().Properties({});
    w.MediaProperties({.StreamNumber = 0, .MimeType = kRealVideoMimeType});
    std::optional<DWORD> size = c.Size;
    if (c.SizeChange) {
        size = static_cast<DWORD>(static_cast<LONGLONG>(packetBytes) + *c.SizeChange);
    }
    w.Data({.Packets = packets, .Header = {.Size = size}});
    const LONGLONG restAt = static_cast<LONGLONG>(w.Size());
    w.Raw(c.Rest);
    w.Index({.StreamNumber = 0, .Entries = w.KeyFrameIndex(0)});

    Parsed p = Parse(w);
    ASSERT_EQ(p.Outcome, S_OK);
    ASSERT_EQ(p.File->DataChunks.size(), 1u);
    const LONGLONG end =
        c.End == ExpectedEnd::WhereTheRestBegins ? restAt : static_cast<LONGLONG>(w.Size());
    EXPECT_EQ(p.File->DataChunks[0].End, end);
    EXPECT_EQ(DataChunkEnd(p.File->DataChunks, 0), end);
    EXPECT_EQ(p.File->IndexEntries.size(), c.IndexRead ? 1u : 0u);
    EXPECT_TRUE(p.ReadOnlyInside());
}

Bytes TailChunk() {
    return RMWriter().Chunk(RMChunkId("TAIL"), Bytes(20)).Build();
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, DataChunkExtent,
    ::testing::Values(
        ExtentCase{"RightAndAnIndexFollows", {}, {}, {}, ExpectedEnd::WhereTheRestBegins, true},
        // A chunk this parser does not know, where the size says the data ends, ends it too.
        ExtentCase{"RightAndAChunkOfAnotherNameFollows",
                   {},
                   {},
                   TailChunk(),
                   ExpectedEnd::WhereTheRestBegins,
                   true},
        // Where the size points, nothing begins: the packets run to the end of the file, and
        // nothing after them can be found.
        ExtentCase{"RightButNoChunkBeginsThere",
                   {},
                   {},
                   Bytes(30, 0x01),
                   ExpectedEnd::AtTheEndOfTheFile,
                   false},
        ExtentCase{"IntoThePackets", -150, {}, {}, ExpectedEnd::AtTheEndOfTheFile, false},
        // There the payload reads as a chunk of another name, but no chunk follows it.
        ExtentCase{"IntoThePacketsWhereTheyReadAsAChunk",
                   -80,
                   {},
                   {},
                   ExpectedEnd::AtTheEndOfTheFile,
                   false},
        ExtentCase{"Zero", {}, 0, {}, ExpectedEnd::AtTheEndOfTheFile, false},
        ExtentCase{"PastTheEndOfTheFile", 1000, {}, {}, ExpectedEnd::AtTheEndOfTheFile, false}),
    CaseName());

}  // namespace

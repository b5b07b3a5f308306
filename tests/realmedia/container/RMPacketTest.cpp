/*
 * Checks how ReadPacket decodes a media packet header, fills or skips the payload, moves the file
 * position and reports truncation and source errors. The tests write a file in memory with
 * RMWriter, parse it, seek to a packet and then compare decoded fields and Tell with what was
 * written. The offsets recorded by the writer serve as the reference for positions. Position
 * carries over from one ReadPacket call to the next, so a wrong advance in one read makes the
 * following checks fail. The last two tests go beyond one chunk and check walking by PacketCount
 * and lookup through an index entry.
 */
#include "tests/realmedia/container/Parsed.h"
#include "tests/support/CaseName.h"
#include "realmedia/writer/SampleFile.h"

#include <gtest/gtest.h>

namespace {

using rmtest::Bytes;
using rmtest::PacketParams;
using rmtest::RMWriter;

// Copies the packet's payload into a Bytes so that it can be compared directly with the expected
// bytes.
Bytes Payload(const RMMediaPacket& packet) {
    return Bytes(packet.Payload.begin(), packet.Payload.end());
}

// A file whose single data chunk holds `packets`; positioned at the first packet.
struct PacketFile {
    // Bytes from cutAfter onward are dropped from the built file, while Written still lists the
    // packets in full. That is why a test can ask for the start of a packet whose end is gone.
    explicit PacketFile(const std::vector<PacketParams>& packets, size_t cutAfter = SIZE_MAX) {
        RMWriter w;
        w.FileHeader({});
        w.Data({.Packets = packets});
        Written = w.Packets();
        P = Parse(w.BuildCutAt(cutAfter));
        // Accepts success codes other than S_OK, which a cut file may give. A fatal ASSERT can't
        // be used in a constructor, because it expands to a return statement.
        EXPECT_GE(P.Outcome, 0);
        P.File->Seek(P.File->DataChunks.at(0).FirstPacketPos);
    }
    LONGLONG Start(size_t i) const { return static_cast<LONGLONG>(Written.at(i).Offset); }
    CRMFile& File() { return *P.File; }

    Parsed P;
    std::vector<rmtest::WrittenPacket> Written;
};

// PacketLength is the value stored in the header and counts the 12 header bytes, so 112 stands for
// 100 payload bytes. ExpectedPayload must not exceed PayloadBytes, because the test takes that
// many bytes from the front of the written payload.
struct LengthCase {
    const char* Name;
    WORD PacketLength;
    size_t PayloadBytes;  // bytes actually written after the header
    size_t ExpectedPayload;
    LONGLONG ExpectedAdvance;
};

class ReadPacketLength : public ::testing::TestWithParam<std::tuple<LengthCase, RMPacketRead>> {};

TEST_P(ReadPacketLength, AdvancesByTheStoredLengthWithOrWithoutPayload) {
    const auto& [c, read] = GetParam();
    const Bytes payload = rmtest::Filler(c.PayloadBytes);
    // Length sets the stored length apart from the real payload size, which lets the 5 case be
    // written at all. The second packet uses different field values, so decoding the wrong header
    // would show.
    PacketFile f(
        {{.StreamNumber = 3, .TimestampMs = 40, .Payload = payload, .Length = c.PacketLength},
         {.StreamNumber = 4, .TimestampMs = 80, .Payload = Bytes(100)}});
    RMMediaPacket packet;
    ASSERT_EQ(f.File().ReadPacket(packet, read), S_OK);
    EXPECT_EQ(packet.PacketLength, c.PacketLength);
    EXPECT_EQ(packet.StreamNumber, 3);
    EXPECT_EQ(packet.TimestampMs, 40u);
    // Both read modes must end at the same place. With the first packet at 36, a stored length of
    // 112 leads to 148, while a stored length of 5 leads to 48, just past the header.
    EXPECT_EQ(f.File().Tell(), f.Start(0) + c.ExpectedAdvance);
    if (read == RMPacketRead::WithPayload) {
        EXPECT_EQ(Payload(packet), Bytes(payload.begin(), payload.begin() + c.ExpectedPayload));
    }
}

// A length below 12 takes the packet as its header alone; the bytes after it are read as the
// next header, so the files here put a packet's worth of bytes where the next header is looked for.
INSTANTIATE_TEST_SUITE_P(
    Lengths, ReadPacketLength,
    ::testing::Combine(::testing::Values(LengthCase{"Hundred", 112, 100, 100, 112},
                                         LengthCase{"HeaderOnly", 12, 0, 0, 12},
                                         LengthCase{"BelowHeader", 5, 0, 0, 12}),
                       ::testing::Values(RMPacketRead::HeaderOnly, RMPacketRead::WithPayload)),
    [](const auto& param) {
        // GoogleTest needs unique parameter names without spaces or punctuation, so the case name
        // and read mode are joined, as in HundredSkipped.
        return std::string(std::get<0>(param.param).Name) +
               (std::get<1>(param.param) == RMPacketRead::WithPayload ? "WithPayload" : "Skipped");
    });

TEST(ReadPacket, OtherVersionIsNoHeaderAndConsumesTwoBytes) {
    PacketFile f({{.Version = 2,
                   .StreamNumber = 3,
                   .TimestampMs = 40,
                   .Flags = 2,
                   .Payload = Bytes(20, 0xAA)}});
    RMMediaPacket packet;
    // Leftover content from an earlier read, which the call has to clear even though it finds no
    // usable header.
    packet.Payload.assign(5, 1);
    ASSERT_EQ(f.File().ReadPacket(packet, RMPacketRead::WithPayload), S_OK);
    EXPECT_EQ(packet.StreamNumber, 0xFFFF);
    EXPECT_EQ(packet.PacketLength, 0);
    EXPECT_EQ(packet.TimestampMs, 0u);
    EXPECT_EQ(packet.Flags, 0);
    EXPECT_TRUE(packet.Payload.empty());
    // Just the two-byte version field is consumed, so the next read would start inside this
    // packet, at its length field.
    EXPECT_EQ(f.File().Tell(), f.Start(0) + 2);
}

// The multi-byte timestamp has four different bytes, so a wrong byte order or a shifted field
// would change the result.
TEST(ReadPacket, VersionOneHasTheSameLayout) {
    PacketFile f({{.Version = 1,
                   .StreamNumber = 9,
                   .TimestampMs = 0x01020304,
                   .Reserved = 0x55,
                   .Flags = 0x03,
                   .Payload = {1, 2, 3}}});
    RMMediaPacket packet;
    ASSERT_EQ(f.File().ReadPacket(packet, RMPacketRead::WithPayload), S_OK);
    EXPECT_EQ(packet.StreamNumber, 9);
    EXPECT_EQ(packet.TimestampMs, 0x01020304u);
    EXPECT_EQ(packet.Reserved, 0x55);
    EXPECT_EQ(packet.Flags, 0x03);
    EXPECT_EQ(Payload(packet), (Bytes{1, 2, 3}));
}

TEST(ReadPacket, KeyFrameIsBitOneOfFlags) {
    // 0xFD has every bit set except bit one and must not count as a key frame; 2, 3 and 0xFF must.
    // This rules out testing for nonzero flags or for equality with 2.
    for (BYTE flags : {0, 1, 2, 3, 0xFD, 0xFF}) {
        PacketFile f(std::vector<PacketParams>{{.Flags = flags}});
        RMMediaPacket packet;
        ASSERT_EQ(f.File().ReadPacket(packet, RMPacketRead::HeaderOnly), S_OK);
        // The conversion to int makes a failure message print the flags as a number instead of a
        // character.
        EXPECT_EQ(packet.IsKeyFrame(), (flags & 2) != 0) << int{flags};
    }
}

TEST(ReadPacket, CutInsideThePayload) {
    // The sum is 98: the packet starts at 36, its payload at 48, and 50 of the 100 payload bytes
    // remain.
    const size_t cut = 18 /* .RMF */ + 18 /* DATA header */ + 12 + 50;
    {
        PacketFile f({{.StreamNumber = 1, .Payload = Bytes(100, 7)}}, cut);
        RMMediaPacket packet;
        EXPECT_EQ(f.File().ReadPacket(packet, RMPacketRead::WithPayload), S_FALSE);
        EXPECT_TRUE(f.P.ReadOnlyInside());
    }
    {
        // Skipping succeeds where reading the payload gives S_FALSE. The packet would end at 148,
        // but the position stops at the file end, 98, and the truncation shows up on the next
        // read.
        PacketFile f({{.StreamNumber = 1, .Payload = Bytes(100, 7)}}, cut);
        RMMediaPacket packet;
        EXPECT_EQ(f.File().ReadPacket(packet, RMPacketRead::HeaderOnly), S_OK);
        EXPECT_EQ(f.File().Tell(), static_cast<LONGLONG>(cut));
        EXPECT_EQ(f.File().ReadPacket(packet, RMPacketRead::HeaderOnly), S_FALSE);
    }
}

TEST(ReadPacket, CutInsideTheHeader) {
    // Leaves 7 of the 12 header bytes, so the version, length and stream fields are present but
    // the timestamp is incomplete.
    PacketFile f({{.StreamNumber = 1, .Payload = Bytes(10)}}, 18 + 18 + 7);
    RMMediaPacket packet;
    EXPECT_EQ(f.File().ReadPacket(packet, RMPacketRead::WithPayload), S_FALSE);
}

TEST(ReadPacket, UpstreamErrorIsPassedUp) {
    PacketFile f({{.StreamNumber = 1, .Payload = Bytes(3000)}});
    // Starting at the current call count lets the reads already made by parsing succeed and fails
    // the ones after them. It must therefore come after the file is constructed.
    f.P.Source->FailSyncReadsFrom(f.P.Source->CallCount(), E_UNEXPECTED);
    f.File().Seek(f.File().TotalLength() - 1);  // outside the cached window
    RMMediaPacket packet;
    // The source's own error code has to come back, not the S_FALSE that marks the end of the
    // file.
    EXPECT_EQ(f.File().ReadPacket(packet, RMPacketRead::WithPayload), E_UNEXPECTED);
}

TEST(ReadPacket, PayloadStorageIsReusedAndResized) {
    PacketFile f({{.StreamNumber = 1, .Payload = rmtest::Filler(300, 1)},
                  {.StreamNumber = 1, .Payload = rmtest::Filler(20, 2)},
                  {.StreamNumber = 1, .Payload = {}},
                  {.StreamNumber = 1, .Payload = rmtest::Filler(5000, 3)}});
    // One packet object serves all the reads, so the payload size goes 300, 20, 0, 5000. Shrinking
    // must leave no tail from the larger payload, and the empty packet must clear the previous
    // bytes.
    RMMediaPacket packet;
    for (uint32_t seed : {1u, 2u}) {
        ASSERT_EQ(f.File().ReadPacket(packet, RMPacketRead::WithPayload), S_OK);
        EXPECT_EQ(Payload(packet), rmtest::Filler(seed == 1 ? 300 : 20, seed));
    }
    ASSERT_EQ(f.File().ReadPacket(packet, RMPacketRead::WithPayload), S_OK);
    EXPECT_TRUE(packet.Payload.empty());
    ASSERT_EQ(f.File().ReadPacket(packet, RMPacketRead::WithPayload), S_OK);
    EXPECT_EQ(Payload(packet), rmtest::Filler(5000, 3));
    EXPECT_EQ(f.File().ReadPacket(packet, RMPacketRead::WithPayload), S_FALSE)
        << "the file ends after four packets";
}

// Walking every data chunk by its PacketCount yields exactly the packets that were written.
TEST(ReadPacket, WalkingTheDataChunksYieldsEveryPacket) {
    const rmtest::SampleFile sample = rmtest::BuildSampleFile({.DurationMs = 2500});
    Parsed p = Parse(sample.File);
    ASSERT_EQ(p.Outcome, S_OK);
    for (RMPacketRead read : {RMPacketRead::WithPayload, RMPacketRead::HeaderOnly}) {
        // Counts packets across all chunks, matching the writer's flat list, and restarts for each
        // read mode.
        size_t n = 0;
        for (const RMDataChunkInfo& chunk : p.File->DataChunks) {
            p.File->Seek(chunk.FirstPacketPos);
            RMMediaPacket packet;
            for (DWORD i = 0; i < chunk.PacketCount; ++i, ++n) {
                // Stops the test before sample.Packets is indexed past its end if the chunk counts
                // add up to too many.
                ASSERT_LT(n, sample.Packets.size());
                const rmtest::WrittenPacket& expected = sample.Packets[n];
                // Checked before each read, so this also proves that the previous read, with or
                // without payload, ended exactly where the next packet begins.
                ASSERT_EQ(p.File->Tell(), static_cast<LONGLONG>(expected.Offset));
                ASSERT_EQ(p.File->ReadPacket(packet, read), S_OK);
                EXPECT_EQ(packet.StreamNumber, expected.StreamNumber);
                EXPECT_EQ(packet.TimestampMs, expected.TimestampMs);
                EXPECT_EQ(packet.Flags, expected.Flags);
            }
        }
        EXPECT_EQ(n, sample.Packets.size());
    }
}

// An index entry names its packet by file offset and by ordinal over all data chunks.
TEST(RMIndex, EntriesLocateTheirPacketsAcrossDataChunks) {
    RMWriter w;
    w.FileHeader({});
    w.MediaProperties({.StreamNumber = 0, .MimeType = kRealVideoMimeType});
    std::vector<PacketParams> first;
    std::vector<PacketParams> second;
    for (DWORD i = 0; i < 100; ++i) {
        first.push_back({.StreamNumber = 0, .TimestampMs = i * 10, .Flags = 0, .Payload = {1}});
    }
    for (DWORD i = 0; i < 80; ++i) {
        // Times continue from the first chunk, which ends at 990. The single key frame, at i = 50,
        // has time 1000 + 500 = 1500 and overall ordinal 100 + 50 = 150.
        second.push_back({.StreamNumber = 0,
                          .TimestampMs = 1000 + i * 10,
                          .Flags = static_cast<BYTE>(i == 50 ? 2 : 0),
                          .Payload = {2}});
    }
    w.Data({.Packets = first});
    w.Data({.Packets = second});
    // Built after both data chunks are written, because the entry needs the final offset and
    // ordinal of a packet in the second one.
    w.Index({.StreamNumber = 0, .Entries = w.KeyFrameIndex(0)});
    Parsed p = Parse(w);
    ASSERT_EQ(p.Outcome, S_OK);
    ASSERT_EQ(p.File->IndexEntries.size(), 1u);
    const RMIndexEntry& entry = p.File->IndexEntries[0];
    EXPECT_EQ(entry.PacketNumber, 150u);
    // Subtracting the first chunk's 100 packets turns the overall ordinal into a zero-based
    // position within the second chunk.
    EXPECT_EQ(entry.PacketNumber - p.File->DataChunks[0].PacketCount, 50u);
    p.File->Seek(entry.FileOffset);
    RMMediaPacket packet;
    ASSERT_EQ(p.File->ReadPacket(packet, RMPacketRead::WithPayload), S_OK);
    EXPECT_EQ(packet.TimestampMs, entry.TimestampMs);
    EXPECT_EQ(packet.TimestampMs, 1500u);
    EXPECT_TRUE(packet.IsKeyFrame());
    // The 50th packet of the second chunk, counted from its first.
    p.File->Seek(p.File->DataChunks[1].FirstPacketPos);
    // Skipping packets 0 to 49 leaves the position at the start of packet 50, so the ordinal and
    // the file offset must lead to the same place.
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(p.File->ReadPacket(packet, RMPacketRead::HeaderOnly), S_OK);
    }
    EXPECT_EQ(p.File->Tell(), static_cast<LONGLONG>(entry.FileOffset));
}

}  // namespace

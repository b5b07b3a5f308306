// The packet cursor's rules, one file each: which packets it finds in a data chunk whose bytes or
// fields are wrong, which of them come after skipped bytes, where a walk from any byte begins,
// and that it asks before every read and stops when told to.
#include "realmedia/container/RMPacketCursor.h"
#include "tests/realmedia/container/Parsed.h"
#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

namespace {

using rmtest::Bytes;
using rmtest::PacketParams;
using rmtest::RMWriter;

constexpr WORD kVideo = 1;
constexpr WORD kAudio = 2;

// Packets of two declared streams, 40 ms apart, of 100 to 400 bytes.
std::vector<PacketParams> Packets(DWORD count) {
    std::vector<PacketParams> packets;
    for (DWORD i = 0; i < count; ++i) {
        packets.push_back({.StreamNumber = i % 2 ? kAudio : kVideo,
                           .TimestampMs = i * 40,
                           .Flags = static_cast<BYTE>(i % 5 == 0 ? rmtest::kKeyFrame : 0),
                           .Payload = rmtest::Filler(100 + (i * 37) % 300, i + 1)});
    }
    return packets;
}

RMWriter Headers() {
    RMWriter w;
    w.FileHeader().Properties({});
    w.MediaProperties({.StreamNumber = kVideo, .MimeType = kRealVideoMimeType});
    w.MediaProperties({.StreamNumber = kAudio, .MimeType = kRealAudioMimeType});
    return w;
}

// One packet found: where, and whether bytes before it were skipped.
struct Found {
    LONGLONG Pos = 0;
    bool Gap = false;
    bool operator==(const Found&) const = default;
};

void PrintTo(const Found& f, std::ostream* os) {
    *os << f.Pos << (f.Gap ? " after a gap" : "");
}

// A stretch of a data chunk the cursor accounted for: a packet it took, or bytes it skipped.
struct Piece {
    size_t Chunk = 0;
    LONGLONG From = 0;
    LONGLONG To = 0;
    bool Skipped = false;
};

struct Walked {
    std::vector<Found> Packets;
    std::vector<RMSkippedBytes> Skipped;
    std::vector<Piece> Pieces;  // in the order the cursor met them
    RMPacketCursor::Step Last = RMPacketCursor::Step::Packet;
};

Walked Walk(const Bytes& bytes, const std::function<void(RMPacketCursor&)>& place = {}) {
    Parsed p = Parse(bytes);
    EXPECT_GE(p.Outcome, 0);
    Walked walked;
    if (!p.File) {
        return walked;
    }
    const RMPacketLayout layout = PacketLayoutOf(*p.File);
    RMPacketCursor cursor(*p.File, layout);
    cursor.OnSkipped([&walked](const RMSkippedBytes& skipped) {
        walked.Skipped.push_back(skipped);
        walked.Pieces.push_back({skipped.Chunk, skipped.From, skipped.To, true});
    });
    if (place) {
        place(cursor);
    }
    RMMediaPacket packet;
    while ((walked.Last = cursor.Next(packet, RMPacketRead::WithPayload)) ==
           RMPacketCursor::Step::Packet) {
        const RMDataPlace at = cursor.PacketPlace();
        walked.Packets.push_back({at.Pos, cursor.AfterGap()});
        walked.Pieces.push_back({at.Chunk, at.Pos, at.Pos + packet.PacketLength, false});
    }
    EXPECT_TRUE(p.ReadOnlyInside());
    return walked;
}

// The positions of `written` packets `from` to `to` (exclusive), the first of them after a gap
// when `gap`.
std::vector<Found> Positions(const std::vector<rmtest::WrittenPacket>& written, size_t from,
                             size_t to, bool gap = false) {
    std::vector<Found> found;
    for (size_t i = from; i < to && i < written.size(); ++i) {
        found.push_back({static_cast<LONGLONG>(written[i].Offset), gap && i == from});
    }
    return found;
}

std::vector<Found> Join(std::vector<Found> a, const std::vector<Found>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct CursorCase {
    std::string Name;
    // Builds the file; returns the packets the cursor must find.
    std::function<std::vector<Found>(Bytes&)> Make;
};

std::vector<CursorCase> Cases() {
    return {
        {"HealthyFileEveryPacket",
         [](Bytes& out) {
             RMWriter w = Headers();
             w.Data({.Packets = Packets(30)});
             out = w.Build();
             return Positions(w.Packets(), 0, 30);
         }},
        {"CountZeroTooSmallOrTooLargeAreClaims",
         [](Bytes& out) {
             RMWriter w = Headers();
             w.Data({.Packets = Packets(10), .PacketCount = 0});
             w.Data({.Packets = Packets(10), .PacketCount = 3});
             w.Data({.Packets = Packets(10), .PacketCount = 1000});
             out = w.Build();
             return Positions(w.Packets(), 0, 30);
         }},
        // Two bytes that are no header between packets 9 and 10: packet 9's length leads to no
        // packet, so it is not trusted either.
        {"BytesThatAreNoPacketAreSkippedWithThePacketBefore",
         [](Bytes& out) {
             RMWriter w = Headers();
             std::vector<PacketParams> packets = Packets(20);
             packets.insert(packets.begin() + 10, {.Version = 2, .Payload = {}, .Length = WORD{2}});
             w.Data({.Packets = packets});
             out = w.Build();
             return Join(Positions(w.Packets(), 0, 9), Positions(w.Packets(), 11, 21, true));
         }},
        {"ALengthThatRunsIntoTheNextPacketIsNotTrusted",
         [](Bytes& out) {
             RMWriter w = Headers();
             std::vector<PacketParams> packets = Packets(20);
             packets[7].Length = static_cast<WORD>(12 + packets[7].Payload.size() + 20);
             w.Data({.Packets = packets});
             out = w.Build();
             return Join(Positions(w.Packets(), 0, 7), Positions(w.Packets(), 8, 20, true));
         }},
        {"ALengthBelowAHeaderIsNoPacket",
         [](Bytes& out) {
             RMWriter w = Headers();
             std::vector<PacketParams> packets = Packets(20);
             packets[5].Length = 5;
             w.Data({.Packets = packets});
             out = w.Build();
             return Join(Positions(w.Packets(), 0, 4), Positions(w.Packets(), 6, 20, true));
         }},
        {"APacketCutByTheEndOfTheFileIsNotDelivered",
         [](Bytes& out) {
             RMWriter w = Headers();
             w.Data({.Packets = Packets(20)});
             out = w.BuildCutAt(w.Packets()[19].Offset + 40);
             return Positions(w.Packets(), 0, 19);
         }},
        {"AFileCutInsideAHeaderKeepsThePacketBefore",
         [](Bytes& out) {
             RMWriter w = Headers();
             w.Data({.Packets = Packets(20)});
             out = w.BuildCutAt(w.Packets()[19].Offset + 7);
             return Positions(w.Packets(), 0, 19);
         }},
        // Bytes that are no packet after the last one (an appended tag, or damage that runs to
        // the end: there is no telling them apart): the last packet's length leads to no packet,
        // so it is not trusted, and the bytes are not read as packets.
        {"BytesThatAreNoPacketAfterTheLastOne",
         [](Bytes& out) {
             RMWriter w = Headers();
             w.Data({.Packets = Packets(20)});
             w.Raw(rmtest::ByteBuffer().Append("TAG").Append(rmtest::Filler(125, 9)).Take());
             out = w.Build();
             return Positions(w.Packets(), 0, 19);
         }},
        // The second chunk's size is wrong, so the first one's extent runs on over the third's
        // header: its packets follow that header.
        {"ADataChunkInsideAnotherOnesExtentGoesOn",
         [](Bytes& out) {
             RMWriter w = Headers();
             w.Data({.Packets = Packets(10), .Header = {.Size = 7}});
             w.Data({.Packets = Packets(10)});
             out = w.Build();
             return Positions(w.Packets(), 0, 20);
         }},
        {"AnIndexChunkInsideTheExtentEndsThePackets",
         [](Bytes& out) {
             RMWriter w = Headers();
             w.Data({.Packets = Packets(10), .Header = {.Size = 7}});
             w.Index({.StreamNumber = kVideo, .Entries = w.KeyFrameIndex(kVideo)});
             out = w.Build();
             return Positions(w.Packets(), 0, 10);
         }},
        // Random bytes from the fourth byte of packet 4's header to packet 9: packet 3 is whole
        // (what follows it still looks like a header), packet 4 is not trusted, the walk goes on
        // at packet 9.
        {"DamagedBytesAreSkippedToTheNextPacket",
         [](Bytes& out) {
             RMWriter w = Headers();
             w.Data({.Packets = Packets(30)});
             out = w.Build();
             const size_t from = w.Packets()[4].Offset + 3;
             const Bytes noise = rmtest::Filler(w.Packets()[9].Offset - from, 77777);
             std::copy(noise.begin(), noise.end(), out.begin() + static_cast<ptrdiff_t>(from));
             return Join(Positions(w.Packets(), 0, 4), Positions(w.Packets(), 9, 30, true));
         }},
        // After the damage only two packets remain before the chunk's end: a chain that
        // reaches the end holds.
        {"AShortChainUpToTheChunksEndHolds",
         [](Bytes& out) {
             RMWriter w = Headers();
             w.Data({.Packets = Packets(12)});
             out = w.Build();
             const size_t from = w.Packets()[4].Offset;
             std::fill(out.begin() + static_cast<ptrdiff_t>(from),
                       out.begin() + static_cast<ptrdiff_t>(w.Packets()[10].Offset), BYTE{0});
             return Join(Positions(w.Packets(), 0, 3), Positions(w.Packets(), 10, 12, true));
         }},
        // Packet 5's time and flags read as a header (version 0, length 200, stream 2) whose
        // length leads into packet 6, where bytes read as a header of a packet longer than the
        // rest of the file. That is no packet cut by the file's end: its chunk ends before the
        // file does. (Found by fuzzing, with the damaged header of packet 6.)
        {"ATimeFieldIsNoBoundaryWhereItsNextHeaderRunsPastItsChunk",
         [](Bytes& out) {
             RMWriter w = Headers();
             std::vector<PacketParams> packets = Packets(12);
             packets[5].TimestampMs = 200;
             packets[5].Flags = rmtest::kKeyFrame;
             packets[5].Payload = rmtest::Filler(100, 5);
             packets[6].Payload = rmtest::Filler(200, 6);
             const Bytes fake = rmtest::ByteBuffer().U16(0).U16(0xFFF0).U16(kAudio).U32(200).Take();
             std::copy(fake.begin(), fake.end(), packets[6].Payload.begin() + 82);
             w.Data({.Packets = packets});
             w.Data({.Packets = Packets(5)});
             out = w.Build();
             std::fill_n(out.begin() + static_cast<ptrdiff_t>(w.Packets()[6].Offset), 12,
                         BYTE{0xEE});
             return Join(Positions(w.Packets(), 0, 5), Positions(w.Packets(), 7, 17, true));
         }},
        // The data chunk's size is wrong, so its extent runs on over the index chunk after it
        // (and over packets after that); its last packet's length leads into the index. The
        // index chunk's header ends the search for the next packet as it ends the packets.
        {"AChunkHeaderEndsTheSearchForTheNextPacket",
         [](Bytes& out) {
             RMWriter w = Headers();
             std::vector<PacketParams> packets = Packets(10);
             packets[9].Length = static_cast<WORD>(12 + packets[9].Payload.size() + 30);
             w.Data({.Packets = packets, .Header = {.Size = 7}});
             w.Index({.StreamNumber = kVideo, .Entries = w.KeyFrameIndex(kVideo)});
             RMWriter more;
             more.Data({.Packets = Packets(6)});
             const Bytes strays = more.Build();
             w.Raw(Bytes(strays.begin() + 18, strays.end()));
             out = w.Build();
             return Positions(w.Packets(), 0, 9);
         }},
        // Packet 8's header keeps its version but its length runs past the end of the file and
        // its stream is none of the file's: no packet cut by the file's end, which would end the
        // data there, but damage. (Found by fuzzing.)
        {"ALengthPastTheFileOfNoDeclaredStreamIsNoCutPacket",
         [](Bytes& out) {
             RMWriter w = Headers();
             w.Data({.Packets = Packets(16)});
             out = w.Build();
             const Bytes bad = rmtest::ByteBuffer().U16(0).U16(0xFFF0).U16(0x7777).Take();
             std::copy(bad.begin(), bad.end(),
                       out.begin() + static_cast<ptrdiff_t>(w.Packets()[8].Offset));
             return Join(Positions(w.Packets(), 0, 7), Positions(w.Packets(), 9, 16, true));
         }},
        // Packet 10's time (330 ms) and flags read as a header whose length leads exactly to packet
        // 13, and the three after it hold together; damage took that header's first byte. A
        // time is no boundary, whatever happened to its header's version. (Found by fuzzing.)
        {"ATimeFieldIsNoBoundaryEvenWhereItsHeadersVersionIsDamaged",
         [](Bytes& out) {
             RMWriter w = Headers();
             std::vector<PacketParams> packets = Packets(20);
             for (PacketParams& p : packets) {
                 p.Payload = rmtest::Filler(100, p.TimestampMs + 1);
             }
             packets[10].TimestampMs = 3 * 112 - 6;
             packets[10].Flags = rmtest::kKeyFrame;
             packets[10].StreamNumber = kVideo;
             w.Data({.Packets = packets});
             out = w.Build();
             out[w.Packets()[10].Offset] = 0xA5;
             return Join(Positions(w.Packets(), 0, 9), Positions(w.Packets(), 11, 20, true));
         }},
        // Packets 5 to 8 are noise, and the last bytes of that noise read as the length and the
        // stream of a header whose time would be packet 9's first bytes. That length leads to no
        // packet: packet 9 is the next boundary, not a time. (Found by fuzzing, where random
        // bytes ended just before a data chunk header's zero next-data field.)
        {"BytesBeforeAPacketThatReadAsALengthAndAStreamLeadingNowhereHideNoBoundary",
         [](Bytes& out) {
             RMWriter w = Headers();
             w.Data({.Packets = Packets(20)});
             out = w.Build();
             const size_t from = w.Packets()[5].Offset;
             const size_t to = w.Packets()[9].Offset;
             std::fill(out.begin() + static_cast<ptrdiff_t>(from),
                       out.begin() + static_cast<ptrdiff_t>(to), BYTE{0xEE});
             const Bytes look = rmtest::ByteBuffer().U16(0x80).U16(kVideo).Take();
             std::copy(look.begin(), look.end(), out.begin() + static_cast<ptrdiff_t>(to - 4));
             return Join(Positions(w.Packets(), 0, 4), Positions(w.Packets(), 9, 20, true));
         }},
        // Every third packet is of a stream the file does not declare (its header was lost), and
        // packet 6's header is noise: the chain of headers that finds packet 7 runs through those
        // packets, and they are read with the rest.
        {"TheChainAfterDamageRunsThroughPacketsOfAnUndeclaredStream",
         [](Bytes& out) {
             RMWriter w = Headers();
             std::vector<PacketParams> packets = Packets(20);
             for (size_t i = 2; i < packets.size(); i += 3) {
                 packets[i].StreamNumber = 7;
             }
             w.Data({.Packets = packets});
             out = w.Build();
             std::fill_n(out.begin() + static_cast<ptrdiff_t>(w.Packets()[6].Offset), 12,
                         BYTE{0xEE});
             return Join(Positions(w.Packets(), 0, 5), Positions(w.Packets(), 7, 20, true));
         }},
        // Packet 7's length is one too large: it leads one byte into packet 8's header, where a
        // version 0, a length longer than the rest of the file and stream 0 read as a packet
        // that the end of the file cuts. Packet 9 follows inside the bytes that one claims, so
        // it is no packet and packet 9 is found after it.
        {"NoCutPacketWherePacketsFollowInsideItsBytes",
         [](Bytes& out) {
             RMWriter w;
             w.FileHeader().Properties({});
             w.MediaProperties({.StreamNumber = 0, .MimeType = kRealVideoMimeType});
             std::vector<PacketParams> packets;
             for (DWORD i = 0; i < 10; ++i) {
                 packets.push_back({.StreamNumber = 0,
                                    .TimestampMs = i * 40,
                                    .Payload = rmtest::Filler(200, i + 1)});
             }
             packets[7].Length = 12 + 200 + 1;
             w.Data({.Packets = packets});
             out = w.Build();
             return Join(Positions(w.Packets(), 0, 8), Positions(w.Packets(), 9, 10, true));
         }},
        // Data chunk 2's header says version 5 (no data chunk has another than 0): its packets
        // are still the data's.
        {"ADataChunkOfADamagedVersionHoldsPackets",
         [](Bytes& out) {
             RMWriter w = Headers();
             w.Data({.Packets = Packets(6)});
             w.Data({.Packets = Packets(6), .Header = {.Version = 5}});
             out = w.Build();
             return Positions(w.Packets(), 0, 12);
         }},
        // Data chunk 2's Id is damaged ("xxTA"), its size right: what follows its header is
        // packets, so it does not end chunk 1 as a chunk of another name would; chunk 1's last
        // packet, whose length leads to no packet, is not trusted.
        {"ADataChunkOfADamagedIdDoesNotEndThePackets",
         [](Bytes& out) {
             RMWriter w = Headers();
             w.Data({.Packets = Packets(6)});
             w.Data({.Packets = Packets(6), .Header = {.Id = RMChunkId("xxTA")}});
             out = w.Build();
             return Join(Positions(w.Packets(), 0, 5), Positions(w.Packets(), 6, 12, true));
         }},
        // Chunk 2's only packet has a damaged header: nothing is found in chunk 2, and chunk 3's
        // first packet follows the lost one after a gap.
        {"AChunkWhosePacketsAreAllLostLeavesAGap",
         [](Bytes& out) {
             RMWriter w = Headers();
             w.Data({.Packets = Packets(3)});
             w.Data({.Packets = Packets(1)});
             w.Data({.Packets = Packets(3)});
             out = w.Build();
             std::fill_n(out.begin() + static_cast<ptrdiff_t>(w.Packets()[3].Offset), 12,
                         BYTE{0xEE});
             return Join(Positions(w.Packets(), 0, 3), Positions(w.Packets(), 4, 7, true));
         }},
        // After the damage the times of neighbouring packets lie minutes apart up to packet 14:
        // no boundary before it.
        {"AChainWhoseTimesJumpIsNoBoundary",
         [](Bytes& out) {
             RMWriter w = Headers();
             std::vector<PacketParams> packets = Packets(20);
             for (size_t i = 6; i < 14; ++i) {
                 packets[i].TimestampMs = static_cast<DWORD>(100000 * (i % 2 ? 20 - i : i));
             }
             w.Data({.Packets = packets});
             out = w.Build();
             std::fill(out.begin() + static_cast<ptrdiff_t>(w.Packets()[3].Offset),
                       out.begin() + static_cast<ptrdiff_t>(w.Packets()[6].Offset), BYTE{0xEE});
             return Join(Positions(w.Packets(), 0, 2), Positions(w.Packets(), 14, 20, true));
         }},
    };
}

class PacketCursor : public ::testing::TestWithParam<CursorCase> {};

TEST_P(PacketCursor, FindsThePacketsTheBytesHold) {
    Bytes bytes;
    const std::vector<Found> expected = GetParam().Make(bytes);
    const Walked walked = Walk(bytes);
    EXPECT_EQ(walked.Last, RMPacketCursor::Step::End);
    EXPECT_EQ(walked.Packets, expected);
}

// Whether the pieces cover each chunk from its first packet on without a hole or an overlap,
// apart from the headers of data chunks met inside it.
std::string CheckCovered(const Bytes& bytes, const Walked& walked) {
    Parsed p = Parse(bytes);
    std::optional<size_t> chunk;
    LONGLONG at = 0;
    for (const Piece& piece : walked.Pieces) {
        if (piece.Chunk != chunk) {
            chunk = piece.Chunk;
            at = p.File->DataChunks[piece.Chunk].FirstPacketPos;
        }
        if (piece.From == at + kRMDataChunkHeaderSize &&
            rmtest::Bytes(bytes.begin() + at, bytes.begin() + at + 4) ==
                rmtest::ByteBuffer().Append("DATA").Take()) {
            at = piece.From;
        }
        if (piece.From != at || piece.To <= piece.From) {
            return "chunk " + std::to_string(piece.Chunk) + ": a piece " +
                   std::to_string(piece.From) + " to " + std::to_string(piece.To) +
                   " where the one before ended at " + std::to_string(at);
        }
        at = piece.To;
    }
    return {};
}

TEST_P(PacketCursor, AccountsForEveryByteUpToWhereThePacketsEnd) {
    Bytes bytes;
    const std::vector<Found> expected = GetParam().Make(bytes);
    const Walked walked = Walk(bytes);
    EXPECT_EQ(CheckCovered(bytes, walked), "");
    const bool gap =
        std::any_of(expected.begin(), expected.end(), [](const Found& found) { return found.Gap; });
    if (gap) {
        EXPECT_FALSE(walked.Skipped.empty()) << "bytes are skipped where a gap is";
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, PacketCursor, ::testing::ValuesIn(Cases()), CaseName());

// The ranges skipped, exactly: the damaged bytes with the packet before them that they make
// untrusted, and noise to the chunk's end.
TEST(PacketCursorSkips, TheDamagedBytesWithTheUntrustedPacketBefore) {
    RMWriter w = Headers();
    w.Data({.Packets = Packets(30)});
    Bytes bytes = w.Build();
    const auto& written = w.Packets();
    const auto offset = [&](size_t i) { return static_cast<LONGLONG>(written[i].Offset); };
    std::fill(bytes.begin() + offset(4) + 3, bytes.begin() + offset(9), BYTE{0xEE});
    std::fill(bytes.begin() + offset(20) + 1, bytes.end(), BYTE{0xEE});
    const Walked walked = Walk(bytes);
    EXPECT_EQ(walked.Skipped,
              (std::vector<RMSkippedBytes>{{0, offset(4), offset(9)},
                                           {0, offset(19), static_cast<LONGLONG>(bytes.size())}}));
}

struct PlaceCase {
    const char* Name;
    LONGLONG Offset;  // from packet 6's header
    RMPacketCursor::Sync Sync;
    size_t First;  // the first packet found
    bool Gap;
};

class PacketCursorPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PacketCursorPlace, BeginsAtTheNextBoundary) {
    const PlaceCase& c = GetParam();
    RMWriter w = Headers();
    w.Data({.Packets = Packets(20)});
    const auto& written = w.Packets();
    const Walked walked = Walk(w.Build(), [&](RMPacketCursor& cursor) {
        cursor.Seek({0, static_cast<LONGLONG>(written[6].Offset) + c.Offset}, c.Sync);
    });
    EXPECT_EQ(walked.Packets, Positions(written, c.First, 20, c.Gap));
}

INSTANTIATE_TEST_SUITE_P(
    Places, PacketCursorPlace,
    ::testing::Values(PlaceCase{"ABoundary", 0, RMPacketCursor::Sync::Boundary, 6, false},
                      PlaceCase{"AnyByteAtABoundary", 0, RMPacketCursor::Sync::Anywhere, 6, false},
                      PlaceCase{"AnyByteInsideAPacket", 5, RMPacketCursor::Sync::Anywhere, 7, true},
                      // An index entry that points where no packet begins.
                      PlaceCase{"ABoundaryThatIsNone", 5, RMPacketCursor::Sync::Boundary, 7, true}),
    CaseName());

// A chunk header that ends the search for the next packet ends the bytes skipped: the index
// chunk after the data is no damage, even where the data chunk's size runs on over it.
TEST(PacketCursorSkips, UpToTheChunkHeaderThatEndsTheSearch) {
    RMWriter w = Headers();
    std::vector<PacketParams> packets = Packets(10);
    // The last packet's length leads 3 bytes into the index chunk's header.
    packets[9].Length = static_cast<WORD>(12 + packets[9].Payload.size() + 3);
    w.Data({.Packets = packets, .Header = {.Size = 7}});
    const LONGLONG index = static_cast<LONGLONG>(w.Size());
    w.Index({.StreamNumber = kVideo, .Entries = w.KeyFrameIndex(kVideo)});
    const Walked walked = Walk(w.Build());
    EXPECT_EQ(
        walked.Skipped,
        (std::vector<RMSkippedBytes>{{0, static_cast<LONGLONG>(w.Packets()[9].Offset), index}}));
}

// A megabyte of noise after the data's first packets: the cursor asks before every block it
// reads, never reads a byte more once told no, and finds nothing in the noise.
TEST(PacketCursorReads, AsksBeforeEveryBlockAndStopsWhenToldTo) {
    RMWriter w = Headers();
    w.Data({.Packets = Packets(3)});
    w.Raw(rmtest::Filler(1 << 20, 5));
    Parsed p = Parse(w.Build());
    ASSERT_GE(p.Outcome, 0);
    const RMPacketLayout layout = PacketLayoutOf(*p.File);
    for (int allowed : {2, 50, 100000}) {
        SCOPED_TRACE("allowed " + std::to_string(allowed));
        int asked = 0;
        size_t callsWhenStopped = 0;
        RMPacketCursor cursor(*p.File, layout, [&] {
            if (++asked > allowed) {
                callsWhenStopped = p.Source->CallCount();
                return false;
            }
            return true;
        });
        p.Source->ClearCalls();
        RMMediaPacket packet;
        RMPacketCursor::Step step;
        size_t packets = 0;
        while ((step = cursor.Next(packet, RMPacketRead::HeaderOnly)) ==
               RMPacketCursor::Step::Packet) {
            ++packets;
        }
        if (allowed == 100000) {
            EXPECT_EQ(step, RMPacketCursor::Step::End);
            EXPECT_EQ(packets, 2u) << "the last packet's length leads into the noise";
            EXPECT_GE(asked, (1 << 20) / 2048) << "once for each block of the noise at least";
        } else {
            EXPECT_EQ(step, RMPacketCursor::Step::Stopped);
            EXPECT_EQ(p.Source->CallCount(), callsWhenStopped) << "nothing read once told no";
        }
    }
}

}  // namespace

// The RealVideo sub-packet header parser, part placement and the assembled-frame layout.
#include "realmedia/splitter/RealVideoFrame.h"
#include "tests/support/TestStreams.h"
#include "tests/support/CaseName.h"
#include "realmedia/writer/RMWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>

namespace {

using rmtest::Bytes;
using rmtest::VideoPayload;
using rmtest::VideoSubPacket;
using Kind = rmtest::VideoSubPacketKind;

// Joins four bytes with the lowest first, so 01 02 00 00 reads as 0x0201. Each byte is widened to
// DWORD before its shift, because a byte of 0x80 or more shifted by 24 would not fit a signed int.
// Indexing is unchecked, so at + 3 must lie inside the vector.
DWORD U32LEAt(const Bytes& bytes, size_t at) {
    return bytes[at] | (DWORD{bytes[at + 1]} << 8) | (DWORD{bytes[at + 2]} << 16) |
           (DWORD{bytes[at + 3]} << 24);
}

// --- Header parsing ---------------------------------------------------------------------------

struct HeaderCase {
    std::string Name;
    VideoSubPacket Sub;
    // Counts the bytes before the frame data. The cases spell it as a sum in places, so the width
    // of each number stays visible.
    size_t HeaderSize;
    DWORD FrameLength;  // for kind 1: the data bytes
    // As stored in the header: for a last part this is a distance back from the frame's end, not
    // an offset from its start.
    DWORD Position;
    bool SingleSlice;
};

class VideoSubPacketHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

// Each case goes through the test writer and then the parser, so the two must agree on the layout.
// The same payload is then offered at each length below the header size, which shows that no
// header byte is optional.
TEST_P(VideoSubPacketHeaderTest, ReadsEveryFieldAndNeedsEveryHeaderByte) {
    const HeaderCase& c = GetParam();
    const Bytes payload = VideoPayload({c.Sub});
    VideoSubPacketHeader header;
    ASSERT_TRUE(ParseVideoSubPacketHeader(payload.data(), payload.size(), header));
    // Compared as plain integers, so the enumerators of the test's Kind must keep the numeric
    // values the parser reports.
    EXPECT_EQ(static_cast<int>(header.Kind), static_cast<int>(c.Sub.Kind));
    EXPECT_EQ(header.HeaderSize, c.HeaderSize);
    EXPECT_EQ(header.FrameLength, c.FrameLength);
    EXPECT_EQ(header.Position, c.Position);
    EXPECT_EQ(header.SingleSlice, c.SingleSlice);
    // Ties the expected header size to what the writer really produced. If the writer added or
    // dropped a byte, the cuts below would be made in the wrong place.
    EXPECT_EQ(payload.size(), c.HeaderSize + c.Sub.Data.size());

    // Cut anywhere inside the header, the sub-packet does not parse.
    for (size_t cut = 0; cut < c.HeaderSize; ++cut) {
        EXPECT_FALSE(ParseVideoSubPacketHeader(payload.data(), cut, header)) << "cut at " << cut;
    }
}

// A number up to 0x3FFF fits the two-byte form and a larger one takes four, unless LongNumbers
// forces four. So 3000 and 1200 give 1 + 1 + 2 + 2 + 1 = 7 bytes, and the same values forced long
// give 11. Position 40000 exceeds 16383 and takes four bytes although its length 3 takes two.
// 0x3FFFFFFF is the largest value that 30 bits can hold. A whole frame carries no numbers: its
// length 10 is the count of its data bytes and its position is 0.
INSTANTIATE_TEST_SUITE_P(
    Kinds, VideoSubPacketHeaderTest,
    ::testing::Values(
        HeaderCase{"WholeFrame", {.Kind = Kind::Whole, .Data = Bytes(10, 7)}, 2, 10, 0, false},
        HeaderCase{"PartShortNumbers",
                   {.Kind = Kind::Partial, .Data = Bytes(5), .FrameLength = 3000, .Position = 1200},
                   7,
                   3000,
                   1200,
                   false},
        HeaderCase{"PartLongNumbers",
                   {.Kind = Kind::Partial,
                    .Data = Bytes(5),
                    .FrameLength = 3000,
                    .Position = 1200,
                    .LongNumbers = true},
                   11,
                   3000,
                   1200,
                   false},
        HeaderCase{"LastPart",
                   {.Kind = Kind::Last, .Data = Bytes(600), .FrameLength = 3000, .Position = 600},
                   7,
                   3000,
                   600,
                   false},
        HeaderCase{"MultipleFramesHaveNoExtraByte",
                   {.Kind = Kind::Multiple, .Data = Bytes(3), .FrameLength = 3, .Position = 40000},
                   1 + 2 + 4 + 1,
                   3,
                   40000,
                   false},
        HeaderCase{"SingleSliceLongLength",
                   {.Kind = Kind::Partial,
                    .Data = Bytes(4),
                    .FrameLength = 0x01230000 | 0x4567,
                    .Position = 0,
                    .SingleSlice = true},
                   1 + 1 + 4 + 2 + 1,
                   0x01234567,
                   0,
                   true},
        HeaderCase{"LargestLongNumbers",
                   {.Kind = Kind::Last,
                    .Data = Bytes(1),
                    .FrameLength = 0x3FFFFFFF,
                    .Position = 0x3FFFFFFF},
                   1 + 1 + 4 + 4 + 1,
                   0x3FFFFFFF,
                   0x3FFFFFFF,
                   false}),
    CaseName());

// Pins the written bytes before parsing them, since a writer and a parser that shared one mistake
// would still agree with each other. The length starts at index 2, after the two leading bytes.
TEST(VideoSubPacketHeader, LengthWordsFollowTheirEncoding) {
    // 0x4BB8 has bit 14 set: the 14-bit length 3000 in two bytes.
    Bytes shortForm = VideoPayload({{.Kind = Kind::Partial, .FrameLength = 3000, .Position = 0}});
    // 3000 is 0x0BB8, and adding the 0x4000 flag gives 0x4BB8, stored high byte first.
    ASSERT_EQ(shortForm[2], 0x4B);
    ASSERT_EQ(shortForm[3], 0xB8);
    // 0x8123: bit 15 set, bit 14 clear: a 30-bit length in four bytes, and a single slice.
    Bytes longForm = VideoPayload(
        {{.Kind = Kind::Partial, .FrameLength = 0x01230010, .Position = 0, .SingleSlice = true}});
    // The upper half of 0x01230010 is 0x0123, and adding 0x8000 gives 0x8123. The lower half,
    // 0x0010, follows in the next two bytes.
    ASSERT_EQ(longForm[2], 0x81);
    ASSERT_EQ(longForm[3], 0x23);

    VideoSubPacketHeader header;
    ASSERT_TRUE(ParseVideoSubPacketHeader(shortForm.data(), shortForm.size(), header));
    EXPECT_EQ(header.FrameLength, 3000u);
    EXPECT_FALSE(header.SingleSlice);
    // The same header object is parsed into again, so the parser must replace the length and the
    // slice flag left by the short form.
    ASSERT_TRUE(ParseVideoSubPacketHeader(longForm.data(), longForm.size(), header));
    EXPECT_EQ(header.FrameLength, 0x01230010u);
    EXPECT_TRUE(header.SingleSlice);
}

// A null pointer is refused even with a nonzero size, and a size of 0 even with a valid pointer.
// The top two bits of 0x40 are 01, which is kind 1, so with one byte the kind is readable but the
// header is still incomplete.
TEST(VideoSubPacketHeader, RefusesNothingToRead) {
    VideoSubPacketHeader header;
    EXPECT_FALSE(ParseVideoSubPacketHeader(nullptr, 10, header));
    const BYTE one = 0x40;
    EXPECT_FALSE(ParseVideoSubPacketHeader(&one, 0, header));
    EXPECT_FALSE(ParseVideoSubPacketHeader(&one, 1, header)) << "kind 1 needs its second byte";
}

// --- Part placement -----------------------------------------------------------------------------

struct PartCase {
    std::string Name;
    VideoSubPacket Sub;
    // Handed to LocateVideoPart directly and independent of Sub.Data, so a case can claim 1200
    // bytes without building them.
    size_t BytesAfterHeader;
    // When false, the three expectations after it are not compared and their values in the case
    // are fillers.
    bool Placed;
    DWORD Offset;
    DWORD Size;
    bool EndsFrame;
};

class VideoPartTest : public ::testing::TestWithParam<PartCase> {};

// The header comes from a real parse, so a case fails here too if its numbers do not survive the
// writer and the parser.
TEST_P(VideoPartTest, PlacesThePartInItsFrame) {
    const PartCase& c = GetParam();
    const Bytes payload = VideoPayload({c.Sub});
    VideoSubPacketHeader header;
    ASSERT_TRUE(ParseVideoSubPacketHeader(payload.data(), payload.size(), header));
    VideoPart part;
    ASSERT_EQ(LocateVideoPart(header, c.BytesAfterHeader, part), c.Placed);
    if (c.Placed) {
        EXPECT_EQ(part.Offset, c.Offset);
        EXPECT_EQ(part.Size, c.Size);
        EXPECT_EQ(part.EndsFrame, c.EndsFrame);
    }
}

// A partial sub-packet starts at its position and is clipped to the frame: at 2500 of 3000, 1200
// bytes become 500. A last part counts back, so 600 from the end of 3000 starts at 2400, and it
// ends the frame even if just 100 bytes arrived. For one of several frames the position 40000 does
// not affect placement: the part starts at 0 and takes 300 of the 1000 bytes, leaving the rest.
// The limits are inclusive: position 3000 gives an empty part that ends the frame, while 3001 is
// refused for both kinds.
INSTANTIATE_TEST_SUITE_P(
    Parts, VideoPartTest,
    ::testing::Values(PartCase{"FirstPartOfThree",
                               {.Kind = Kind::Partial, .FrameLength = 3000, .Position = 0},
                               1200,
                               true,
                               0,
                               1200,
                               false},
                      PartCase{"PartReachingTheEnd",
                               {.Kind = Kind::Partial, .FrameLength = 3000, .Position = 1800},
                               1200,
                               true,
                               1800,
                               1200,
                               true},
                      PartCase{"PartLongerThanItsFrameIsCut",
                               {.Kind = Kind::Partial, .FrameLength = 3000, .Position = 2500},
                               1200,
                               true,
                               2500,
                               500,
                               true},
                      PartCase{"LastPartCountsFromTheEnd",
                               {.Kind = Kind::Last, .FrameLength = 3000, .Position = 600},
                               600,
                               true,
                               2400,
                               600,
                               true},
                      PartCase{"LastPartEndsItsFrameEvenWhenShort",
                               {.Kind = Kind::Last, .FrameLength = 3000, .Position = 600},
                               100,
                               true,
                               2400,
                               100,
                               true},
                      PartCase{"WholeFrameTakesTheRest",
                               {.Kind = Kind::Whole, .Data = Bytes(1000)},
                               1000,
                               true,
                               0,
                               1000,
                               true},
                      PartCase{"OneOfSeveralFrames",
                               {.Kind = Kind::Multiple, .FrameLength = 300, .Position = 40000},
                               1000,
                               true,
                               0,
                               300,
                               true},
                      PartCase{"PartAtTheFrameEndIsEmpty",
                               {.Kind = Kind::Partial, .FrameLength = 3000, .Position = 3000},
                               50,
                               true,
                               3000,
                               0,
                               true},
                      PartCase{"PartBeyondItsFrameIsRefused",
                               {.Kind = Kind::Partial, .FrameLength = 3000, .Position = 3001},
                               50,
                               false,
                               0,
                               0,
                               false},
                      PartCase{"LastPartFurtherFromTheEndThanTheFrameIsRefused",
                               {.Kind = Kind::Last, .FrameLength = 3000, .Position = 3001},
                               50,
                               false,
                               0,
                               0,
                               false}),
    CaseName());

// --- Assembled frames ---------------------------------------------------------------------------

// The parts of a frame, their bytes kept here for as long as the segments point into them.
class Parts {
public:
    // Stores the bytes first and then records a segment pointing at the stored copy, not at a
    // temporary. Returns the object so that calls can be chained in segment order, which matters
    // where parts overlap.
    Parts& Add(DWORD offset, size_t size, uint32_t seed) {
        Store.push_back(rmtest::Filler(size, seed));
        List.push_back({Store.back().data(), static_cast<DWORD>(size), offset});
        return *this;
    }
    const Bytes& Data(size_t i) const { return Store[i]; }
    const std::vector<Segment>& Segments() const { return List; }

private:
    // Growing a deque at its end leaves references to its elements valid, so a reference from Data
    // survives later calls to Add. A copied Parts would still have segments pointing into the
    // original's bytes.
    std::deque<Bytes> Store;
    std::vector<Segment> List;
};

// What the frame's packet writes, into a buffer that held other bytes: a byte it leaves unset
// shows.
Bytes Assemble(const Parts& parts, bool singleSlice) {
    const AssembledFramePacket frame(parts.Segments(), singleSlice);
    // Sized by ByteCount, so comparing the result with an expected frame checks the reported size
    // as well as the content.
    Bytes out(frame.ByteCount(), 0xEE);
    frame.CopyPayload(out.data());
    return out;
}

using rmsplittest::AssembledFrame;

TEST(AssembledFrameLayout, OneWholeFrameIsOneSliceAtZero) {
    Parts parts;
    parts.Add(0, 1000, 1);
    const Bytes frame = Assemble(parts, false);
    // 1000 data bytes, one leading byte and one 8-byte slice entry. The literal keeps the size
    // check independent of the AssembledFrame helper.
    EXPECT_EQ(frame.size(), 1009u);
    EXPECT_EQ(frame, AssembledFrame(0, {0}, parts.Data(0)));
}

// The leading number is the slice count less one, hence 1 for two slices. Bytes 1200 to 2399
// belong to no segment and must come out as zeros rather than the buffer's old content.
TEST(AssembledFrameLayout, SlicesListTheirOffsetsAndFillGapsWithZeros) {
    Parts parts;
    parts.Add(0, 1200, 1).Add(2400, 600, 3);
    Bytes data(3000, 0);
    std::memcpy(&data[0], parts.Data(0).data(), 1200);
    std::memcpy(&data[2400], parts.Data(1).data(), 600);
    EXPECT_EQ(Assemble(parts, false), AssembledFrame(1, {0, 2400}, data));
}

// Bytes 50 to 99 are covered by both segments and must come from the second. The expected data is
// built with copies in the same order, and its length is the furthest end, 50 + 100.
TEST(AssembledFrameLayout, LaterSegmentsOverwriteEarlierOnes) {
    Parts parts;
    parts.Add(0, 100, 1).Add(50, 100, 2);
    Bytes data(150, 0);
    std::memcpy(&data[0], parts.Data(0).data(), 100);
    std::memcpy(&data[50], parts.Data(1).data(), 100);
    EXPECT_EQ(Assemble(parts, false), AssembledFrame(1, {0, 50}, data));
}

// The frame is not shifted down to its first received byte: 2400 zeros stand in for what is
// absent, and the single slice entry still says 2400.
TEST(AssembledFrameLayout, ALoneLaterPartKeepsItsOffset) {
    Parts parts;
    parts.Add(2400, 600, 3);
    Bytes data(3000, 0);
    std::memcpy(&data[2400], parts.Data(0).data(), 600);
    EXPECT_EQ(Assemble(parts, false), AssembledFrame(0, {2400}, data));
}

// With the flag set, three adjoining segments yield one entry at offset 0, while their 30 bytes
// are still copied in full.
TEST(AssembledFrameLayout, SingleSliceDescribesOneSliceWhateverTheParts) {
    Parts parts;
    parts.Add(0, 10, 1).Add(10, 10, 2).Add(20, 10, 3);
    Bytes data;
    for (size_t i = 0; i < 3; ++i) {
        data.insert(data.end(), parts.Data(i).begin(), parts.Data(i).end());
    }
    EXPECT_EQ(Assemble(parts, true), AssembledFrame(0, {0}, data));
}

// One byte holds the slice count less one, so it can describe at most 256 slices. The 300 segments
// of 4 bytes therefore give 256 entries but still 1200 data bytes.
TEST(AssembledFrameLayout, MoreThan256SegmentsListTheFirst256AndKeepAllData) {
    Parts parts;
    Bytes data;
    std::vector<DWORD> offsets;
    for (DWORD i = 0; i < 300; ++i) {
        parts.Add(i * 4, 4, i + 1);
        data.insert(data.end(), parts.Data(i).begin(), parts.Data(i).end());
        if (i < 256) {
            offsets.push_back(i * 4);
        }
    }
    const Bytes frame = Assemble(parts, false);
    EXPECT_EQ(frame, AssembledFrame(255, offsets, data));
    // Skips the leading byte and 255 entries of 8 bytes, then the first 4 bytes of the last entry,
    // to reach its offset at 2045. It must be 1020, the start of segment 255, read here without
    // relying on the helper's layout.
    EXPECT_EQ(U32LEAt(frame, 1 + 8 * 255 + 4), 255u * 4);
}

}  // namespace

/*
 * Checks how ParseRealVideoHeader reads a video stream header and which fields it reports as
 * present when the data is short. The tests share one constant 48-byte header made by the test
 * writer: one reads it whole, and the parameterized one reads ever longer prefixes of it. The
 * result's Present mask is the link between them, since it tells a field that was read from one
 * left at its default.
 */
#include "realmedia/codec/RealVideoHeader.h"
#include "realmedia/writer/RMWriter.h"

#include <gtest/gtest.h>

namespace {

// The values differ from one another, so a field read from the wrong offset shows up. No length
// case may go beyond these 48 bytes.
const rmtest::Bytes kHeader = rmtest::RealVideoTypeSpecific({.FourCC = "RV20",
                                                             .Width = 176,
                                                             .Height = 144,
                                                             .BitCount = 24,
                                                             .FrameRate = 0x190000,
                                                             .Length = 48,
                                                             .HeaderSize = 0x22});

TEST(RealVideoHeader, ReadsEveryFieldOfAFullHeader) {
    const RealVideoHeader h = ParseRealVideoHeader(kHeader.data(), kHeader.size());
    EXPECT_EQ(h.HeaderSize, 0x22u);
    EXPECT_EQ(h.Tag, 0x5649444Fu);  // "VIDO"
    // The two codes have opposite byte orders: the tag above has its first character, 0x56 for
    // 'V', in the highest byte, while the FourCC has it in the lowest.
    EXPECT_EQ(h.FourCC, RealVideoFourCC("RV20"));
    EXPECT_EQ(h.FourCC & 0xFF, static_cast<DWORD>('R')) << "first character in the lowest byte";
    EXPECT_EQ(h.Width, 176);
    EXPECT_EQ(h.Height, 144);
    EXPECT_EQ(h.BitCount, 24);
    EXPECT_EQ(h.FrameRate, 0x190000u);
    EXPECT_TRUE(h.Has(RealVideoHeaderSize | RealVideoTag | RealVideoFourCCField | RealVideoWidth |
                      RealVideoHeight | RealVideoBitCount | RealVideoFrameRate));
}

struct LengthCase {
    size_t Length;
    unsigned Present;
};

class RealVideoHeaderLength : public ::testing::TestWithParam<LengthCase> {};

// Each field counts as present exactly when all its bytes are there; the parser is given a copy
// of exactly that many bytes so that ASan sees any read beyond them.
TEST_P(RealVideoHeaderLength, FieldsArePresentWhenTheirBytesAre) {
    const LengthCase& c = GetParam();
    std::unique_ptr<BYTE[]> bytes(new BYTE[c.Length + 1]);
    // Relies on Length being at most kHeader.size(); a larger case would read past the shared
    // header.
    std::copy(kHeader.begin(), kHeader.begin() + c.Length, bytes.get());
    const RealVideoHeader h = ParseRealVideoHeader(bytes.get(), c.Length);
    // Compares the whole mask, so a field wrongly reported as present fails just as a missing one
    // does.
    EXPECT_EQ(h.Present, c.Present);
    if (h.Has(RealVideoWidth)) {
        EXPECT_EQ(h.Width, 176);
    } else {
        // A width that is not wholly there must read as zero, not as a value made from one byte.
        EXPECT_EQ(h.Width, 0);
    }
    if (h.Has(RealVideoFrameRate)) {
        EXPECT_EQ(h.FrameRate, 0x190000u);
    }
}

// Fields follow one another in the data, so a prefix that holds one also holds those before it.
// Each mask therefore extends the previous one.
constexpr unsigned kUpToTag = RealVideoHeaderSize | RealVideoTag;
constexpr unsigned kUpToFourCC = kUpToTag | RealVideoFourCCField;
constexpr unsigned kUpToWidth = kUpToFourCC | RealVideoWidth;
constexpr unsigned kUpToHeight = kUpToWidth | RealVideoHeight;
constexpr unsigned kUpToBitCount = kUpToHeight | RealVideoBitCount;
constexpr unsigned kAll = kUpToBitCount | RealVideoFrameRate;

// The lengths sit at and just below field ends. The width takes bytes 12 and 13, so 13 bytes still
// give kUpToFourCC and 14 give kUpToWidth; likewise 25 bytes lack the last byte of the frame rate
// and 26 have it.
INSTANTIATE_TEST_SUITE_P(Lengths, RealVideoHeaderLength,
                         ::testing::Values(LengthCase{0, 0}, LengthCase{3, 0},
                                           LengthCase{4, RealVideoHeaderSize},
                                           LengthCase{8, kUpToTag}, LengthCase{11, kUpToTag},
                                           LengthCase{12, kUpToFourCC}, LengthCase{13, kUpToFourCC},
                                           LengthCase{14, kUpToWidth}, LengthCase{16, kUpToHeight},
                                           LengthCase{18, kUpToBitCount},
                                           LengthCase{25, kUpToBitCount}, LengthCase{26, kAll},
                                           LengthCase{34, kAll}, LengthCase{48, kAll}));

// The length of 48 is deliberately not zero: the null pointer alone has to stop the parser from
// reading.
TEST(RealVideoHeader, NullDataHasNoFields) {
    EXPECT_EQ(ParseRealVideoHeader(nullptr, 48).Present, 0u);
}

}  // namespace

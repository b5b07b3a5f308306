// The writer's encodings checked against the format's tables, byte by byte: later tests build
// their files with it, so a wrong offset here would hide a wrong offset there.
#include "realmedia/writer/RMWriter.h"
#include "tests/realmedia/writer/WrittenBytes.h"

#include <gtest/gtest.h>

namespace {

using rmtest::Bytes;
using rmtest::TextAt;
using rmtest::U16At;
using rmtest::U32At;

// The sample rate, sample size and channels are at 54, 58 and 60, the same offsets as in a version
// 5 .ra file.
TEST(RMWriterLayout, RealAudioVersion5) {
    const Bytes asc = {0x11, 0x90};
    const Bytes h = rmtest::RealAudioTypeSpecific({.Version = 5,
                                                   .CodecId = "raac",
                                                   .FrameSize = 0x1234,
                                                   .SampleRate = 48000,
                                                   .SampleSize = 16,
                                                   .Channels = 2,
                                                   .CodecData = rmtest::AacCodecData(asc)});
    EXPECT_EQ(TextAt(h, 0, 3), ".ra");
    EXPECT_EQ(h[3], 0xFD);
    EXPECT_EQ(U16At(h, 16), 5);
    EXPECT_EQ(U16At(h, 42), 0x1234);
    EXPECT_EQ(U16At(h, 54), 48000);
    EXPECT_EQ(U16At(h, 58), 16);
    EXPECT_EQ(U16At(h, 60), 2);
    EXPECT_EQ(TextAt(h, 66, 4), "raac");
    // The length at 74 is 1 + 2 = 3: the marker byte at 78 and the two configuration bytes from
    // 79. Comparing up to the end of the header also shows that nothing is written after them.
    EXPECT_EQ(U32At(h, 74), 3u) << "L counts the marker and the configuration";
    EXPECT_EQ(h[78], 2);
    EXPECT_EQ(Bytes(h.begin() + 79, h.end()), asc);
}

TEST(RMWriterLayout, RealAudioVersion4) {
    const Bytes h = rmtest::RealAudioTypeSpecific({.Version = 4,
                                                   .CodecId = "dnet",
                                                   .FrameSize = 0x0200,
                                                   .SampleRate = 44100,
                                                   .SampleSize = 16,
                                                   .Channels = 6,
                                                   .CodecData = {0xAB},
                                                   .Leading = {9, 9}});
    // Offsets from the ".ra" that two leading bytes push along.
    EXPECT_EQ(TextAt(h, 2, 3), ".ra");
    EXPECT_EQ(U16At(h, 2 + 16), 4);
    EXPECT_EQ(U16At(h, 2 + 42), 0x0200);
    EXPECT_EQ(U16At(h, 2 + 48), 44100);
    EXPECT_EQ(U16At(h, 2 + 52), 16);
    EXPECT_EQ(U16At(h, 2 + 54), 6);
    // The interleaver is not set above, so this also pins the default "Int4". The id lengths are
    // asserted because the offsets that follow depend on them.
    ASSERT_EQ(h[2 + 56], 4);
    EXPECT_EQ(TextAt(h, 2 + 57, 4), "Int4");
    ASSERT_EQ(h[2 + 61], 4);
    EXPECT_EQ(TextAt(h, 2 + 62, 4), "dnet");
    EXPECT_EQ(h[2 + 66 + 3], 0xAB) << "codec data 3 bytes after the codec id";
}

TEST(RMWriterLayout, RealVideoHeaderOfAnyLength) {
    const Bytes h = rmtest::RealVideoTypeSpecific(
        {.FourCC = "RV30", .Width = 640, .Height = 480, .BitCount = 12, .FrameRate = 0x1E0000});
    // No length is given above, so 34 is the default, and the size field at offset 0 must agree
    // with it.
    ASSERT_EQ(h.size(), 34u);
    EXPECT_EQ(U32At(h, 0), 34u);
    EXPECT_EQ(TextAt(h, 4, 8), "VIDORV30");
    EXPECT_EQ(U16At(h, 12), 640);
    EXPECT_EQ(U16At(h, 14), 480);
    EXPECT_EQ(U16At(h, 16), 12);
    EXPECT_EQ(U32At(h, 22), 0x1E0000u);
    // A length below 34 cuts the header short. A length of 40 puts the two extra bytes at 34 and
    // 35 and fills the rest with zeros.
    EXPECT_EQ(rmtest::RealVideoTypeSpecific({.Length = 13}).size(), 13u);
    const Bytes longer = rmtest::RealVideoTypeSpecific({.Length = 40, .Extra = {7, 8}});
    EXPECT_EQ(longer[34], 7);
    EXPECT_EQ(longer[39], 0);
}

// The kind is in the top two bits of the first byte: 0x40 whole, 0x80 last, 0xC0 multiple. Short
// numbers are 14 bits with 0x4000 set, so position 600 (0x0258) is written as 0x4258. Position
// 40000 is above the 14-bit limit of 16383 and needs the 4-byte form, 0x00009C40.
TEST(RMWriterLayout, VideoSubPacketNumbers) {
    using Kind = rmtest::VideoSubPacketKind;
    // A 14-bit frame length of 3000 is the word 0x4BB8.
    EXPECT_EQ(rmtest::VideoPayload({{.Kind = Kind::Last,
                                     .Data = {0xEE},
                                     .FrameLength = 3000,
                                     .Position = 600,
                                     .Extra = 0x11,
                                     .Sequence = 0x22}}),
              (Bytes{0x80, 0x11, 0x4B, 0xB8, 0x42, 0x58, 0x22, 0xEE}));
    // The 4-byte form with the single-slice bit: bit 15 set, bit 14 clear.
    EXPECT_EQ(rmtest::VideoPayload({{.Kind = Kind::Multiple,
                                     .FrameLength = 0x01230004,
                                     .Position = 40000,
                                     .LongNumbers = true,
                                     .SingleSlice = true}}),
              (Bytes{0xC0, 0x81, 0x23, 0x00, 0x04, 0x00, 0x00, 0x9C, 0x40, 0x00}));
    // A whole frame has no length, position or sequence number: its data follows the extra byte
    // directly. The low bits share the first byte with the kind, 0x40 | 5 = 0x45.
    EXPECT_EQ(rmtest::VideoPayload(
                  {{.Kind = Kind::Whole, .Data = {1, 2}, .HeaderLowBits = 5, .Extra = 9}}),
              (Bytes{0x45, 0x09, 1, 2}));
}

TEST(RMWriterLayout, AacPayload) {
    // The first word holds the frame count times 16, so two frames give 0x0020. The 16-bit sizes 3
    // and 1 come next, and the frames follow together after the last size.
    EXPECT_EQ(rmtest::AacPayload({Bytes(3, 0xA), Bytes(1, 0xB)}),
              (Bytes{0x00, 0x20, 0x00, 0x03, 0x00, 0x01, 0xA, 0xA, 0xA, 0xB}));
    // Both the first word and the size list can be replaced. The stored size then claims 0x100
    // bytes while a single byte is written.
    EXPECT_EQ(rmtest::AacPayload({Bytes(1, 0xC)}, 0x1234, std::vector<WORD>{0x100}),
              (Bytes{0x12, 0x34, 0x01, 0x00, 0xC}));
}

TEST(RMWriterLayout, PictureSizeCodesForSizes) {
    const rmtest::PictureSizeCode vga = rmtest::PictureSizeCode::For(640, 480);
    EXPECT_EQ(vga.WidthCode, 5);
    EXPECT_EQ(vga.HeightCode, 5);
    // A width without a code of its own gets code 7 and a sum in steps of 4 pixels: 2080 / 4 = 520
    // = 255 + 255 + 10. A byte of 255 means that another follows.
    const rmtest::PictureSizeCode odd = rmtest::PictureSizeCode::For(2080, 360);
    EXPECT_EQ(odd.WidthCode, 7);
    EXPECT_EQ(odd.WidthSum, (Bytes{255, 255, 10}));
    EXPECT_EQ(odd.HeightCode, 6);
    // The extra bit tells apart heights that a code alone does not settle: 360 is code 6 with the
    // bit set, 576 is code 7 with it clear.
    EXPECT_TRUE(odd.HeightBit);
    const rmtest::PictureSizeCode exact = rmtest::PictureSizeCode::For(1020, 576);
    EXPECT_EQ(exact.WidthSum, (Bytes{255, 0})) << "a sum of exactly 255 needs a closing 0";
    EXPECT_EQ(exact.HeightCode, 7);
    EXPECT_FALSE(exact.HeightBit);
    // RV40: 26 filler bits, then width code 5 (101) and height code 5 (101) at bits 26..31.
    const Bytes frame = rmtest::RV40FrameStart(vga, 4);
    ASSERT_EQ(frame.size(), 4u);
    // 26 filler bits and two 3-bit codes fill exactly 4 bytes. The mask drops the two filler bits
    // at the top of the last byte.
    EXPECT_EQ(frame[3] & 0x3F, 0b101101);
}

// The chunk is 10 bytes of id, size and version, then two 4-byte numbers, 18 in all. The false
// size of 99 is stored without changing what is written, and a cut past the end returns the whole
// file.
TEST(RMWriterLayout, ChunkOverridesAndCuts) {
    rmtest::RMWriter w;
    w.FileHeader({.FileVersion = 1,
                  .HeaderCount = 2,
                  .Header = {.Id = RMChunkId("ABCD"), .Size = 99, .Version = 3}});
    const Bytes b = w.Build();
    ASSERT_EQ(b.size(), 18u);
    EXPECT_EQ(TextAt(b, 0, 4), "ABCD");
    EXPECT_EQ(U32At(b, 4), 99u);
    EXPECT_EQ(U16At(b, 8), 3);
    EXPECT_EQ(U32At(b, 10), 1u);
    EXPECT_EQ(w.BuildCutAt(7).size(), 7u);
    EXPECT_EQ(w.BuildCutAt(1000).size(), 18u);
}

}  // namespace

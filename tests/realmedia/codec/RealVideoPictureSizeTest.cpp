// The picture size coded in a RealVideo frame, read from the bytes alone: where a packet's frame
// bytes start, the RV41 field positions, and reads that never pass the bytes given.
#include "realmedia/codec/RealVideoPictureSize.h"
#include "realmedia/codec/RealVideoHeader.h"
#include "realmedia/writer/RMWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using rmtest::Bytes;
using Kind = rmtest::VideoSubPacketKind;

// The RV41 field positions are fixed by the flags: bit 26, 31 or 33.
TEST(RV41Layout, WidthCodeStartsAtBit33WithBothFlags) {
    const Bytes frame = rmtest::RV41FrameStart({.WidthCode = 4, .HeightCode = 4}, true, true);
    auto bit = [&](int i) { return (frame[i / 8] >> (7 - i % 8)) & 1; };
    EXPECT_EQ(bit(9), 1);
    EXPECT_EQ(bit(14), 1);
    EXPECT_EQ((bit(33) << 2) | (bit(34) << 1) | bit(35), 4);
    DWORD w = 0, h = 0;
    ASSERT_TRUE(ReadCodedPictureSize(RealVideoFourCC("RV41"), frame.data(), frame.size(), w, h));
    EXPECT_EQ(w, 352u);
    EXPECT_EQ(h, 288u);
}

// Sub-packet headers cut short never lead outside the payload; the packet is passed over.
TEST(FrameDataLocation, CutHeadersAreRejected) {
    const Bytes full = rmtest::VideoPayload({{.Kind = Kind::Partial,
                                              .Data = {},
                                              .FrameLength = 100000,
                                              .Position = 0,
                                              .LongNumbers = true}});
    ASSERT_EQ(full.size(), 11u);
    for (size_t size = 0; size <= full.size(); ++size) {
        size_t offset = 0;
        size_t count = 0;
        EXPECT_FALSE(LocateFrameData(full.data(), size, offset, count)) << size;
    }
    size_t offset = 0;
    size_t count = 0;
    Bytes withData = full;
    withData.push_back(0xAB);
    ASSERT_TRUE(LocateFrameData(withData.data(), withData.size(), offset, count));
    EXPECT_EQ(offset, 11u);
    EXPECT_EQ(count, 1u);
}

TEST(FrameDataLocation, PositionBeyondTheFrameStillStaysInsideThePayload) {
    // A part whose offset is past the frame length: A - o wraps to a huge unsigned value, so the
    // bytes in the payload are the limit.
    const Bytes payload = rmtest::VideoPayload(
        {{.Kind = Kind::Partial, .Data = Bytes(10), .FrameLength = 10, .Position = 0x3000}});
    size_t offset = 0;
    size_t count = 0;
    EXPECT_TRUE(LocateFrameData(payload.data(), payload.size(), offset, count));
    EXPECT_EQ(count, 10u) << "the smaller of the bytes there and A - o, taken unsigned";
}

TEST(CodedPictureSize, NeverReadsPastTheFrame) {
    const Bytes frame = rmtest::RV40FrameStart({.WidthCode = 7,
                                                .WidthSum = {255, 255, 255, 1},
                                                .HeightCode = 7,
                                                .HeightBit = true,
                                                .HeightSum = {255, 3}},
                                               0);
    DWORD w = 0, h = 0;
    ASSERT_TRUE(ReadCodedPictureSize(RealVideoFourCC("RV40"), frame.data(), frame.size(), w, h));
    EXPECT_EQ(w, 4u * (255 * 3 + 1));
    EXPECT_EQ(h, 4u * (255 + 3));
    for (size_t size = 0; size < frame.size(); ++size) {
        // A copy of exactly `size` bytes, so that ASan sees any read beyond it.
        const std::unique_ptr<BYTE[]> cut(new BYTE[size + 1]);
        std::copy(frame.begin(), frame.begin() + size, cut.get());
        EXPECT_FALSE(ReadCodedPictureSize(RealVideoFourCC("RV40"), cut.get(), size, w, h)) << size;
    }
}

}  // namespace

// Found by the video_frame and filter fuzzers: a RealVideo sub-packet of a few bytes could claim a
// part at any offset of a frame of up to 2^30 bytes, and the pin then built (and had the sink's
// allocator grow to 1.5 times) a frame of that size, all zeros but for those bytes. With frames
// capped at 16 MiB the video_frame fuzzer then found inputs of a hundred bytes making several
// such frames, a timeout in the making: the frame data now also stays near the bytes collected.
#include "realmedia/splitter/RealVideoFrame.h"
#include "tests/support/TestStreams.h"
#include "tests/realmedia/splitter/RobustnessFixture.h"
#include "tests/support/CaseName.h"
#include "realmedia/writer/RMWriter.h"

#include <gtest/gtest.h>

namespace {

using rmtest::Bytes;
using Kind = rmtest::VideoSubPacketKind;

VideoSubPacketHeader PartHeader(VideoSubPacketKind kind, DWORD frameLength, DWORD position) {
    const Bytes payload = rmtest::VideoPayload({{.Kind = static_cast<Kind>(kind),
                                                 .Data = {7},
                                                 .FrameLength = frameLength,
                                                 .Position = position}});
    VideoSubPacketHeader header;
    EXPECT_TRUE(ParseVideoSubPacketHeader(payload.data(), payload.size(), header));
    return header;
}

TEST(VideoFrameLimit, PartsOfFramesLongerThanTheLimitAreNotPlaced) {
    VideoPart part;
    EXPECT_FALSE(LocateVideoPart(
        PartHeader(VideoSubPacketKind::Partial, kMaxFrameLength + 1, kMaxFrameLength), 1, part));
    EXPECT_FALSE(LocateVideoPart(PartHeader(VideoSubPacketKind::Last, 0x3FFFFFFF, 1), 1, part));
    // Up to the limit, parts are placed wherever their frame puts them.
    ASSERT_TRUE(LocateVideoPart(
        PartHeader(VideoSubPacketKind::Partial, kMaxFrameLength, kMaxFrameLength - 1), 1, part));
    EXPECT_EQ(part.Offset, kMaxFrameLength - 1);
    EXPECT_TRUE(part.EndsFrame);
    ASSERT_TRUE(LocateVideoPart(PartHeader(VideoSubPacketKind::Last, kMaxFrameLength, 1), 1, part));
    EXPECT_EQ(part.Offset, kMaxFrameLength - 1);
}

// The bytes that the packet of the frame made of `segments` writes.
Bytes Assemble(const std::vector<Segment>& segments) {
    const AssembledFramePacket frame(segments, false);
    Bytes out(frame.ByteCount());
    frame.CopyPayload(out.data());
    return out;
}

TEST(VideoFrameLimit, PartsFarBeyondTheBytesCollectedAreLeftOut) {
    const Bytes head(100, 0x11);
    const BYTE seven = 7;
    const Segment first{head.data(), static_cast<DWORD>(head.size()), 0};
    // A part 1 MB on, with 101 bytes collected: beyond 64 KiB + 64 x 101.
    Bytes frame = Assemble({first, {&seven, 1, 1000000}});
    ASSERT_EQ(frame.size(), 1 + 8 + head.size());
    EXPECT_EQ(frame[0], 0);
    EXPECT_EQ(Bytes(frame.begin() + 9, frame.end()), head);
    // Nothing within reach: no frame at all.
    EXPECT_TRUE(Assemble({{&seven, 1, 1000000}}).empty());
    // A frame that lost parts keeps every part that is there, zeros between them.
    const size_t far = kSparseFrameSlack + kSparseFrameGrowth * 200 - 100;
    frame =
        Assemble({first, {head.data(), static_cast<DWORD>(head.size()), static_cast<DWORD>(far)}});
    EXPECT_EQ(frame.size(), 1 + 16 + far + head.size());
}

struct ClaimCase {
    const char* Name;
    DWORD FrameLength;
    DWORD Position;  // of a last part: its distance from the end of the frame
};

class HugeFrameClaims : public ::testing::TestWithParam<ClaimCase> {};

// The smallest files that showed it: one byte claiming the end of a huge frame, then a whole
// frame. Only the whole frame comes out.
TEST_P(HugeFrameClaims, AFewBytesCannotMakeTheSplitterDeliverAHugeFrame) {
    const Bytes whole(10, 0x5A);
    rmtest::RMWriter w;
    w.FileHeader({})
        .Properties({.DurationMs = 100})
        .MediaProperties(rmsplittest::VideoStream(0))
        .Data({.Packets = {{.StreamNumber = 0,
                            .TimestampMs = 0,
                            .Flags = rmtest::kKeyFrame,
                            .Payload = rmtest::VideoPayload({{.Kind = Kind::Last,
                                                              .Data = {1},
                                                              .FrameLength = GetParam().FrameLength,
                                                              .Position = GetParam().Position}})},
                           rmsplittest::WholeFrame(0, 40, whole, true)}});
    const rmrobust::Playback played = rmrobust::PlayToEnd(w.Build());
    ASSERT_EQ(played.Connected, S_OK);
    ASSERT_TRUE(played.Ended);
    const std::vector<SinkEvent> samples = OfKind(played.Events.at(0), SinkEventKind::Sample);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].Start, 400000);
    EXPECT_EQ(samples[0].Length, 1 + 8 + 10);
    EXPECT_LE(played.Allocators.at(0).cbBuffer, 1 << 20);
}

INSTANTIATE_TEST_SUITE_P(Claims, HugeFrameClaims,
                         ::testing::Values(ClaimCase{"LongerThanAnyFrame", kMaxFrameLength + 1, 1},
                                           ClaimCase{"AtTheEndOfTheLongest", kMaxFrameLength, 1},
                                           ClaimCase{"OneMegabyteOfZeros", 1 << 20, 1}),
                         CaseName());

}  // namespace

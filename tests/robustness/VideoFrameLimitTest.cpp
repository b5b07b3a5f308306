// Found by the video_frame and filter fuzzers: a RealVideo sub-packet of a few bytes could claim a
// part at any offset of a frame of up to 2^30 bytes, and the pin then built (and had the sink's
// allocator grow to 1.5 times) a frame of that size, all zeros but for those bytes.
#include "realmedia/splitter/RealVideoFrame.h"
#include "tests/realmedia/TestStreams.h"
#include "tests/robustness/RobustnessFixture.h"
#include "tests/support/RMWriter.h"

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

// The smallest file that showed it: one part claiming the byte just past 16 MiB of its frame,
// then a whole frame. Only the whole frame comes out.
TEST(VideoFrameLimit, AFewBytesCannotMakeTheSplitterDeliverAHugeFrame) {
    const Bytes whole(10, 0x5A);
    rmtest::RMWriter w;
    w.FileHeader({})
        .Properties({.DurationMs = 100})
        .MediaProperties(rmsplittest::VideoStream(0))
        .Data({.Packets = {{.StreamNumber = 0,
                            .TimestampMs = 0,
                            .Flags = rmtest::kKeyFrame,
                            .Payload = rmtest::VideoPayload({{.Kind = Kind::Partial,
                                                              .Data = {1},
                                                              .FrameLength = kMaxFrameLength + 1,
                                                              .Position = kMaxFrameLength}})},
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

}  // namespace

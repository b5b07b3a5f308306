// Found by the filter fuzzer: a stream header's MaxPacketSize sets the media type's sample size
// (16 times it), and the output pin committed buffers of that size before any sample existed:
// 178 MB for one damaged byte, a negative size beyond 2 GiB.
#include "tests/support/TestStreams.h"
#include "tests/realmedia/splitter/RobustnessFixture.h"
#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

namespace {

using rmtest::Bytes;

struct BufferCase {
    const char* Name;
    DWORD MaxPacketSize;
    LONG Buffer;  // what the pin asks of the allocator
};

class InitialBufferSize : public ::testing::TestWithParam<BufferCase> {};

TEST_P(InitialBufferSize, IsCappedWhateverTheStreamHeaderClaims) {
    rmtest::MediaPropertiesParams cook = rmsplittest::AudioStream(0);
    cook.MaxPacketSize = GetParam().MaxPacketSize;
    const Bytes payload = rmtest::Filler(3000, 4);  // more than the cap, not more than a packet
    rmtest::RMWriter w;
    w.FileHeader({})
        .Properties({.DurationMs = 100})
        .MediaProperties(cook)
        .Data({.Packets = {rmsplittest::AudioPacket(0, 0, payload),
                           rmsplittest::AudioPacket(0, 50, Bytes(10, 1))}});
    const rmrobust::Playback played = rmrobust::PlayToEnd(w.Build());
    ASSERT_EQ(played.Connected, S_OK);
    ASSERT_TRUE(played.Ended);

    // The type offered still says what the file says; only the buffers start smaller.
    const std::vector<SinkEvent>& events = played.Events.at(0);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].MediaType.GetSampleSize(), GetParam().MaxPacketSize * 16u);
    EXPECT_EQ(played.Allocators.at(0).cbBuffer, GetParam().Buffer);
    const std::vector<SinkEvent> samples = OfKind(events, SinkEventKind::Sample);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].Bytes, payload);
}

INSTANTIATE_TEST_SUITE_P(
    Claims, InitialBufferSize,
    // 16 times the largest packet a RealMedia file can hold is asked for as it is.
    ::testing::Values(BufferCase{"LargestRealPacket", 65535, 1048560},
                      BufferCase{"QuarterGigabyte", 0x01000000, 1 << 20},
                      BufferCase{"NegativeAsLong", 0x0FFFFFFF, 1 << 20}),  // 0xFFFFFFF0
    CaseName());

}  // namespace

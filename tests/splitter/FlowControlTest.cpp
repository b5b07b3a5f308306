#include "tests/splitter/FrameworkFixture.h"
#include "tests/splitter/TestPackets.h"

#include <gtest/gtest.h>

namespace {

// What one active pin holds: `Count` packets carrying `Bytes` bytes in all.
struct Fill {
    bool Sparse;
    LONG Count;
    LONG Bytes;
};

struct FlowCase {
    const char* Name;
    std::vector<Fill> Pins;  // in ActivePins order
    int PriorityBefore;
    bool MayQueue;
    int PriorityAfter;
};

constexpr Fill Video(LONG count, LONG bytes) {
    return {false, count, bytes};
}
constexpr Fill Text(LONG count, LONG bytes) {
    return {true, count, bytes};
}
// A non-sparse pin that is not low and fills the totals up to their limits by itself.
constexpr Fill Full = {false, 10000, 5242880};

// The streaming thread's fill test, played by the test thread over pins without delivery
// threads. The pins come from a file of up to five streams.
class MayQueueMoreCases : public ::testing::TestWithParam<FlowCase> {
protected:
    void SetUp() override {
        Filter = ToySplitter::Create();
        ToyFileBuilder file;
        for (DWORD track = 1; track <= 5; ++track) {
            file.Stream(track, ToyKind::Video);
        }
        ASSERT_EQ(ConnectInput(Filter.Get(), file.Bytes(), Reader, Upstream), S_OK);
    }

    ComRef<MemoryAsyncReader> Reader;
    ComRef<FakeUpstreamPin> Upstream;
    ComRef<ToySplitter> Filter;
};

TEST_P(MayQueueMoreCases, BoundTheQueuesAndMoveThePriority) {
    const FlowCase& c = GetParam();
    std::vector<CBaseSplitterOutputPin*> active;
    for (size_t i = 0; i < c.Pins.size(); ++i) {
        ToyOutputPin* pin = Filter->PinAt(i);
        CMediaType mt;
        mt.SetType(c.Pins[i].Sparse ? &MEDIATYPE_Text : &MEDIATYPE_Video);
        ASSERT_EQ(pin->SetMediaType(&mt), S_OK);
        for (LONG n = 0; n < c.Pins[i].Count; ++n) {
            pin->Queue().Push(MakeSized(n == 0 ? static_cast<size_t>(c.Pins[i].Bytes) : 0));
        }
        ASSERT_EQ(pin->Queue().ByteTotal(), c.Pins[i].Bytes);
        active.push_back(pin);
    }
    Filter->SetActivePins(active);
    Filter->SetDeliveryPriorityLevel(c.PriorityBefore);
    EXPECT_EQ(Filter->MayQueueMore(), c.MayQueue);
    EXPECT_EQ(Filter->DeliveryPriorityLevel(), c.PriorityAfter);
    for (size_t i = 0; i < c.Pins.size(); ++i) {
        Filter->PinAt(i)->Queue().Clear();  // the sized packets must never be delivered
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, MayQueueMoreCases,
    ::testing::Values(
        FlowCase{"NoActivePins", {}, 0, true, 0},
        // A low pin lets the streaming thread go on whatever the others hold.
        FlowCase{"NinePacketsOfOneMegabyteRunLow", {Full, Video(9, 1048576)}, 0, true, 0},
        FlowCase{"TenPacketsOneByteShortRunLow", {Full, Video(10, 102399)}, 0, true, 0},
        FlowCase{"TenPacketsOfOneHundredKilobytesDoNot", {Full, Video(10, 102400)}, 0, false, 0},
        FlowCase{"EmptyTextPinDoesNotRunLow", {Full, Text(0, 0)}, 0, false, 0},
        FlowCase{"TextPinWithNinePacketsDoesNotRunLow", {Full, Text(9, 1048576)}, 0, false, 0},
        // A low pin ends the walk: pins after it do not count.
        FlowCase{"LowPinComesFirst", {Video(0, 0), Full}, 0, true, -1},
        // The totals, sparse pins included.
        FlowCase{"TextBytesCountTowardsTheTotal",
                 {Video(10, 102400), Text(1, 5242880 - 102400)},
                 0,
                 false,
                 0},
        FlowCase{"TotalBytesJustBelowTheLimit",
                 {Video(10, 102400), Text(1, 5242879 - 102400)},
                 0,
                 true,
                 0},
        FlowCase{"TotalPacketsJustBelowTheLimit", {Video(9999, 102400)}, 0, true, 0},
        FlowCase{"TotalPacketsAtTheLimit", {Video(5000, 102400), Video(5000, 102400)}, 0, false, 0},
        // Lowering: a pin under a third of the minimum.
        FlowCase{"TwoPacketsLowerThePriority", {Video(2, 1048576)}, 0, true, -1},
        FlowCase{"BytesUnderAThirdLowerThePriority", {Video(9, 34132)}, 0, true, -1},
        FlowCase{"LowButNotUnderAThirdKeepsIt", {Video(3, 34133)}, 0, true, 0},
        FlowCase{"AlreadyLoweredStaysLowered", {Video(0, 0)}, -1, true, -1},
        // Restoring: totals past two thirds of the maximum.
        FlowCase{"PacketsPastTwoThirdsRestore", {Video(6667, 102400)}, -1, true, 0},
        FlowCase{"PacketsAtTwoThirdsDoNot", {Video(6666, 102400)}, -1, true, -1},
        FlowCase{"BytesPastTwoThirdsRestore", {Video(10, 3495254)}, -1, true, 0},
        FlowCase{"BytesAtTwoThirdsDoNot", {Video(10, 3495253)}, -1, true, -1},
        FlowCase{"RestoredWhileFull", {Full}, -1, false, 0}),
    CaseName());

}  // namespace

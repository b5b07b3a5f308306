#include "tests/splitter/ToyGraphFixture.h"
#include "tests/splitter/TestPackets.h"
#include "tests/support/GraphWait.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// One video stream of 600-byte samples and no records: once the run has ended (segment and end
// of stream delivered) the pin's delivery thread idles and the test hands packets to the
// shared SendPacket itself.
class SendPacketTest : public GraphTest {
protected:
    void Start(const SinkConfig& sink = {}, LONG bufferCount = 1, ComRef<ToySplitter> filter = {}) {
        ASSERT_NO_FATAL_FAILURE(
            Open(ToyFileBuilder(1000).Stream(1, ToyKind::Video, 600).Bytes(), filter));
        Pin()->SetBufferCount(bufferCount);
        OutputPlan plan;
        plan.Sink = sink;
        ASSERT_NO_FATAL_FAILURE(Connect(plan));
        ASSERT_EQ(G.Pause(), S_OK);
        ASSERT_TRUE(G.WaitForEndOfStream(kGraphWait));
        G.ClearSinks();
    }
    ToyOutputPin* Pin() { return Filter->Pin(1); }
    SinkFilter* Sink() { return G.Sink(0); }
    std::vector<SinkEvent> Samples() { return OfKind(Sink()->Events(), SinkEventKind::Sample); }
};

std::vector<BYTE> Counting(size_t size) {
    std::vector<BYTE> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<BYTE>(i * 13 + 7);
    }
    return bytes;
}

std::unique_ptr<Packet> PacketOf(std::vector<BYTE> bytes, REFERENCE_TIME start, REFERENCE_TIME stop,
                                 bool sync = false, bool disc = false) {
    auto packet = std::make_unique<Packet>();
    packet->AssignBytes(bytes.size(), bytes.data());
    packet->StartTime = start;
    packet->StopTime = stop;
    packet->SyncPoint = sync;
    packet->Discontinuity = disc;
    return packet;
}

constexpr REFERENCE_TIME kMinTime = std::numeric_limits<REFERENCE_TIME>::min();
constexpr REFERENCE_TIME kMaxTime = std::numeric_limits<REFERENCE_TIME>::max();

struct SendCase {
    const char* Name;
    size_t Size;
    REFERENCE_TIME Start;
    REFERENCE_TIME Stop;
    bool Sync;
    bool Disc;
    double Rate;
    std::vector<SinkEvent> Expected;  // the samples the sink records
};

class SendPacketCases : public SendPacketTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(SendPacketCases, FillOneSamplePerPacket) {
    const SendCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(Filter->SetRate(c.Rate), S_OK);
    EXPECT_EQ(Pin()->BaseSendPacket(PacketOf(Counting(c.Size), c.Start, c.Stop, c.Sync, c.Disc)),
              S_OK);
    EXPECT_EQ(Samples(), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Packets, SendPacketCases,
    ::testing::Values(
        SendCase{"EmptyPayloadMakesNoSample", 0, 100, 200, true, true, 1.0, {}},
        SendCase{"TimesAndFlags",
                 12,
                 100,
                 200,
                 true,
                 true,
                 1.0,
                 {SinkEvent::TimedSample(100, 200, Counting(12), SyncPoint | Discontinuity)}},
        SendCase{
            "NoFlags", 5, 0, 1, false, false, 1.0, {SinkEvent::TimedSample(0, 1, Counting(5))}},
        SendCase{"UntimedHasNoTimesAndNoPreroll",
                 7,
                 InvalidTime,
                 -5,
                 true,
                 false,
                 1.0,
                 {SinkEvent::UntimedSample(Counting(7), SyncPoint)}},
        SendCase{"NegativeStartIsPreroll",
                 3,
                 -1,
                 0,
                 false,
                 false,
                 1.0,
                 {SinkEvent::TimedSample(-1, 0, Counting(3), Preroll)}},
        SendCase{"RateDividesBothTimes",
                 4,
                 10000001,
                 10000003,
                 false,
                 false,
                 2.0,
                 {SinkEvent::TimedSample(5000000, 5000001, Counting(4))}},
        SendCase{"RateTruncatesTowardZero",
                 4,
                 -3,
                 7,
                 false,
                 false,
                 2.0,
                 {SinkEvent::TimedSample(-1, 3, Counting(4), Preroll)}},
        SendCase{"HalfRateDoublesBothTimes",
                 4,
                 1000,
                 1001,
                 false,
                 false,
                 0.5,
                 {SinkEvent::TimedSample(2000, 2002, Counting(4))}},
        // Quotients beyond the 64-bit range saturate; the start keeps its times and preroll.
        SendCase{"TinyRateSaturatesToTheLimits",
                 4,
                 -3,
                 7,
                 false,
                 false,
                 1e-300,
                 {SinkEvent::TimedSample(kMinTime, kMaxTime, Counting(4), Preroll)}},
        // In double precision both round to 2^63 in size: -2^63 is a time, 2^63 is not.
        SendCase{"TimesAtTheLimitsStayInRange",
                 4,
                 kMinTime + 1,
                 kMaxTime,
                 false,
                 false,
                 1.0,
                 {SinkEvent::TimedSample(kMinTime, kMaxTime, Counting(4), Preroll)}},
        // (2^63 - 1024) / 2 and 2^63 / 2: representable, so nothing saturates.
        SendCase{"TimesNearTheLimitAtDoubleRate",
                 4,
                 kMaxTime - 1000,
                 kMaxTime,
                 false,
                 false,
                 2.0,
                 {SinkEvent::TimedSample(4611686018427387392, 4611686018427387904, Counting(4))}},
        SendCase{"UntimedIgnoresTheRate",
                 2,
                 InvalidTime,
                 InvalidTime,
                 false,
                 false,
                 4.0,
                 {SinkEvent::UntimedSample(Counting(2))}}),
    CaseName());

// A splitter whose rate cannot be read: sample times are passed on as they are.
class NoRateSplitter : public ToySplitter {
public:
    NoRateSplitter() : ToySplitter(&Result) {}
    STDMETHODIMP GetRate(double*) override { return E_FAIL; }
    HRESULT Result = S_OK;
};

TEST_F(SendPacketTest, TimesStayWhenTheRateCannotBeRead) {
    ASSERT_NO_FATAL_FAILURE(Start({}, 1, ToySplitter::Adopt<ToySplitter>(new NoRateSplitter)));
    ASSERT_EQ(Filter->SetRate(2.0), S_OK);
    EXPECT_EQ(Pin()->BaseSendPacket(PacketOf(Counting(4), 10000001, 10000003)), S_OK);
    EXPECT_EQ(Samples(),
              (std::vector<SinkEvent>{SinkEvent::TimedSample(10000001, 10000003, Counting(4))}));
}

TEST_F(SendPacketTest, APacketLargerThanTheBuffersGrowsThemToOneAndAHalfTimesItsSize) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(Sink()->AllocatorProperties().cbBuffer, 600);
    EXPECT_EQ(Pin()->BaseSendPacket(PacketOf(Counting(1000), 0, 1)), S_OK);
    EXPECT_EQ(Pin()->BaseSendPacket(PacketOf(Counting(300), 2, 3)), S_OK);
    EXPECT_EQ(Samples(), (std::vector<SinkEvent>{SinkEvent::TimedSample(0, 1, Counting(1000)),
                                                 SinkEvent::TimedSample(2, 3, Counting(300))}));
    const ALLOCATOR_PROPERTIES props = Sink()->AllocatorProperties();
    EXPECT_EQ(props.cbBuffer, 1500);
    EXPECT_EQ(props.cBuffers, 1);
    EXPECT_EQ(Sink()->Counts().BeginFlushes, 0u) << "one buffer: nothing to call back";
}

TEST_F(SendPacketTest, WithSeveralBuffersThePeerIsFlushedBeforeTheAllocatorIsReset) {
    ASSERT_NO_FATAL_FAILURE(Start({}, 2));
    EXPECT_EQ(Pin()->BaseSendPacket(PacketOf(Counting(1000), 0, 1)), S_OK);
    EXPECT_EQ(Sink()->Events(),
              (std::vector<SinkEvent>{SinkEvent::FlushBegin(), SinkEvent::FlushEnd(),
                                      SinkEvent::TimedSample(0, 1, Counting(1000))}));
    const ALLOCATOR_PROPERTIES props = Sink()->AllocatorProperties();
    EXPECT_EQ(props.cbBuffer, 1500);
    EXPECT_EQ(props.cBuffers, 2);
    EXPECT_EQ(Pin()->BeginFlushes(), 0) << "the pin's own flush, and its queue, are untouched";
    EXPECT_FALSE(Pin()->IsInFlush());
}

TEST_F(SendPacketTest, AnAllocatorThatStillGrantsTooLittleFailsTheDeliveryWithoutWriting) {
    SinkConfig sink;
    sink.MaxBufferSize = 700;
    ASSERT_NO_FATAL_FAILURE(Start(sink));
    EXPECT_EQ(Pin()->BaseSendPacket(PacketOf(Counting(1000), 0, 1)), VFW_E_BUFFER_OVERFLOW);
    EXPECT_TRUE(Samples().empty()) << "the packet is dropped, not cut";
    EXPECT_EQ(Sink()->AllocatorProperties().cbBuffer, 700);
    EXPECT_EQ(Pin()->BaseSendPacket(PacketOf(Counting(650), 0, 1)), S_OK);
    EXPECT_EQ(Samples(), (std::vector<SinkEvent>{SinkEvent::TimedSample(0, 1, Counting(650))}));
}

TEST_F(SendPacketTest, TheOverflowBecomesTheDeliveryResultOfTheRun) {
    SinkConfig sink;
    sink.MaxBufferSize = 700;
    ASSERT_NO_FATAL_FAILURE(Open(ToyFileBuilder(1000)
                                     .Stream(1, ToyKind::Video, 600)
                                     .Record(1, 0, Counting(300))
                                     .Record(1, 10, Counting(1000))
                                     .Record(1, 20, Counting(300))
                                     .Record(1, 30, Counting(300))
                                     .Bytes()));
    ToyOutputPin* pin = Pin();
    // The large packet is delivered only once its enqueue has returned (which reads the result
    // again after the push), and the next record waits for the failure: the run then sees it
    // at the third record.
    CAMEvent queued(TRUE);
    pin->SetSendHook([&](std::unique_ptr<Packet>& packet) {
        if (packet->ByteCount() == 1000) {
            EXPECT_TRUE(queued.Wait(10000));
        }
        return pin->BaseSendPacket(std::move(packet));
    });
    Filter->BeforeRoute = [&](size_t record) {
        if (record == 2) {
            queued.Set();
            EXPECT_TRUE(WaitUntil([&] { return pin->CurrentDeliveryResult() != S_OK; }));
        }
    };
    OutputPlan plan;
    plan.Sink = sink;
    ASSERT_NO_FATAL_FAILURE(Connect(plan));
    ASSERT_EQ(G.Run(), S_OK);
    ASSERT_TRUE(Filter->RunReturned.Wait(10000));
    EXPECT_EQ(pin->CurrentDeliveryResult(), VFW_E_BUFFER_OVERFLOW);
    const std::vector<ToySplitter::Routed> routed = Filter->RoutedPackets();
    ASSERT_EQ(routed.size(), 3u);
    EXPECT_EQ(routed.back().Result, VFW_E_BUFFER_OVERFLOW);
    for (size_t i = 0; i + 1 < routed.size(); ++i) {
        EXPECT_EQ(routed[i].Result, S_OK) << i;
    }
    EXPECT_EQ(Samples().size(), 1u);
    ASSERT_EQ(G.Stop(), S_OK);  // before the hook's event goes
}

TEST_F(ConnectedSplitterTest, SendingOnAnUnconnectedPinFindsNoAllocator) {
    EXPECT_EQ(Filter->Pin(1)->BaseSendPacket(PacketOf(Counting(4), 0, 1)), E_NOINTERFACE);
    EXPECT_EQ(Filter->Pin(1)->BaseSendPacket(PacketOf({}, 0, 1)), S_OK) << "empty: nothing to do";
    EXPECT_EQ(Filter->Pin(1)->BaseSendPacket(nullptr), E_POINTER);
}

}  // namespace

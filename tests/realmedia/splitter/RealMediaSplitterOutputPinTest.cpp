// CRealMediaSplitterOutputPin's delivery, through a recording sink: RealVideo frame reassembly
// (all four sub-packet kinds, lost and overlapping parts, single slices, frames across packets and
// several in one), the AC-3 swap, AAC splitting, and untouched packets for other subtypes.
#include "realmedia/splitter/RealMediaSplitterOutputPin.h"
#include "realmedia/splitter/RMSplitter.h"
#include "realmedia/codec/RealVideoHeader.h"
#include "realmedia/splitter/StreamMediaTypes.h"
#include "tests/support/TestStreams.h"
#include "host/graph/SinkFilter.h"

#include <gtest/gtest.h>

namespace {

using namespace rmsplittest;
using rmtest::Filler;
using rmtest::VideoPayload;
using rmtest::VideoSubPacket;
using Kind = rmtest::VideoSubPacketKind;

// The stop time is a token one unit after the start. Tests that expect a sample to last one unit
// thereby check that the packet's own times were passed on.
std::unique_ptr<Packet> MakePacket(REFERENCE_TIME start, const Bytes& payload, bool sync = true,
                                   bool discontinuity = false) {
    auto packet = std::make_unique<Packet>();
    packet->AssignBytes(payload.size(), payload.data());
    packet->Track = 0;
    packet->StartTime = start;
    packet->StopTime = start + 1;
    packet->SyncPoint = sync;
    packet->Discontinuity = discontinuity;
    return packet;
}

// Gets the types from the same function that the splitter's tests compare against, so a pin is
// connected with realistic formats. The header fields not set here keep their defaults.
std::vector<CMediaType> TypesFor(const rmtest::MediaPropertiesParams& params) {
    RMStreamHeader stream;
    stream.MimeType = params.MimeType;
    stream.MaxPacketSize = params.MaxPacketSize;
    stream.TypeSpecificData = params.TypeSpecificData;
    return BuildStreamMediaTypes(stream);
}

// One pin of a splitter, connected with one of its types to a recording sink, active, with the
// sink paused: SendPacket can be called as the delivery thread would.
class PinTest : public ::testing::Test {
protected:
    void Connect(const std::vector<CMediaType>& types, size_t typeIndex = 0,
                 SinkConfig config = {}) {
        // Guards the indexing of `types` in the Connect call below.
        ASSERT_LT(typeIndex, types.size());
        HRESULT hr = S_OK;
        Filter = new CRMSplitter(nullptr, &hr);
        ASSERT_EQ(hr, S_OK);
        // A new base-class object starts with a count of 0. This reference is the fixture's own,
        // and TearDown gives it back.
        Filter->NonDelegatingAddRef();
        // The pin is built on its own, with the filter's pointer and lock but without being
        // created by the filter, so the fixture owns it and must destroy it before the filter.
        Pin = std::make_unique<CRealMediaSplitterOutputPin>(types, L"Output 0", Filter,
                                                            Filter->FilterLock(), &hr);
        ASSERT_EQ(hr, S_OK);
        Sink = SinkFilter::Create(config);
        ASSERT_EQ(Pin->Connect(Sink->InputPin(), &types[typeIndex]), S_OK);
        // The sink is paused before the pin becomes active, so it can accept samples from the
        // first packet on.
        ASSERT_EQ(Sink->Pause(), S_OK);
        ASSERT_EQ(Pin->Active(), S_OK);
        // Gives the pin a segment start of 0. Times of Kind::Multiple frames are counted from the
        // last segment start, so a test that needs another one sends its own.
        ASSERT_EQ(Pin->DeliverNewSegment(0, 100000000, 1.0), S_OK);
    }
    void ConnectVideo(const std::string& fourCC = "RV40") {
        Connect(TypesFor(VideoStream(0, {.FourCC = fourCC})));
    }
    // Undoes Connect in reverse: the pin stops delivering, both ends disconnect, and the pin is
    // destroyed while the filter and the lock it was given still exist. The null checks let it run
    // when nothing was connected, which the tests that loop over subtypes rely on in their first
    // pass.
    void TearDown() override {
        if (Pin) {
            Pin->Inactive();
            Sink->Stop();
            Pin->Disconnect();
            Sink->InputPin()->Disconnect();
            Pin.reset();
        }
        Sink.Reset();
        if (Filter) {
            Filter->NonDelegatingRelease();
        }
    }

    HRESULT Send(std::unique_ptr<Packet> packet) { return Pin->SendPacket(std::move(packet)); }
    // Packs all the given sub-packets into one packet, so one call stands for one packet however
    // many frames or parts it carries.
    HRESULT SendVideo(REFERENCE_TIME start, const std::vector<VideoSubPacket>& subs,
                      bool sync = true, bool discontinuity = false) {
        return Send(MakePacket(start, VideoPayload(subs), sync, discontinuity));
    }
    // Segments and flushes are left out, so tests compare samples alone. Receives that the sink
    // refused are included, with their result.
    std::vector<SinkEvent> Samples() const { return OfKind(Sink->Events(), SinkEventKind::Sample); }

    CRMSplitter* Filter = nullptr;
    std::unique_ptr<CRealMediaSplitterOutputPin> Pin;
    ComRef<SinkFilter> Sink;
};

// --- RealVideo ----------------------------------------------------------------------------------

using VideoPinTest = PinTest;

TEST_F(VideoPinTest, AWholeFrameIsOneSliceWithItsPacketsTimesAndFlags) {
    ConnectVideo();
    const Bytes data = Filler(1000, 1);
    ASSERT_EQ(SendVideo(5000000, {{.Kind = Kind::Whole, .Data = data}}, true, true), S_OK);
    // The first argument of AssembledFrame is one less than the number of slices, and the list
    // holds the offset of each slice in the data.
    ASSERT_EQ(Samples(),
              (std::vector<SinkEvent>{SinkEvent::TimedSample(
                  5000000, 5000001, AssembledFrame(0, {0}, data), SyncPoint | Discontinuity)}));
    // 1000 bytes of data behind 9 bytes of slice table, the size for a single slice.
    EXPECT_EQ(Samples()[0].Length, 1009);
}

// A frame of 3000 bytes in three parts: 0..1199, 1200..2399 and the last 600 bytes.
const Bytes kFrame = Filler(3000, 7);
// Reads kFrame while the constants below are being initialised, so kFrame has to stay defined
// above them: within one source file such objects are initialised in order of definition.
Bytes Part(size_t from, size_t size) {
    return Bytes(kFrame.begin() + static_cast<ptrdiff_t>(from),
                 kFrame.begin() + static_cast<ptrdiff_t>(from + size));
}
const VideoSubPacket kFirst{
    .Kind = Kind::Partial, .Data = Part(0, 1200), .FrameLength = 3000, .Position = 0};
// In a partial sub-packet the position is the offset from the start of the frame.
const VideoSubPacket kMiddle{
    .Kind = Kind::Partial, .Data = Part(1200, 1200), .FrameLength = 3000, .Position = 1200};
// In the last sub-packet the position counts back from the end of the frame: 3000 - 600 puts the
// data at 2400.
const VideoSubPacket kLast{
    .Kind = Kind::Last, .Data = Part(2400, 600), .FrameLength = 3000, .Position = 600};

TEST_F(VideoPinTest, PartsOfOneTimeMakeOneFrameWhenTheLastArrives) {
    ConnectVideo();
    ASSERT_EQ(SendVideo(1000, {kFirst}, true, true), S_OK);
    // The middle packet is not a key packet and the last one is, so the flag in the result can be
    // traced to the packet it came from.
    ASSERT_EQ(SendVideo(1000, {kMiddle}, false), S_OK);
    EXPECT_TRUE(Samples().empty()) << "nothing before the last part";
    ASSERT_EQ(SendVideo(1000, {kLast}, true), S_OK);
    // The discontinuity of any packet and the key flag of the last one.
    EXPECT_EQ(
        Samples(),
        (std::vector<SinkEvent>{SinkEvent::TimedSample(
            1000, 1001, AssembledFrame(2, {0, 1200, 2400}, kFrame), SyncPoint | Discontinuity)}));
}

TEST_F(VideoPinTest, ALostMiddlePartLeavesZeros) {
    ConnectVideo();
    ASSERT_EQ(SendVideo(1000, {kFirst}), S_OK);
    ASSERT_EQ(SendVideo(1000, {kLast}), S_OK);
    Bytes data = kFrame;
    // The last part still completes the frame at its full 3000 bytes. The gap must read as zeros,
    // not as leftovers in the buffer, and the slice table lists just the two parts that came.
    std::fill(data.begin() + 1200, data.begin() + 2400, 0);
    EXPECT_EQ(Samples(), (std::vector<SinkEvent>{SinkEvent::TimedSample(
                             1000, 1001, AssembledFrame(1, {0, 2400}, data), SyncPoint)}));
}

TEST_F(VideoPinTest, AnotherTimeDeliversTheIncompleteFrameAsCollected) {
    ConnectVideo();
    ASSERT_EQ(SendVideo(1000, {kFirst}, true), S_OK);
    // The changed time is what ends the first frame. It goes out with the 1200 bytes collected,
    // not padded to 3000. The last part then forms a frame of its own, with zeros up to offset
    // 2400 and one slice there.
    ASSERT_EQ(SendVideo(2000, {kLast}, false), S_OK);
    EXPECT_EQ(
        Samples(),
        (std::vector<SinkEvent>{
            SinkEvent::TimedSample(1000, 1001, AssembledFrame(0, {0}, Part(0, 1200)), SyncPoint),
            SinkEvent::TimedSample(2000, 2001,
                                   AssembledFrame(0, {2400}, Placed(3000, 2400, Part(2400, 600))),
                                   NoFlags)}));
}

TEST_F(VideoPinTest, OverlappingPartsKeepTheLaterBytes) {
    ConnectVideo();
    const Bytes other = Filler(1200, 99);
    ASSERT_EQ(SendVideo(1000, {kFirst}), S_OK);
    ASSERT_EQ(
        SendVideo(1000,
                  {{.Kind = Kind::Partial, .Data = other, .FrameLength = 3000, .Position = 600}}),
        S_OK);
    ASSERT_EQ(SendVideo(1000, {kLast}), S_OK);
    // The first part covers 0..1199 and the second 600..1799, so 600..1199 are overwritten.
    // Nothing covers 1800..2399, which stays zero. Each part keeps its own slice entry, overlap or
    // not.
    Bytes data = Placed(3000, 0, Part(0, 1200));
    std::copy(other.begin(), other.end(), data.begin() + 600);
    std::copy(kLast.Data.begin(), kLast.Data.end(), data.begin() + 2400);
    EXPECT_EQ(Samples(), (std::vector<SinkEvent>{SinkEvent::TimedSample(
                             1000, 1001, AssembledFrame(2, {0, 600, 2400}, data), SyncPoint)}));
}

TEST_F(VideoPinTest, SeveralFramesInOnePacketTakeTheirOwnTimesAndTheFirstIsTheKeyFrame) {
    ConnectVideo();
    // Replaces the segment start of 0 from Connect with 10000000, to show that it is subtracted:
    // 40000 × 10000 - 10000000 = 390000000. The packet's own time of 5000 plays no part in the
    // results.
    ASSERT_EQ(Pin->DeliverNewSegment(10000000, 100000000, 1.0), S_OK);
    const Bytes a = Filler(30, 1), b = Filler(40, 2), c = Filler(20, 3);
    ASSERT_EQ(SendVideo(5000,
                        {{.Kind = Kind::Multiple, .Data = a, .FrameLength = 30, .Position = 40000},
                         {.Kind = Kind::Multiple, .Data = b, .FrameLength = 40, .Position = 40040},
                         {.Kind = Kind::Multiple, .Data = c, .FrameLength = 20, .Position = 40080}},
                        true, true),
              S_OK);
    // Position × 10000 less the start of the last new segment; the packet's key flag marks its
    // first frame only.
    EXPECT_EQ(
        Samples(),
        (std::vector<SinkEvent>{
            SinkEvent::TimedSample(390000000, 390000001, AssembledFrame(0, {0}, a),
                                   SyncPoint | Discontinuity),
            SinkEvent::TimedSample(390400000, 390400001, AssembledFrame(0, {0}, b), NoFlags),
            SinkEvent::TimedSample(390800000, 390800001, AssembledFrame(0, {0}, c), NoFlags)}));
}

TEST_F(VideoPinTest, AFrameThatEndsInAKeyPacketLeavesTheKeyFlagToTheFirstThatBeginsThere) {
    ConnectVideo();
    const Bytes a = Filler(30, 1), b = Filler(40, 2);
    ASSERT_EQ(SendVideo(1000, {kFirst}, false), S_OK);
    ASSERT_EQ(SendVideo(1000, {kMiddle}, false), S_OK);
    // Three frames meet in this key packet. The one that ends here takes the packet's key flag
    // without using it up, so `a`, the first to begin here, is a sync point as well and `b` is
    // not. The times of `a` and `b` are 3 × 10000 and 4 × 10000.
    ASSERT_EQ(SendVideo(1000,
                        {kLast,
                         {.Kind = Kind::Multiple, .Data = a, .FrameLength = 30, .Position = 3},
                         {.Kind = Kind::Multiple, .Data = b, .FrameLength = 40, .Position = 4}},
                        true),
              S_OK);
    EXPECT_EQ(Samples(),
              (std::vector<SinkEvent>{
                  SinkEvent::TimedSample(1000, 1001, AssembledFrame(2, {0, 1200, 2400}, kFrame),
                                         SyncPoint),
                  SinkEvent::TimedSample(30000, 30001, AssembledFrame(0, {0}, a), SyncPoint),
                  SinkEvent::TimedSample(40000, 40001, AssembledFrame(0, {0}, b), NoFlags)}));
}

// Data lost between two parts of one time (the demultiplexer skipped damaged bytes and marked the
// next packet discontinuous): each side goes out as a frame of its own.
TEST_F(VideoPinTest, PartsFromBothSidesOfAGapNeverMakeOneFrame) {
    ConnectVideo();
    ASSERT_EQ(SendVideo(1000, {kFirst}, true), S_OK);
    // Both packets have the time 1000, so the discontinuity flag alone separates them. Without
    // that check the two parts would make one frame with a zeroed middle, as when a part is lost
    // unnoticed. The flag goes to the frame after the gap, not to the one before it.
    ASSERT_EQ(SendVideo(1000, {kLast}, false, true), S_OK);
    EXPECT_EQ(
        Samples(),
        (std::vector<SinkEvent>{
            SinkEvent::TimedSample(1000, 1001, AssembledFrame(0, {0}, Part(0, 1200)), SyncPoint),
            SinkEvent::TimedSample(1000, 1001,
                                   AssembledFrame(0, {2400}, Placed(3000, 2400, Part(2400, 600))),
                                   Discontinuity)}));
}

TEST_F(VideoPinTest, MultipleFrameTimeCountsFromTheSegmentStart) {
    ConnectVideo();
    const Bytes a = Filler(30, 1);
    // With the segment starting at 0 the same position of 40000 gives 400000000, which is 10000000
    // more than in the test with the later segment.
    ASSERT_EQ(
        SendVideo(0, {{.Kind = Kind::Multiple, .Data = a, .FrameLength = 30, .Position = 40000}}),
        S_OK);
    EXPECT_EQ(Samples(), (std::vector<SinkEvent>{SinkEvent::TimedSample(
                             400000000, 400000001, AssembledFrame(0, {0}, a), SyncPoint)}));
}

TEST_F(VideoPinTest, SingleSliceFramesHaveOneSliceWhateverTheParts) {
    ConnectVideo();
    VideoSubPacket first = kFirst;
    // Set on the first part only: the part that begins the frame decides that the table has one
    // slice, at offset 0, and the later parts add no entries.
    first.SingleSlice = true;
    // The other two parts do not set this, so each sub-packet header must be read in its own form
    // and not in that of the frame's first part.
    first.LongNumbers = true;
    ASSERT_EQ(SendVideo(1000, {first}), S_OK);
    ASSERT_EQ(SendVideo(1000, {kMiddle}), S_OK);
    ASSERT_EQ(SendVideo(1000, {kLast}), S_OK);
    EXPECT_EQ(Samples(), (std::vector<SinkEvent>{SinkEvent::TimedSample(
                             1000, 1001, AssembledFrame(0, {0}, kFrame), SyncPoint)}));
}

TEST_F(VideoPinTest, AFlushDiscardsTheFrameBeingCollected) {
    ConnectVideo();
    ASSERT_EQ(SendVideo(1000, {kFirst}), S_OK);
    // The part sent after the flush has the same time as the one before it. If the flush left the
    // first part in place, the two would join into a frame with slices at 0 and 2400 instead of
    // the single one at 2400.
    ASSERT_EQ(Pin->DeliverBeginFlush(), S_OK);
    ASSERT_EQ(Pin->DeliverEndFlush(), S_OK);
    ASSERT_EQ(SendVideo(1000, {kLast}), S_OK);
    EXPECT_EQ(
        Samples(),
        (std::vector<SinkEvent>{SinkEvent::TimedSample(
            1000, 1001, AssembledFrame(0, {2400}, Placed(3000, 2400, kLast.Data)), SyncPoint)}));
}

TEST_F(VideoPinTest, AFrameBegunAfterAnotherInThePacketTakesThePacketsTimeAndKeyFlag) {
    ConnectVideo();
    ASSERT_EQ(SendVideo(1000, {kFirst}, true, true), S_OK);
    ASSERT_EQ(SendVideo(1000, {kMiddle}, true), S_OK);
    // The end of this frame and the start of the next in one packet.
    const VideoSubPacket nextFirst{
        .Kind = Kind::Partial, .Data = Filler(100, 3), .FrameLength = 500, .Position = 0};
    // Once the last part has completed its frame, the next part in the same packet must start a
    // new one, although the time is unchanged.
    ASSERT_EQ(SendVideo(1000, {kLast, nextFirst}, true), S_OK);
    // The frame begun by nextFirst is held back, since its last part has not come.
    ASSERT_EQ(Samples().size(), 1u);
    // A packet of another time delivers the begun frame as collected, then its own.
    const Bytes whole = Filler(10, 4);
    ASSERT_EQ(SendVideo(2000, {{.Kind = Kind::Whole, .Data = whole}}, false), S_OK);
    const std::vector<SinkEvent> samples = Samples();
    // An ASSERT, because the lines below index three samples.
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0],
              SinkEvent::TimedSample(1000, 1001, AssembledFrame(2, {0, 1200, 2400}, kFrame),
                                     SyncPoint | Discontinuity));
    // 100 of the announced 500 bytes were collected, and only those go out. The discontinuity from
    // the first packet was used up by the first frame and does not appear again.
    EXPECT_EQ(samples[1], SinkEvent::TimedSample(1000, 1001, AssembledFrame(0, {0}, nextFirst.Data),
                                                 SyncPoint));
    EXPECT_EQ(samples[2],
              SinkEvent::TimedSample(2000, 2001, AssembledFrame(0, {0}, whole), NoFlags));
}

TEST_F(VideoPinTest, MalformedSubPacketsEndThePacket) {
    ConnectVideo();
    const Bytes a = Filler(30, 1);
    // A complete frame, then a header cut after its frame length.
    Bytes payload =
        VideoPayload({{.Kind = Kind::Multiple, .Data = a, .FrameLength = 30, .Position = 100}});
    const Bytes cut = VideoPayload({kFirst});
    // Four bytes of a valid sub-packet, too few for its header. The frame ahead of it in the
    // packet must still be delivered, at 100 × 10000 = 1000000.
    payload.insert(payload.end(), cut.begin(), cut.begin() + 4);
    ASSERT_EQ(Send(MakePacket(1000, payload)), S_OK);
    // A part placed beyond its frame, then a whole frame that is never reached.
    ASSERT_EQ(
        SendVideo(3000,
                  {{.Kind = Kind::Partial, .Data = Filler(8), .FrameLength = 100, .Position = 101},
                   {.Kind = Kind::Whole, .Data = Filler(10)}}),
        S_OK);
    // Counted back from the end, 101 in a frame of 100 bytes would land before its start, so the
    // position has to be checked before it is subtracted.
    ASSERT_EQ(
        SendVideo(4000,
                  {{.Kind = Kind::Last, .Data = Filler(8), .FrameLength = 100, .Position = 101}}),
        S_OK);
    // One lone header byte.
    ASSERT_EQ(Send(MakePacket(5000, Bytes{0x40})), S_OK);
    // The packets have different times, and a new time sends out whatever was collected. That no
    // other sample appears shows that the rejected parts did not begin a frame. A malformed packet
    // is dropped with S_OK, so delivery can continue.
    EXPECT_EQ(Samples(), (std::vector<SinkEvent>{SinkEvent::TimedSample(
                             1000000, 1000001, AssembledFrame(0, {0}, a), SyncPoint)}));
}

TEST_F(VideoPinTest, AFailedDeliveryEndsThePacketAndClearsTheFrame) {
    ConnectVideo();
    // The sink refuses every sample until StopFailing. The refused sample is still recorded, which
    // is why one is counted below.
    Sink->FailReceives(E_FAIL);
    const Bytes a = Filler(30, 1), b = Filler(40, 2);
    EXPECT_EQ(SendVideo(1000, {{.Kind = Kind::Multiple, .Data = a, .FrameLength = 30},
                               {.Kind = Kind::Multiple, .Data = b, .FrameLength = 40}}),
              E_FAIL);
    EXPECT_EQ(Samples().size(), 1u) << "the second frame of the packet is not tried";
    Sink->StopFailing();
    // A part with the time of the failed packet starts a frame from nothing: zeros up to 2400 and
    // one slice, with no bytes left over from before.
    ASSERT_EQ(SendVideo(1000, {kLast}), S_OK);
    EXPECT_EQ(
        Samples().back(),
        SinkEvent::TimedSample(
            1000, 1001, AssembledFrame(0, {2400}, Placed(3000, 2400, kLast.Data)), SyncPoint));
}

TEST_F(VideoPinTest, EveryRealVideoSubtypeIsReassembled) {
    for (const char* code : {"RV10", "RV20", "RV30", "RV40", "RV41"}) {
        SCOPED_TRACE(code);
        TearDown();
        Pin.reset();
        // TearDown releases the filter but leaves the pointer set. Clearing it keeps the final
        // TearDown from releasing the same filter twice if the next Connect stops early.
        Filter = nullptr;
        ConnectVideo(code);
        const Bytes data = Filler(20, 5);
        ASSERT_EQ(SendVideo(0, {{.Kind = Kind::Whole, .Data = data}}), S_OK);
        EXPECT_EQ(Samples(), (std::vector<SinkEvent>{SinkEvent::TimedSample(
                                 0, 1, AssembledFrame(0, {0}, data), SyncPoint)}));
    }
}

TEST_F(VideoPinTest, OtherVideoSubtypesGoOutUntouched) {
    ConnectVideo("RV50");
    const Bytes payload = VideoPayload({kFirst});
    // A lone first part would be held back for a reassembled subtype. Here it goes out at once,
    // its sub-packet header included.
    ASSERT_EQ(Send(MakePacket(1000, payload)), S_OK);
    EXPECT_EQ(Samples(),
              (std::vector<SinkEvent>{SinkEvent::TimedSample(1000, 1001, payload, SyncPoint)}));
}

// --- Audio --------------------------------------------------------------------------------------

using AudioPinTest = PinTest;

std::vector<CMediaType> AudioTypes(const rmtest::RealAudioParams& params) {
    return TypesFor(AudioStream(1, params));
}

TEST_F(AudioPinTest, Ac3ConnectedAsAc3IsSwappedInPairs) {
    Connect(AudioTypes({.CodecId = "dnet", .SampleRate = 48000}), 0);
    // Five bytes, so that the odd one at the end can be seen to stay in place while the two pairs
    // before it are swapped.
    ASSERT_EQ(Send(MakePacket(7000, {0x0B, 0x77, 0x12, 0x34, 0x56}, true, true)), S_OK);
    EXPECT_EQ(Samples(),
              (std::vector<SinkEvent>{SinkEvent::TimedSample(
                  7000, 7001, {0x77, 0x0B, 0x34, 0x12, 0x56}, SyncPoint | Discontinuity)}));
}

TEST_F(AudioPinTest, Ac3ConnectedAsDnetGoesOutAsStored) {
    // Index 1 is the codec's own type. The swap depends on the type that was connected, not on the
    // codec of the stream.
    Connect(AudioTypes({.CodecId = "dnet", .SampleRate = 48000}), 1);
    ASSERT_EQ(Send(MakePacket(7000, {0x0B, 0x77, 0x12, 0x34, 0x56})), S_OK);
    EXPECT_EQ(Samples(), (std::vector<SinkEvent>{SinkEvent::TimedSample(
                             7000, 7001, {0x0B, 0x77, 0x12, 0x34, 0x56}, SyncPoint)}));
}

TEST_F(AudioPinTest, OtherRealAudioPacketsAreOneSampleEach) {
    for (const char* codec : {"cook", "sipr", "28_8"}) {
        SCOPED_TRACE(codec);
        TearDown();
        Pin.reset();
        Filter = nullptr;
        Connect(AudioTypes({.CodecId = codec}));
        const Bytes payload = Filler(600, 3);
        // Sent without the key flag, so the expected sample carries no flags: these packets keep
        // their own flag, unlike AAC units.
        ASSERT_EQ(Send(MakePacket(123456, payload, false)), S_OK);
        EXPECT_EQ(
            Samples(),
            (std::vector<SinkEvent>{SinkEvent::TimedSample(123456, 123457, payload, NoFlags)}));
    }
}

struct AacPinCase {
    std::string Name;
    rmtest::RealAudioParams Params;
    size_t TypeIndex;
    // An AAC unit holds 1024 samples, so at 44100 Hz it lasts 10240000000 / 44100 = 232199 units,
    // truncated. The doubled value is 2 × 232199 = 464398: the truncation comes first, as 2048
    // samples at once would give 464399.
    REFERENCE_TIME Duration;
};

class AacPinTest : public PinTest, public ::testing::WithParamInterface<AacPinCase> {};

TEST_P(AacPinTest, UnitsFollowEachOtherAtTheUnitDuration) {
    const AacPinCase& c = GetParam();
    Connect(AudioTypes(c.Params), c.TypeIndex);
    const std::vector<Bytes> units{Filler(200, 1), Filler(150, 2), Filler(180, 3)};
    // The packet is not a key packet, yet each unit is expected as a sync point. The discontinuity
    // goes to the first unit alone. Unit n starts at 1000000 + n × d, and the packet's stop time
    // is not used.
    ASSERT_EQ(Send(MakePacket(1000000, rmtest::AacPayload(units), false, true)), S_OK);
    const REFERENCE_TIME d = c.Duration;
    EXPECT_EQ(Samples(),
              (std::vector<SinkEvent>{
                  SinkEvent::TimedSample(1000000, 1000000 + d, units[0], SyncPoint | Discontinuity),
                  SinkEvent::TimedSample(1000000 + d, 1000000 + 2 * d, units[1], SyncPoint),
                  SinkEvent::TimedSample(1000000 + 2 * d, 1000000 + 3 * d, units[2], SyncPoint)}));
}

// The last two cases are the edges. Connected as raac, the five-byte configuration does not double
// the duration: 10240000000 / 48000 = 213333. A rate of zero must not be divided by, and gives
// units of no length.
INSTANTIATE_TEST_SUITE_P(
    Configurations, AacPinTest,
    ::testing::Values(
        AacPinCase{"StoredTwoByteConfig",
                   {.CodecId = "raac",
                    .SampleRate = 44100,
                    .CodecData = rmtest::AacCodecData({0x12, 0x10})},
                   0,
                   232199},
        AacPinCase{"GeneratedConfig", {.CodecId = "raac", .SampleRate = 44100}, 0, 232199},
        AacPinCase{"FiveByteConfigDoubles",
                   {.CodecId = "racp",
                    .SampleRate = 44100,
                    .CodecData = rmtest::AacCodecData({0x13, 0x10, 0x56, 0xE5, 0x98})},
                   0,
                   464398},
        // Connected with its RealAudio type the packets are still cut (cbSize 0 there).
        AacPinCase{"ConnectedAsRaac",
                   {.CodecId = "raac",
                    .SampleRate = 48000,
                    .CodecData = rmtest::AacCodecData({0x13, 0x10, 0x56, 0xE5, 0x98})},
                   1,
                   213333},
        // No rate, no duration: every unit at the packet's start.
        AacPinCase{"RateZero", {.CodecId = "raac", .SampleRate = 0}, 0, 0}),
    [](const auto& param) { return param.param.Name; });

TEST_F(AudioPinTest, ShortAacPayloadsGiveNoUnit) {
    Connect(AudioTypes({.CodecId = "raac", .SampleRate = 44100}));
    // A payload too short to hold a unit, or with no bytes at all, is not an error: it gives S_OK
    // and no sample, so one bad packet does not end the stream.
    EXPECT_EQ(Send(MakePacket(0, {0x00, 0x10})), S_OK);
    EXPECT_EQ(Send(MakePacket(0, {})), S_OK);
    EXPECT_TRUE(Samples().empty());
}

TEST_F(AudioPinTest, AFailedUnitDropsTheRestOfThePacket) {
    Connect(AudioTypes({.CodecId = "raac", .SampleRate = 44100}));
    // Lets one sample through and then fails, as the two results below show.
    Sink->FailReceives(E_FAIL, 1);
    const std::vector<Bytes> units{Filler(20, 1), Filler(20, 2), Filler(20, 3)};
    EXPECT_EQ(Send(MakePacket(0, rmtest::AacPayload(units))), E_FAIL);
    const std::vector<SinkEvent> samples = Samples();
    // Two of the three units reached the sink: the failure ends the loop over the packet, and its
    // code is what SendPacket returns.
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].Result, S_OK);
    EXPECT_EQ(samples[1].Result, E_FAIL);
}

}  // namespace

/*
 * Connects a toy splitter's input pin to fake upstream pins over in-memory files and checks what
 * the filter holds afterwards. A successful connection parses the file and puts one output pin per
 * stream in front of the input pin, so the pin count is the streams plus one; a refusal, a bad
 * file or a disconnect brings it back to one. The reader's reference count shows who still holds
 * the source: the test's own reference and the upstream pin's make 2, and anything above that
 * belongs to the filter's side. The closing tests call an unconnected input pin directly for its
 * fixed answers.
 */
#include "tests/splitter/FrameworkFixture.h"

#include <gtest/gtest.h>

namespace {

// The input pin comes after the output pins, so its index moves from 0 to 3 when three streams
// appear. Look it up again after each connect or disconnect instead of keeping an index.
CBasePin* InputOf(ToySplitter* filter) {
    return filter->GetPin(filter->GetPinCount() - 1);
}

TEST(InputPinTest, IsNamedInputAndComesLast) {
    auto filter = ToySplitter::Create();
    ASSERT_EQ(filter->GetPinCount(), 1);
    CBasePin* input = filter->GetPin(0);
    ASSERT_NE(input, nullptr);
    EXPECT_STREQ(input->Name(), L"Input");
    PIN_DIRECTION direction = PINDIR_OUTPUT;
    EXPECT_EQ(input->QueryDirection(&direction), S_OK);
    EXPECT_EQ(direction, PINDIR_INPUT);
    // With one pin, both indexes just outside the range 0 to 0 must give null.
    EXPECT_EQ(filter->GetPin(1), nullptr);
    EXPECT_EQ(filter->GetPin(-1), nullptr);
}

TEST(InputPinTest, SourceWithUnusualTypeIsAcceptedAndBuildsOutputPins) {
    auto filter = ToySplitter::Create();
    ComRef<MemoryAsyncReader> reader;
    ComRef<FakeUpstreamPin> upstream;
    ASSERT_EQ(ConnectInput(filter.Get(), ThreeStreamFile(), reader, upstream, GUID_NULL), S_OK);
    ASSERT_EQ(filter->GetPinCount(), 4);
    EXPECT_STREQ(filter->GetPin(0)->Name(), L"Toy 1");
    EXPECT_STREQ(filter->GetPin(1)->Name(), L"Toy 2");
    EXPECT_STREQ(filter->GetPin(2)->Name(), L"Toy 3");
    EXPECT_STREQ(filter->GetPin(3)->Name(), L"Input");
    EXPECT_EQ(filter->GetPin(4), nullptr);
    EXPECT_TRUE(filter->GetPin(3)->IsConnected());
    // The file's 10000 ms in 100 ns units: 10000 * 10000 = 100,000,000, which is 10 seconds.
    EXPECT_EQ(filter->DurationValue(), 10000 * 10000LL);
}

struct RefusalCase {
    const char* Name;
    PIN_DIRECTION Direction;
    // When false, the upstream pin is created with a null reader, while the test still holds one
    // to count.
    bool OffersReader;
    HRESULT Expected;
};

class InputPinRefusal : public ::testing::TestWithParam<RefusalCase> {};

// The refusal must come before anything is built or kept, so the filter has to look exactly as it
// did before the call.
TEST_P(InputPinRefusal, LeavesNoOutputPinsAndNoReader) {
    const RefusalCase& c = GetParam();
    auto filter = ToySplitter::Create();
    auto reader = MemoryAsyncReader::Create(ThreeStreamFile());
    auto upstream = FakeUpstreamPin::Create(c.Direction, c.OffersReader ? reader.Get() : nullptr);
    AM_MEDIA_TYPE mt = StreamType(GUID_NULL);
    EXPECT_EQ(InputOf(filter.Get())->ReceiveConnection(upstream.Get(), &mt), c.Expected);
    EXPECT_EQ(filter->GetPinCount(), 1);
    EXPECT_FALSE(InputOf(filter.Get())->IsConnected());
    // The test's own reference is always counted: 1 alone, or 2 with the one held by an upstream
    // pin that offers the reader.
    EXPECT_EQ(reader->RefCount(), c.OffersReader ? 2u : 1u) << "only the upstream pin holds it";
}

// Each case is wrong in one respect only: the first has the right direction but no reader, the
// second a reader but the wrong direction. The expected code therefore names the real cause.
INSTANTIATE_TEST_SUITE_P(Peers, InputPinRefusal,
                         ::testing::Values(RefusalCase{"PeerWithoutReader", PINDIR_OUTPUT, false,
                                                       E_NOINTERFACE},
                                           RefusalCase{"PeerOfTheSameDirection", PINDIR_INPUT, true,
                                                       VFW_E_INVALID_DIRECTION}),
                         CaseName());

struct BadSourceCase {
    const char* Name;
    std::vector<BYTE> Bytes;
};

class InputPinBadSource : public ::testing::TestWithParam<BadSourceCase> {};

// Here the peer is acceptable and its bytes are not, so the failure comes while the file is being
// read. Any failure code will do; what matters is that the half-made connection is undone.
TEST_P(InputPinBadSource, FailsTheConnectionAndRetiresEverything) {
    auto filter = ToySplitter::Create();
    ComRef<MemoryAsyncReader> reader;
    ComRef<FakeUpstreamPin> upstream;
    EXPECT_TRUE(FAILED(ConnectInput(filter.Get(), GetParam().Bytes, reader, upstream)));
    EXPECT_EQ(filter->GetPinCount(), 1);
    EXPECT_FALSE(InputOf(filter.Get())->IsConnected());
    EXPECT_EQ(reader->RefCount(), 2u) << "the filter let go of the reader";
}

INSTANTIATE_TEST_SUITE_P(
    Sources, InputPinBadSource,
    ::
        testing::
            Values(
                BadSourceCase{"NotAToyFile",
                              std::vector<BYTE>{'.', 'R', 'M', 'F', 0, 0, 0, 0, 0, 0, 0, 0}},
                BadSourceCase{"NoStreams", ToyFileBuilder().Records(1, 3, 10).Bytes()},
                // The second stream entry is cut off: the pin made for the first must go again.
                BadSourceCase{
                    "CutStreamTable",
                    [] {
                        auto bytes = ToyFileBuilder()
                                         .Stream(1, ToyKind::Video)
                                         .Stream(2, ToyKind::Audio)
                                         .Bytes();
                        // The file has no records, so its last bytes belong to track 2's entry,
                        // and dropping 3 of them leaves track 1's entry whole.
                        bytes.resize(bytes.size() - 3);
                        return bytes;
                    }()},
                BadSourceCase{"Empty", std::vector<BYTE>{}}),
    CaseName());

TEST(InputPinTest, ReconnectingRetiresThePreviousPinsAndBuildsNewOnes) {
    auto filter = ToySplitter::Create();
    ComRef<MemoryAsyncReader> reader;
    ComRef<FakeUpstreamPin> upstream;
    ASSERT_EQ(ConnectInput(filter.Get(), ThreeStreamFile(), reader, upstream), S_OK);
    // Pin() looks up by track number, GetPin() by position. The plain pointer adds no reference,
    // so it is used only before the second connection.
    ToyOutputPin* oldPin = filter->Pin(1);
    ASSERT_NE(oldPin, nullptr);
    ASSERT_EQ(InputOf(filter.Get())->Disconnect(), S_OK);
    EXPECT_EQ(filter->GetPinCount(), 1);
    EXPECT_EQ(filter->Pin(1), nullptr);
    EXPECT_EQ(filter->DurationValue(), 0);
    // A retired pin stays a valid object until the next retirement.
    EXPECT_STREQ(oldPin->Name(), L"Toy 1");
    EXPECT_FALSE(oldPin->IsConnected());

    // A second pair of references keeps the first reader and upstream pin alive, so the first
    // reader's count can still be read at the end.
    ComRef<MemoryAsyncReader> reader2;
    ComRef<FakeUpstreamPin> upstream2;
    auto second = ToyFileBuilder(3000).Stream(7, ToyKind::Audio).Records(7, 2, 10).Bytes();
    ASSERT_EQ(ConnectInput(filter.Get(), second, reader2, upstream2), S_OK);
    EXPECT_EQ(filter->GetPinCount(), 2);
    EXPECT_STREQ(filter->GetPin(0)->Name(), L"Toy 7");
    EXPECT_EQ(filter->DurationValue(), 3000 * 10000LL);
    // The test and the first upstream pin remain; the parser gave up its reference when it took
    // the second source.
    EXPECT_EQ(reader->RefCount(), 2u) << "the first reader was released";
}

TEST(InputPinTest, DisconnectingReleasesTheReader) {
    auto filter = ToySplitter::Create();
    ComRef<MemoryAsyncReader> reader;
    ComRef<FakeUpstreamPin> upstream;
    ASSERT_EQ(ConnectInput(filter.Get(), ThreeStreamFile(), reader, upstream), S_OK);
    // Read before the disconnect, so that the check below measures the change and does not depend
    // on how many references a connected filter holds.
    const ULONG connected = reader->RefCount();
    ASSERT_EQ(InputOf(filter.Get())->Disconnect(), S_OK);
    // The toy's parser keeps its own reference until the next source; the pin's is gone.
    EXPECT_EQ(reader->RefCount(), connected - 1);
}

TEST(InputPinTest, SecondConnectionIsRefusedWhileConnected) {
    auto filter = ToySplitter::Create();
    ComRef<MemoryAsyncReader> reader;
    ComRef<FakeUpstreamPin> upstream;
    ASSERT_EQ(ConnectInput(filter.Get(), ThreeStreamFile(), reader, upstream), S_OK);
    // The direction and the reader are both acceptable, which leaves the existing connection as
    // the only ground for refusal.
    auto other = FakeUpstreamPin::Create(PINDIR_OUTPUT, reader.Get());
    AM_MEDIA_TYPE mt = StreamType(GUID_NULL);
    EXPECT_EQ(InputOf(filter.Get())->ReceiveConnection(other.Get(), &mt), VFW_E_ALREADY_CONNECTED);
    // Three output pins and the input: the refused attempt must not disturb the pins of the
    // standing connection.
    EXPECT_EQ(filter->GetPinCount(), 4);
}

TEST(InputPinTest, ConnectionIsRefusedUnlessStopped) {
    auto filter = ToySplitter::Create();
    // Pausing needs no connection and takes the filter out of the stopped state, the one thing
    // that sets this attempt apart from those that succeed.
    ASSERT_EQ(filter->Pause(), S_OK);
    auto reader = MemoryAsyncReader::Create(ThreeStreamFile());
    auto upstream = FakeUpstreamPin::Create(PINDIR_OUTPUT, reader.Get());
    AM_MEDIA_TYPE mt = StreamType(GUID_NULL);
    EXPECT_EQ(InputOf(filter.Get())->ReceiveConnection(upstream.Get(), &mt), VFW_E_NOT_STOPPED);
    EXPECT_EQ(filter->GetPinCount(), 1);
    EXPECT_EQ(filter->Stop(), S_OK);
}

TEST(InputPinTest, StreamCallsAndQueries) {
    auto filter = ToySplitter::Create();
    CBasePin* input = InputOf(filter.Get());
    EXPECT_EQ(input->BeginFlush(), E_UNEXPECTED);
    EXPECT_EQ(input->EndFlush(), E_UNEXPECTED);
    EXPECT_EQ(input->EndOfStream(), S_OK);
    EXPECT_EQ(input->QueryInternalConnections(nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(input->Notify(nullptr, Quality{}), E_NOTIMPL);
    EXPECT_EQ(input->NonDelegatingQueryInterface(IID_IPin, nullptr), E_POINTER);
    EXPECT_EQ(input->CompleteConnect(nullptr), E_POINTER);
    CMediaType odd;
    // Even an empty media type passes, in line with the GUID_NULL connections above: the type does
    // not decide whether a source is taken.
    EXPECT_EQ(input->CheckMediaType(&odd), S_OK);

    // Declared after the filter, these references are destroyed before it and so never outlive it.
    ComRef<IPin> pin;
    EXPECT_EQ(input->QueryInterface(IID_IPin, reinterpret_cast<void**>(pin.Out())), S_OK);
    ComRef<IQualityControl> quality;
    EXPECT_EQ(input->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(quality.Out())),
              S_OK);
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(input->QueryInterface(IID_IMediaSeeking, &none), E_NOINTERFACE);
}

TEST(InputPinTest, OnInputConnectedNeedsAPinWithAReader) {
    auto filter = ToySplitter::Create();
    EXPECT_EQ(filter->OnInputConnected(nullptr), E_POINTER);
    // The downcast holds because the last pin is the splitter's input pin; OnInputConnected takes
    // that type and not CBasePin.
    auto* input = static_cast<CBaseSplitterInputPin*>(InputOf(filter.Get()));
    // Called directly, without ReceiveConnection, the pin has no reader to parse from, so the call
    // fails and no output pin is made.
    EXPECT_EQ(filter->OnInputConnected(input), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(filter->GetPinCount(), 1);
}

}  // namespace

/*
 * Tests one output pin of a connected splitter by calling it directly, with no delivery thread
 * behind it. Media type cases start from a type the pin offers and change one property, so a
 * refusal can be traced to that property. The sparse-stream and buffer-size tests first put a type
 * on the pin with SetMediaType, because the answers they check are derived from the pin's current
 * type. The remaining tests cover the enqueue, new-segment and flush calls without a thread, and
 * the interfaces the pin exposes.
 */
#include "platform/MemAllocator.h"
#include "tests/splitter/FrameworkFixture.h"
#include "tests/splitter/TestPackets.h"

#include <gtest/gtest.h>

namespace {

// Sets just the major type and the sample size, which is enough for the tests whose answer depends
// on one of those two.
CMediaType TypeOf(const GUID& major, ULONG sampleSize = 0) {
    CMediaType mt;
    mt.SetType(&major);
    mt.SetSampleSize(sampleSize);
    return mt;
}

// Pin 1 of the three-stream file: a video stream offering two types (with and without format).
class OutputPinTest : public ConnectedSplitterTest {
protected:
    ToyOutputPin* Video() { return Filter->Pin(1); }
};

// Two types are offered, so 2 is the first index past the end. That end is reported with a success
// code, so a caller that tests for failure alone would not notice it; a negative index is an
// error.
TEST_F(OutputPinTest, GetMediaTypeWalksTheOfferedTypes) {
    const std::vector<CMediaType> offered = ToyMediaTypes(0, 1, 4096);
    CMediaType mt;
    ASSERT_EQ(Video()->GetMediaType(0, &mt), S_OK);
    EXPECT_TRUE(mt == offered[0]);
    ASSERT_EQ(mt.FormatLength(), 2u);
    EXPECT_NE(mt.Format(), offered[0].Format()) << "the format block is copied";
    EXPECT_EQ(mt.Format()[1], 1);
    // The same mt is filled again, so the two-byte format left by the first call has to be
    // replaced. If it survived, the comparison with the second type, which has no format, would
    // fail.
    ASSERT_EQ(Video()->GetMediaType(1, &mt), S_OK);
    EXPECT_TRUE(mt == offered[1]);
    EXPECT_EQ(Video()->GetMediaType(2, &mt), VFW_S_NO_MORE_ITEMS);
    EXPECT_EQ(Video()->GetMediaType(-1, &mt), E_INVALIDARG);
    EXPECT_EQ(Video()->GetMediaType(0, nullptr), E_POINTER);
}

TEST_F(OutputPinTest, EnumMediaTypesEndsAfterTheOfferedTypes) {
    ComRef<IEnumMediaTypes> types;
    ASSERT_EQ(Video()->EnumMediaTypes(types.Out()), S_OK);
    // Next allocates each returned type together with its format block, and the caller frees both
    // with DeleteMediaType. Three are asked for and two exist, hence S_FALSE; the third slot stays
    // null and is not freed.
    AM_MEDIA_TYPE* fetched[3] = {};
    ULONG count = 0;
    EXPECT_EQ(types->Next(3, fetched, &count), S_FALSE);
    ASSERT_EQ(count, 2u);
    EXPECT_TRUE(IsEqualGUID(fetched[0]->majortype, MEDIATYPE_Video));
    DeleteMediaType(fetched[0]);
    DeleteMediaType(fetched[1]);
}

// Change edits an offered type in place before the check, and Expected is the pin's answer to the
// edited type.
struct TypeCase {
    const char* Name;
    std::function<void(CMediaType&)> Change;
    HRESULT Expected;
};

class CheckMediaTypeCases : public ConnectedSplitterTest,
                            public ::testing::WithParamInterface<TypeCase> {};

// ToyMediaTypes is called with the same arguments as in the GetMediaType test, so the unedited
// type is the pin's first offer.
TEST_P(CheckMediaTypeCases, AcceptsOnlyAnOfferedType) {
    CMediaType mt = ToyMediaTypes(0, 1, 4096)[0];
    GetParam().Change(mt);
    EXPECT_EQ(Filter->Pin(1)->CheckMediaType(&mt), GetParam().Expected);
}

// Equals neither the subtype nor the format type of an offered type, so putting it in either field
// must cause a refusal.
const GUID OtherGuid = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};

// Dropping the format still passes because the result matches the second offered type. Where a
// format is present, both its bytes and its length count: byte 1 goes from 1 to 9 in one case, and
// the length from 2 to 3 in another.
INSTANTIATE_TEST_SUITE_P(
    Types, CheckMediaTypeCases,
    ::testing::Values(
        TypeCase{"Offered", [](CMediaType&) {}, S_OK},
        TypeCase{"OfferedWithoutFormat", [](CMediaType& mt) { mt.ResetFormatBuffer(); }, S_OK},
        // The sample size is not part of the comparison.
        TypeCase{"OtherSampleSize", [](CMediaType& mt) { mt.SetSampleSize(7); }, S_OK},
        TypeCase{"OtherMajorType", [](CMediaType& mt) { mt.SetType(&MEDIATYPE_Audio); },
                 E_INVALIDARG},
        TypeCase{"OtherSubtype", [](CMediaType& mt) { mt.SetSubtype(&OtherGuid); }, E_INVALIDARG},
        TypeCase{"OtherFormatType", [](CMediaType& mt) { mt.SetFormatType(&OtherGuid); },
                 E_INVALIDARG},
        TypeCase{"OtherFormatByte", [](CMediaType& mt) { mt.Format()[1] = 9; }, E_INVALIDARG},
        TypeCase{"LongerFormat", [](CMediaType& mt) { mt.ReallocFormatBuffer(3); }, E_INVALIDARG}),
    CaseName());

TEST_F(OutputPinTest, CheckMediaTypeRefusesNull) {
    EXPECT_EQ(Video()->CheckMediaType(nullptr), E_POINTER);
}

struct SparseCase {
    const char* Name;
    const GUID* Major;
    bool Sparse;
};

class SparseStreams : public ConnectedSplitterTest,
                      public ::testing::WithParamInterface<SparseCase> {};

// Pin 1 carries a video stream, yet it must report itself sparse once a text or script type is
// set: the answer follows the type of the connection, not the kind of the track.
TEST_P(SparseStreams, FollowTheConnectionMajorType) {
    CMediaType mt = TypeOf(*GetParam().Major);
    ASSERT_EQ(Filter->Pin(1)->SetMediaType(&mt), S_OK);
    EXPECT_EQ(Filter->Pin(1)->IsSparseStream(), GetParam().Sparse);
}

INSTANTIATE_TEST_SUITE_P(Majors, SparseStreams,
                         ::testing::Values(SparseCase{"Text", &MEDIATYPE_Text, true},
                                           SparseCase{"Script", &MEDIATYPE_ScriptCommand, true},
                                           SparseCase{"Video", &MEDIATYPE_Video, false},
                                           SparseCase{"Audio", &MEDIATYPE_Audio, false},
                                           SparseCase{"Stream", &MEDIATYPE_Stream, false}),
                         CaseName());

// Uses a real allocator, so that a test can compare what the pin asked for with what the allocator
// holds afterwards.
class DecideBufferSizeTest : public OutputPinTest {
protected:
    void SetUp() override {
        OutputPinTest::SetUp();
        HRESULT hr = S_OK;
        Allocator = new CMemAllocator("test allocator", nullptr, &hr);
        // The allocator starts with a reference count of zero. This takes the fixture's reference,
        // and the release in TearDown destroys the object. It comes before the assertion because
        // TearDown also runs after a failed SetUp.
        Allocator->NonDelegatingAddRef();
        ASSERT_EQ(hr, S_OK);
    }
    void TearDown() override {
        Allocator->NonDelegatingRelease();
        OutputPinTest::TearDown();
    }
    // The type must be set first, since the buffer size is taken from its sample size. The pin
    // overwrites `asked` with its own request, which the tests then read.
    HRESULT Decide(ULONG sampleSize, ALLOCATOR_PROPERTIES& asked) {
        CMediaType mt = TypeOf(MEDIATYPE_Video, sampleSize);
        EXPECT_EQ(Video()->SetMediaType(&mt), S_OK);
        return Video()->DecideBufferSize(Allocator, &asked);
    }
    CMemAllocator* Allocator = nullptr;
};

TEST_F(DecideBufferSizeTest, AsksForBufferCountBuffersOfTheSampleSize) {
    // Five buffers of 99 bytes are the incoming wishes; the pin replaces them with its own count
    // of 1 and the sample size of 4096.
    ALLOCATOR_PROPERTIES asked = {5, 99, 1, 0};
    EXPECT_EQ(Decide(4096, asked), S_OK);
    EXPECT_EQ(asked.cBuffers, 1);
    EXPECT_EQ(asked.cbBuffer, 4096);
    ALLOCATOR_PROPERTIES actual = {};
    ASSERT_EQ(Allocator->GetProperties(&actual), S_OK);
    EXPECT_EQ(actual.cBuffers, 1);
    EXPECT_EQ(actual.cbBuffer, 4096);

    Video()->SetBufferCount(3);
    EXPECT_EQ(Decide(100, asked), S_OK);
    EXPECT_EQ(asked.cBuffers, 3);
}

// A sample size of 0 stands for samples of variable size and gives no usable buffer size. The pin
// then asks for 1 byte, and the 500 passed in is not kept.
TEST_F(DecideBufferSizeTest, SampleSizeZeroAsksForOneByte) {
    ALLOCATOR_PROPERTIES asked = {1, 500, 1, 0};
    EXPECT_EQ(Decide(0, asked), S_OK);
    EXPECT_EQ(asked.cbBuffer, 1);
}

// The two sizes straddle the limit of 1000: 1001 cannot be granted in full and fails, while
// exactly 1000 succeeds.
TEST_F(DecideBufferSizeTest, SmallerGrantIsAFailure) {
    Allocator->SetMaxBufferSize(1000);
    ALLOCATOR_PROPERTIES asked = {1, 0, 1, 0};
    EXPECT_EQ(Decide(1001, asked), E_FAIL);
    EXPECT_EQ(Decide(1000, asked), S_OK);
    EXPECT_EQ(Video()->DecideBufferSize(nullptr, &asked), E_POINTER);
}

// S_FALSE here means "not taken" and is no error. The pin owns the packet even when it refuses it,
// so the tracked packet's destruction is counted before the call returns.
TEST_F(OutputPinTest, WithoutADeliveryThread) {
    int destroyed = 0;
    EXPECT_FALSE(Video()->DeliveryThreadExists());
    EXPECT_EQ(Video()->EnqueuePacket(MakeTracked(&destroyed, 1, 10, 0)), S_FALSE);
    EXPECT_EQ(destroyed, 1) << "the packet is discarded at once";
    EXPECT_EQ(Video()->Queue().Count(), 0);
    EXPECT_EQ(Video()->EnqueuePacket(nullptr), S_FALSE);
    EXPECT_EQ(Video()->Queue().Count(), 0);

    EXPECT_EQ(Video()->DeliverNewSegment(Seconds(1), Seconds(2), 1.0), S_FALSE);
    EXPECT_EQ(Video()->LastNewSegmentStart(), Seconds(1)) << "the start is kept all the same";
}

TEST_F(OutputPinTest, FlushStateOfAnUnconnectedPin) {
    // Pushed straight into the queue, because EnqueuePacket would discard the packet while no
    // delivery thread exists.
    Video()->Queue().Push(MakePacket(1, 10, 0));
    EXPECT_EQ(Video()->DeliverBeginFlush(), S_OK);
    EXPECT_TRUE(Video()->IsInFlush());
    EXPECT_EQ(Video()->CurrentDeliveryResult(), S_FALSE);
    EXPECT_EQ(Video()->Queue().Count(), 0) << "a flush drops the queue";

    // Unlike the call outside a flush, which keeps the start although it also returns S_FALSE,
    // this one must leave the stored start at 0.
    EXPECT_EQ(Video()->DeliverNewSegment(Seconds(3), Seconds(4), 1.0), S_FALSE);
    EXPECT_EQ(Video()->LastNewSegmentStart(), 0) << "no new segment during a flush";

    EXPECT_EQ(Video()->DeliverEndFlush(), S_FALSE) << "no delivery thread";
    EXPECT_TRUE(Video()->IsInFlush()) << "nothing changed";
    EXPECT_EQ(Video()->CurrentDeliveryResult(), S_FALSE);
}

TEST_F(OutputPinTest, InterfacesOfAnOutputPin) {
    struct Row {
        const IID* Iid;
        HRESULT Expected;
    };
    const Row rows[] = {{&IID_IUnknown, S_OK},
                        {&IID_IPin, S_OK},
                        {&IID_IMediaSeeking, S_OK},
                        {&IID_IQualityControl, S_OK},
                        {&IID_IPropertyBag, E_NOINTERFACE},
                        {&IID_IPropertyBag2, E_NOINTERFACE},
                        {&IID_IMemInputPin, E_NOINTERFACE}};
    for (const Row& row : rows) {
        // Starts as a non-null value, so the null check after a refusal proves that QueryInterface
        // cleared the pointer.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(Video()->QueryInterface(*row.Iid, &out), row.Expected);
        if (row.Expected == S_OK) {
            ASSERT_NE(out, nullptr);
            // Each successful query adds a reference, which must be given back. The cast holds for
            // each row, because a COM interface begins with the methods of IUnknown.
            static_cast<IUnknown*>(out)->Release();
        } else {
            EXPECT_EQ(out, nullptr);
        }
    }
    EXPECT_EQ(Video()->NonDelegatingQueryInterface(IID_IPin, nullptr), E_POINTER);
    EXPECT_EQ(Video()->Notify(nullptr, Quality{}), E_NOTIMPL);

    ComRef<IMediaSeeking> seeking;
    ASSERT_EQ(Video()->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking.Out())),
              S_OK);
    EXPECT_EQ(seeking.Get(), static_cast<IMediaSeeking*>(Video())) << "the pin's own forwarder";
}

}  // namespace

#include "tests/splitter/FrameworkFixture.h"

#include <gtest/gtest.h>

namespace {

struct InterfaceCase {
    const char* Name;
    const IID* Iid;
    HRESULT Expected;
};

constexpr IID IID_Unknown = {0x12345678, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};

class FilterInterfaces : public ::testing::TestWithParam<InterfaceCase> {};

TEST_P(FilterInterfaces, AnswerTheQuery) {
    const InterfaceCase& c = GetParam();
    auto filter = ToySplitter::Create();
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(filter->QueryInterface(*c.Iid, &out), c.Expected);
    if (c.Expected == S_OK) {
        ASSERT_NE(out, nullptr);
        static_cast<IUnknown*>(out)->Release();
    } else {
        EXPECT_EQ(out, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Iids, FilterInterfaces,
    ::testing::Values(InterfaceCase{"Unknown", &IID_IUnknown, S_OK},
                      InterfaceCase{"BaseFilter", &IID_IBaseFilter, S_OK},
                      InterfaceCase{"MediaFilter", &IID_IMediaFilter, S_OK},
                      InterfaceCase{"Persist", &IID_IPersist, S_OK},
                      InterfaceCase{"MovieSetup", &IID_IAMovieSetup, S_OK},
                      InterfaceCase{"MediaSeeking", &IID_IMediaSeeking, S_OK},
                      InterfaceCase{"PropertyBag", &IID_IPropertyBag, E_NOINTERFACE},
                      InterfaceCase{"PropertyBag2", &IID_IPropertyBag2, E_NOINTERFACE},
                      InterfaceCase{"Pin", &IID_IPin, E_NOINTERFACE},
                      InterfaceCase{"Other", &IID_Unknown, E_NOINTERFACE}),
    CaseName());

TEST(FilterTest, QueryWithNullOutPointerIsEPointer) {
    auto filter = ToySplitter::Create();
    EXPECT_EQ(filter->NonDelegatingQueryInterface(IID_IMediaSeeking, nullptr), E_POINTER);
}

TEST(FilterTest, SeekingInterfaceBelongsToTheFilter) {
    auto filter = ToySplitter::Create();
    ComRef<IMediaSeeking> seeking;
    ASSERT_EQ(filter->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking.Out())),
              S_OK);
    ComRef<IBaseFilter> back;
    ASSERT_EQ(seeking->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(back.Out())), S_OK);
    EXPECT_EQ(back.Get(), static_cast<IBaseFilter*>(filter.Get()));
}

TEST(FilterTest, ClassIdAndSetup) {
    auto filter = ToySplitter::Create();
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualGUID(clsid, CLSID_ToySplitter));
    EXPECT_EQ(filter->Register(), S_FALSE);
    EXPECT_EQ(filter->Unregister(), S_FALSE);
}

TEST_F(ConnectedSplitterTest, PinsAreInCreationOrderWithTheInputLast) {
    ASSERT_EQ(Filter->GetPinCount(), 4);
    EXPECT_EQ(Filter->GetPin(0), Filter->Pin(1));
    EXPECT_EQ(Filter->GetPin(1), Filter->Pin(2));
    EXPECT_EQ(Filter->GetPin(2), Filter->Pin(3));
    EXPECT_STREQ(Filter->GetPin(3)->Name(), L"Input");
    EXPECT_EQ(Filter->GetPin(4), nullptr);
    EXPECT_EQ(Filter->GetPin(-1), nullptr);
}

TEST_F(ConnectedSplitterTest, FindPinAndEnumerationSeeTheSamePins) {
    ComRef<IEnumPins> pins;
    ASSERT_EQ(Filter->EnumPins(pins.Out()), S_OK);
    IPin* fetched[5] = {};
    ULONG count = 0;
    EXPECT_EQ(pins->Next(5, fetched, &count), S_FALSE);
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(fetched[3], static_cast<IPin*>(Filter->GetPin(3)));
    for (ULONG i = 0; i < count; ++i) {
        fetched[i]->Release();
    }
}

TEST_F(ConnectedSplitterTest, AddOutputPinRefusesNullAndReplacesATrackEntry) {
    EXPECT_EQ(Filter->AddOutputPin(9, nullptr), E_INVALIDARG);
    EXPECT_EQ(Filter->GetPinCount(), 4);

    HRESULT hr = S_OK;
    auto extra = std::make_unique<ToyOutputPin>(ToyMediaTypes(0, 1, 0), L"Extra", Filter.Get(),
                                                Filter->FilterLock(), &hr);
    ASSERT_EQ(hr, S_OK);
    ToyOutputPin* raw = extra.get();
    ToyOutputPin* previous = Filter->Pin(1);
    EXPECT_EQ(Filter->AddOutputPin(1, std::move(extra)), S_OK);
    EXPECT_EQ(Filter->Pin(1), raw) << "track 1 now routes to the new pin";
    EXPECT_EQ(Filter->GetPinCount(), 5) << "the replaced pin stays in the pin list";
    EXPECT_EQ(Filter->GetPin(0), previous);
    EXPECT_EQ(Filter->GetPin(3), raw);
}

TEST_F(ConnectedSplitterTest, DeleteOutputPinsWhilePausedRefusesButResetsTheDuration) {
    ASSERT_EQ(Filter->Pause(), S_OK);
    EXPECT_EQ(Filter->DeleteOutputPins(), VFW_E_NOT_STOPPED);
    EXPECT_EQ(Filter->DurationValue(), 0);
    LONGLONG duration = -1;
    EXPECT_EQ(Filter->GetDuration(&duration), S_OK);
    EXPECT_EQ(duration, 0);
    EXPECT_EQ(Filter->GetPinCount(), 4) << "the pins stay";
    EXPECT_EQ(Filter->Stop(), S_OK);
    EXPECT_EQ(Filter->DeleteOutputPins(), S_OK);
    EXPECT_EQ(Filter->GetPinCount(), 1);
    EXPECT_EQ(Filter->Pin(2), nullptr);
}

TEST_F(ConnectedSplitterTest, PauseAndStopCycleTheStreamingThread) {
    EXPECT_EQ(Filter->Pause(), S_OK);
    EXPECT_EQ(Filter->Run(0), S_OK);
    EXPECT_EQ(Filter->Stop(), S_OK);
    EXPECT_EQ(Filter->Pause(), S_OK);
    EXPECT_EQ(Filter->Stop(), S_OK);
    EXPECT_EQ(Filter->InitCount(), 2) << "every start of the thread prepares the demultiplexer";
    EXPECT_EQ(Filter->Stop(), S_OK) << "stopping a stopped filter is harmless";
}

TEST_F(ConnectedSplitterTest, RunFromStoppedPausesFirst) {
    EXPECT_EQ(Filter->Run(0), S_OK);
    FILTER_STATE state = State_Stopped;
    EXPECT_EQ(Filter->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Running);
    EXPECT_EQ(Filter->Stop(), S_OK);
    EXPECT_EQ(Filter->InitCount(), 1);
}

TEST(FilterTest, ReleasingAPausedFilterEndsItsThreads) {
    auto filter = ToySplitter::Create();
    ComRef<MemoryAsyncReader> reader;
    ComRef<FakeUpstreamPin> upstream;
    ASSERT_EQ(ConnectInput(filter.Get(), ThreeStreamFile(), reader, upstream), S_OK);
    ASSERT_EQ(filter->Pause(), S_OK);
    filter.Reset();  // must not hang or touch freed memory
    EXPECT_EQ(reader->RefCount(), 2u);
}

}  // namespace

/*
 * Exercises the splitter's seeking interface, first as queries through the filter and through an
 * output pin, then as seeks that move the current and stop positions. SetPositions works out a new
 * current and stop from the values and flags. While paused, a change flushes the output pins and
 * is carried out before the call returns; while stopped, the target is kept for the first run. The
 * toy filter records seek targets and the pins count flushes, which the tests compare with what
 * GetPositions reports. Pause starts the first run on another thread, so tests wait for Seeked
 * before they rely on the recorded targets.
 */
#include "tests/splitter/FrameworkFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The seeking interface through the filter or through an output pin: the pin forwards every
// call, so each row must hold through both.
class SeekingInterface : public ConnectedSplitterTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ConnectedSplitterTest::SetUp();
        // The casts go through IPin or IBaseFilter because the objects reach IUnknown through more
        // than one base, and a direct cast would be ambiguous.
        IUnknown* owner = GetParam()
                              ? static_cast<IUnknown*>(static_cast<IPin*>(Filter->Pin(2)))
                              : static_cast<IUnknown*>(static_cast<IBaseFilter*>(Filter.Get()));
        ASSERT_EQ(owner->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(Seeking.Out())),
                  S_OK);
    }
    // The interface reference has to go before the base fixture takes the filter down, or it would
    // still hold on to the object.
    void TearDown() override {
        Seeking.Reset();
        ConnectedSplitterTest::TearDown();
    }
    ComRef<IMediaSeeking> Seeking;
};

TEST_P(SeekingInterface, Capabilities) {
    DWORD caps = 0;
    EXPECT_EQ(Seeking->GetCapabilities(nullptr), E_POINTER);
    EXPECT_EQ(Seeking->GetCapabilities(&caps), S_OK);
    // 0x37 is absolute, forward and backward seeking (0x1, 0x2, 0x4) plus reading the stop
    // position (0x10) and the duration (0x20).
    EXPECT_EQ(caps, 0x37u);
    EXPECT_EQ(caps & AM_SEEKING_CanGetCurrentPos, 0u);

    struct Row {
        DWORD Asked;
        HRESULT Expected;
    };
    // S_OK needs nothing asked or exactly 0x37. Sharing some bits gives S_FALSE, both for a part
    // of the set (0x3) and for one with extra bits (0x3F). Sharing none, as with 0x8 or 0x40,
    // gives E_FAIL.
    const Row rows[] = {{0, S_OK},      {0x37, S_OK},    {0x8, E_FAIL},  {0x40, E_FAIL},
                        {0x3, S_FALSE}, {0x3F, S_FALSE}, {0x1, S_FALSE}, {0x137, S_FALSE}};
    for (const Row& row : rows) {
        DWORD asked = row.Asked;
        EXPECT_EQ(Seeking->CheckCapabilities(&asked), row.Expected) << std::hex << row.Asked;
        EXPECT_EQ(asked, row.Asked) << "the value is not modified";
    }
    EXPECT_EQ(Seeking->CheckCapabilities(nullptr), E_POINTER);
}

TEST_P(SeekingInterface, TimeFormatsAreReferenceTimeOnly) {
    EXPECT_EQ(Seeking->IsFormatSupported(&TIME_FORMAT_MEDIA_TIME), S_OK);
    // Another format is a plain no, S_FALSE, in the two queries; SetTimeFormat turns it into
    // E_INVALIDARG.
    EXPECT_EQ(Seeking->IsFormatSupported(&TIME_FORMAT_FRAME), S_FALSE);
    EXPECT_EQ(Seeking->IsFormatSupported(nullptr), E_POINTER);
    EXPECT_EQ(Seeking->IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME), S_OK);
    EXPECT_EQ(Seeking->IsUsingTimeFormat(&TIME_FORMAT_NONE), S_FALSE);
    EXPECT_EQ(Seeking->IsUsingTimeFormat(nullptr), E_POINTER);
    EXPECT_EQ(Seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME), S_OK);
    EXPECT_EQ(Seeking->SetTimeFormat(&TIME_FORMAT_FRAME), E_INVALIDARG);
    // Null counts as an unsupported format here, not as E_POINTER like in the queries above.
    EXPECT_EQ(Seeking->SetTimeFormat(nullptr), E_INVALIDARG);

    GUID format = GUID_NULL;
    EXPECT_EQ(Seeking->GetTimeFormat(&format), S_OK);
    EXPECT_TRUE(IsEqualGUID(format, TIME_FORMAT_MEDIA_TIME));
    // Reset so that the next check proves QueryPreferredFormat wrote the value itself.
    format = GUID_NULL;
    EXPECT_EQ(Seeking->QueryPreferredFormat(&format), S_OK);
    EXPECT_TRUE(IsEqualGUID(format, TIME_FORMAT_MEDIA_TIME));
    EXPECT_EQ(Seeking->GetTimeFormat(nullptr), E_POINTER);
    EXPECT_EQ(Seeking->QueryPreferredFormat(nullptr), E_POINTER);
}

TEST_P(SeekingInterface, DurationStopAndAvailable) {
    // -1 is no valid answer here, so a call that returns S_OK without writing is noticed.
    LONGLONG value = -1;
    EXPECT_EQ(Seeking->GetDuration(&value), S_OK);
    EXPECT_EQ(value, Seconds(10));
    value = -1;
    // Until a seek sets another stop, the stop position is the end of the file.
    EXPECT_EQ(Seeking->GetStopPosition(&value), S_OK);
    EXPECT_EQ(value, Seconds(10));
    EXPECT_EQ(Seeking->GetDuration(nullptr), E_POINTER);
    EXPECT_EQ(Seeking->GetStopPosition(nullptr), E_POINTER);

    LONGLONG earliest = -1;
    LONGLONG latest = -1;
    EXPECT_EQ(Seeking->GetAvailable(&earliest, &latest), S_OK);
    EXPECT_EQ(earliest, 0);
    EXPECT_EQ(latest, Seconds(10));
    earliest = -1;
    EXPECT_EQ(Seeking->GetAvailable(&earliest, nullptr), E_POINTER);
    EXPECT_EQ(earliest, 0) << "the earliest position is given before the latest is refused";
    // The earliest position is optional, the latest is not.
    EXPECT_EQ(Seeking->GetAvailable(nullptr, &latest), S_OK);
}

TEST_P(SeekingInterface, PositionsPrerollAndUnsupportedRows) {
    LONGLONG current = -1;
    LONGLONG stop = -1;
    EXPECT_EQ(Seeking->GetPositions(&current, &stop), S_OK);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(stop, Seconds(10));
    // Either pointer may be left out; asking for neither is still a success.
    EXPECT_EQ(Seeking->GetPositions(nullptr, nullptr), S_OK);

    LONGLONG preroll = -1;
    EXPECT_EQ(Seeking->GetPreroll(&preroll), S_OK);
    EXPECT_EQ(preroll, 0);
    EXPECT_EQ(Seeking->GetPreroll(nullptr), E_POINTER);

    LONGLONG target = 0;
    // Matches the missing 0x8 capability; the position of the last seek is available through
    // GetPositions instead.
    EXPECT_EQ(Seeking->GetCurrentPosition(&target), E_NOTIMPL);
    EXPECT_EQ(
        Seeking->ConvertTimeFormat(&target, &TIME_FORMAT_MEDIA_TIME, 5, &TIME_FORMAT_MEDIA_TIME),
        E_NOTIMPL);
}

TEST_P(SeekingInterface, RateMustBePositive) {
    double rate = 0;
    EXPECT_EQ(Seeking->GetRate(&rate), S_OK);
    EXPECT_EQ(rate, 1.0);
    EXPECT_EQ(Seeking->SetRate(2.0), S_OK);
    // NaN compares false with everything, so a check written as rate <= 0 would let it through;
    // the test has to be that the rate is greater than 0.
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(Seeking->SetRate(bad), E_INVALIDARG) << bad;
    }
    EXPECT_EQ(Seeking->GetRate(&rate), S_OK);
    EXPECT_EQ(rate, 2.0) << "refused rates leave the old one";
    EXPECT_EQ(Seeking->GetRate(nullptr), E_POINTER);
}

// The names show in the test output which object the interface came from: true is the pin, false
// the filter.
INSTANTIATE_TEST_SUITE_P(Through, SeekingInterface, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "Pin" : "Filter"; });

// Rows that answer as another operation go through the interface, so a splitter that replaces
// the one changes the other too.
class LongToySplitter : public ToySplitter {
public:
    LongToySplitter() : ToySplitter(&Result) {}
    // 42 differs from any duration the toy would report by itself, so its appearance elsewhere
    // proves that the call came through here.
    STDMETHODIMP GetDuration(LONGLONG* pDuration) override {
        if (!pDuration) {
            return E_POINTER;
        }
        *pDuration = 42;
        return S_OK;
    }
    STDMETHODIMP GetTimeFormat(GUID* pFormat) override {
        if (!pFormat) {
            return E_POINTER;
        }
        *pFormat = TIME_FORMAT_FRAME;
        return S_OK;
    }
    STDMETHODIMP IsFormatSupported(const GUID*) override { return S_OK; }
    HRESULT Result = S_OK;
};

// The stop position and the latest available time come from GetDuration, and the preferred and
// current formats from GetTimeFormat. Calling the base versions directly would bypass the
// replacements and fail these checks.
TEST(SeekingTest, DerivedRowsFollowAReplacedOperation) {
    auto filter = ToySplitter::Adopt(new LongToySplitter);
    LONGLONG value = 0;
    EXPECT_EQ(filter->GetStopPosition(&value), S_OK);
    EXPECT_EQ(value, 42);
    value = 0;
    EXPECT_EQ(filter->GetAvailable(nullptr, &value), S_OK);
    EXPECT_EQ(value, 42);
    GUID format = GUID_NULL;
    EXPECT_EQ(filter->QueryPreferredFormat(&format), S_OK);
    EXPECT_TRUE(IsEqualGUID(format, TIME_FORMAT_FRAME));
    EXPECT_EQ(filter->IsUsingTimeFormat(&TIME_FORMAT_FRAME), S_OK);
    EXPECT_EQ(filter->SetTimeFormat(&TIME_FORMAT_FRAME), S_OK);
}

// ---- Seeks on a filter without downstream connections ----

TEST_F(ConnectedSplitterTest, SeekWhileStoppedIsTakenUpByTheFirstRun) {
    LONGLONG current = Seconds(4);
    LONGLONG stop = Seconds(8);
    EXPECT_EQ(Filter->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                   AM_SEEKING_AbsolutePositioning),
              S_OK);
    LONGLONG reportedCurrent = 0;
    LONGLONG reportedStop = 0;
    EXPECT_EQ(Filter->GetPositions(&reportedCurrent, &reportedStop), S_OK);
    EXPECT_EQ(reportedCurrent, Seconds(4)) << "the current position is taken at once";
    EXPECT_EQ(reportedStop, Seconds(10)) << "the stop waits for the next run";
    // A stopped filter has nothing under way downstream that would need to be dropped.
    EXPECT_EQ(Filter->Pin(1)->BeginFlushes(), 0) << "no flush while stopped";

    ASSERT_EQ(Filter->Pause(), S_OK);
    ASSERT_TRUE(Filter->Seeked.Wait(10000));
    // A single target shows that the first run starts straight at 4 s, not at 0 followed by a
    // second seek.
    EXPECT_EQ(Filter->SeekTargets(), (std::vector<REFERENCE_TIME>{Seconds(4)}));
    EXPECT_EQ(Filter->GetPositions(&reportedCurrent, &reportedStop), S_OK);
    EXPECT_EQ(reportedStop, Seconds(8));
}

// One SetPositions call and its outcome. Where HasCurrent or HasStop is false, a null pointer is
// passed and the value beside it goes unused; Seeks tells whether the call must cause a flush and
// a new target.
struct PositionCase {
    const char* Name;
    bool HasCurrent;
    LONGLONG Current;
    DWORD CurrentFlags;
    bool HasStop;
    LONGLONG Stop;
    DWORD StopFlags;
    bool Seeks;
    LONGLONG ExpectedCurrent;
    LONGLONG ExpectedStop;
};

// These are values of one two-bit field, 1, 2 and 3, not independent flags: Inc has the bits of
// both Abs and Rel, so the field must be masked out and compared as a whole.
constexpr DWORD Abs = AM_SEEKING_AbsolutePositioning;
constexpr DWORD Rel = AM_SEEKING_RelativePositioning;
constexpr DWORD Inc = AM_SEEKING_IncrementalPositioning;
constexpr LONGLONG kMax = std::numeric_limits<LONGLONG>::max();

// Every case starts from a paused filter at current 2 s (an earlier absolute seek) and stop 10 s.
class SeekPositions : public ConnectedSplitterTest,
                      public ::testing::WithParamInterface<PositionCase> {};

TEST_P(SeekPositions, ComputeTheTargetFromTheFlags) {
    const PositionCase& c = GetParam();
    ASSERT_EQ(Filter->Pause(), S_OK);
    ASSERT_TRUE(Filter->Seeked.Wait(10000));
    LONGLONG start = Seconds(2);
    ASSERT_EQ(Filter->SetPositions(&start, Abs, nullptr, 0), S_OK);
    // The first target is the start of the run after Pause, the second the seek to 2 s. No wait is
    // needed, because SetPositions on a paused filter returns after the seek.
    ASSERT_EQ(Filter->SeekTargets().size(), 2u);

    LONGLONG current = c.Current;
    LONGLONG stop = c.Stop;
    EXPECT_EQ(Filter->SetPositions(c.HasCurrent ? &current : nullptr, c.CurrentFlags,
                                   c.HasStop ? &stop : nullptr, c.StopFlags),
              S_OK);
    EXPECT_EQ(current, c.Current) << "positions are never written back";
    EXPECT_EQ(stop, c.Stop);
    LONGLONG reportedCurrent = 0;
    LONGLONG reportedStop = 0;
    EXPECT_EQ(Filter->GetPositions(&reportedCurrent, &reportedStop), S_OK);
    EXPECT_EQ(reportedCurrent, c.ExpectedCurrent);
    EXPECT_EQ(reportedStop, c.ExpectedStop);
    const std::vector<REFERENCE_TIME> seeks = Filter->SeekTargets();
    ASSERT_EQ(seeks.size(), c.Seeks ? 3u : 2u);
    // A row that changes just the stop still seeks, to the unchanged current of 2 s.
    EXPECT_EQ(seeks.back(), c.Seeks ? c.ExpectedCurrent : Seconds(2));
    // The seek to 2 s accounts for one flush; the start of the run after Pause added none.
    EXPECT_EQ(Filter->Pin(1)->BeginFlushes(), c.Seeks ? 2 : 1) << "one flush per seek";
    // Looks at another pin and the other half of the flush, so a flush that skips a pin or is
    // never ended fails.
    EXPECT_EQ(Filter->Pin(3)->EndFlushes(), c.Seeks ? 2 : 1);
}

// A relative current adds to the old one: 2 s + 1.5 s = 3.5 s. For the stop the two kinds differ:
// relative starts from the old stop, 10 s - 1 s = 9 s, incremental from the new current, 3 s + 2 s
// = 5 s, or 2 s + 1 s = 3 s without one. The wrapping sum is written with unsigned values because
// signed overflow is undefined in C++. The last four rows leave both positions unchanged and so
// must not seek.
INSTANTIATE_TEST_SUITE_P(
    Flags, SeekPositions,
    ::testing::Values(PositionCase{"AbsoluteCurrent", true, Seconds(5), Abs, false, 0, 0, true,
                                   Seconds(5), Seconds(10)},
                      PositionCase{"RelativeCurrent", true, Seconds(1.5), Rel, false, 0, 0, true,
                                   Seconds(3.5), Seconds(10)},
                      PositionCase{"IncrementalCurrent", true, -Seconds(1), Inc, false, 0, 0, true,
                                   Seconds(1), Seconds(10)},
                      PositionCase{"AbsoluteStop", true, 0, 0, true, Seconds(6), Abs, true,
                                   Seconds(2), Seconds(6)},
                      PositionCase{"RelativeStopMovesFromTheSegmentStop", false, 0, 0, true,
                                   -Seconds(1), Rel, true, Seconds(2), Seconds(9)},
                      PositionCase{"IncrementalStopMovesFromTheNewCurrent", true, Seconds(3), Abs,
                                   true, Seconds(2), Inc, true, Seconds(3), Seconds(5)},
                      PositionCase{"IncrementalStopWithoutCurrent", false, 0, 0, true, Seconds(1),
                                   Inc, true, Seconds(2), Seconds(3)},
                      PositionCase{"OtherFlagBitsAreIgnored", true, Seconds(1),
                                   Rel | 0x4 | 0x8 | 0x10 | 0x20, false, 0, 0, true, Seconds(3),
                                   Seconds(10)},
                      PositionCase{"SumsWrap", false, 0, 0, true, kMax, Rel, true, Seconds(2),
                                   static_cast<LONGLONG>(static_cast<ULONGLONG>(Seconds(10)) +
                                                         static_cast<ULONGLONG>(kMax))},
                      PositionCase{"BothFlagsWithoutPositioning", true, Seconds(7), 0x4, true,
                                   Seconds(8), 0x8, false, Seconds(2), Seconds(10)},
                      PositionCase{"BothPointersNull", false, 0, Abs, false, 0, Abs, false,
                                   Seconds(2), Seconds(10)},
                      PositionCase{"SameAsTheCurrentPositions", true, Seconds(2), Abs, true,
                                   Seconds(10), Abs, false, Seconds(2), Seconds(10)},
                      PositionCase{"NoPositioningKeepsTheCurrent", true, Seconds(7), 0, true,
                                   Seconds(10), Abs, false, Seconds(2), Seconds(10)}),
    CaseName());

// In a graph the same seek can arrive through several streams. Carrying out each copy would flush
// and restart data that has just begun to flow.
TEST_F(ConnectedSplitterTest, OneSeekRelayedByEveryPinAndTheFilterIsCarriedOutOnce) {
    ASSERT_EQ(Filter->Pause(), S_OK);
    ASSERT_TRUE(Filter->Seeked.Wait(10000));
    LONGLONG target = Seconds(3);
    for (size_t i = 0; i < Filter->OutputPinCount(); ++i) {
        EXPECT_EQ(Filter->PinAt(i)->SetPositions(&target, Abs, nullptr, 0), S_OK);
    }
    EXPECT_EQ(Filter->SetPositions(&target, Abs, nullptr, 0), S_OK);
    // The 0 is the start of the run after Pause; the copies through the pins and the filter add
    // one target together.
    EXPECT_EQ(Filter->SeekTargets(), (std::vector<REFERENCE_TIME>{0, Seconds(3)}));
    for (size_t i = 0; i < Filter->OutputPinCount(); ++i) {
        EXPECT_EQ(Filter->PinAt(i)->BeginFlushes(), 1) << i;
        EXPECT_EQ(Filter->PinAt(i)->EndFlushes(), 1) << i;
    }
}

}  // namespace

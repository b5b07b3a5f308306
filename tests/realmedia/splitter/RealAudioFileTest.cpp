// The splitter over RealAudio files (.ra) in the in-process graph: its one pin and the types it
// offers, the frames it delivers with their times and flags, seeks, duration, the content players
// read, and a RealMedia file connected after a RealAudio one.
#include "realmedia/splitter/RMSplitter.h"
#include "realmedia/codec/RealVideoHeader.h"
#include "realmedia/splitter/StreamMediaTypes.h"
#include "tests/realmedia/splitter/NewSplitter.h"
#include "tests/support/TestStreams.h"
#include "tests/support/CaseName.h"
#include "tests/support/MemoryAsyncReader.h"
#include "realmedia/writer/RAWriter.h"
#include "host/graph/Graph.h"
#include "tests/support/GraphWait.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using rmsplittest::NewSplitter;
using rmtest::Bytes;
using rmtest::RealAudioFileParams;
using Codec = rmtest::RealAudioCodec;

// One minute in REFERENCE_TIME units of 100 ns: 60 × 10,000,000.
constexpr LONGLONG kTimePerMinute = 600000000;

// What the pin is to deliver from byte `from` of the data on, in a segment that starts at
// `segmentStart`: one sample per frame, timed by its position, a sync point at every block, and
// preroll before the segment start.
std::vector<SinkEvent> ExpectedRun(const RealAudioFileParams& p, size_t from,
                                   REFERENCE_TIME segmentStart, REFERENCE_TIME duration) {
    const size_t frame = p.FrameSize;
    const size_t block = rmtest::RealAudioUnitSize(p);
    // Version 3 has a fixed rate here, 60000 bytes a minute, so a 20-byte frame lasts 20 ×
    // 600000000 / 60000 = 200000 units, or 20 ms.
    const LONGLONG perMinute = p.Version == 3 ? 60000 : p.BytesPerMinute;
    auto time = [&](size_t offset) {
        // The multiplication comes before the division, and each time is worked out from the
        // absolute offset, so the truncation stays below one unit and does not add up from frame
        // to frame.
        return static_cast<LONGLONG>(offset) * kTimePerMinute / perMinute - segmentStart;
    };
    std::vector<SinkEvent> events{SinkEvent::NewSegment(segmentStart, duration, 1.0)};
    // The size is unsigned, but `at` moves on by a frame only when a whole one is left, so the
    // difference cannot wrap as long as `from` lies within the data. A shorter tail yields no
    // event.
    for (size_t at = from; p.Data.size() - at >= frame; at += frame) {
        // Blocks are counted from the start of the data, not from `from`, so the first sample is a
        // sync point only if `from` is a multiple of the block. Preroll goes by the start time
        // alone: a frame that straddles the segment start is preroll too.
        const unsigned flags = (at % block == 0 ? SyncPoint : NoFlags) |
                               (at == from ? Discontinuity : NoFlags) |
                               (time(at) < 0 ? Preroll : NoFlags);
        events.push_back(
            SinkEvent::TimedSample(time(at), time(at + frame),
                                   Bytes(p.Data.begin() + static_cast<std::ptrdiff_t>(at),
                                         p.Data.begin() + static_cast<std::ptrdiff_t>(at + frame)),
                                   flags));
    }
    events.push_back(SinkEvent::Eos());
    return events;
}

// The last run: from the last segment up to its end of stream (a Stop's flush comes after it).
std::vector<SinkEvent> LastRun(const std::vector<SinkEvent>& events) {
    // The search runs backwards. A reverse iterator's base() is one past the element it refers to,
    // so std::prev gives the segment event itself. Without a segment the result is empty.
    auto it = std::find_if(events.rbegin(), events.rend(),
                           [](const SinkEvent& e) { return e.Kind == SinkEventKind::Segment; });
    const auto begin = it == events.rend() ? events.end() : std::prev(it.base());
    const auto eos = std::find_if(begin, events.end(), [](const SinkEvent& e) {
        return e.Kind == SinkEventKind::EndOfStream;
    });
    // The end of stream is part of the run. If none arrived, everything after the segment is kept,
    // so a comparison fails and shows what did come.
    return std::vector<SinkEvent>(begin, eos == events.end() ? eos : std::next(eos));
}

// Each test builds a fresh splitter in its own graph. TearDown compares the count of live
// base-class objects with the one taken in SetUp, so a reference leaked by a test shows up as a
// failure there.
class RealAudioFile : public ::testing::Test {
protected:
    void SetUp() override { Baseline = CUnknown::ObjectsActive(); }
    void TearDown() override {
        // The graph goes first, then the fixture's own reference. The count is read last because
        // it can match only once both have let go.
        Graph.Teardown();
        Splitter = nullptr;
        Filter.Reset();
        EXPECT_EQ(CUnknown::ObjectsActive(), Baseline) << "every object released";
    }

    // The source is connected before the outputs, since the output pins are created from the file.
    // The ASSERT macros return from this function only, so the calling test goes on after a
    // failure here.
    void Open(const Bytes& file, const OutputPlan& plan = {}) {
        ASSERT_EQ(NewSplitter(Filter), S_OK);
        Splitter = static_cast<CRMSplitter*>(Filter.Get());
        ASSERT_EQ(Graph.AddFilter(Filter.Get()), S_OK);
        ASSERT_EQ(Graph.ConnectSource(MemoryAsyncReader::Create(file).Get()), S_OK);
        ASSERT_EQ(Graph.ConnectOutputs(plan), S_OK);
    }

    REFERENCE_TIME Duration() const {
        // Starts at -1 so that a call which writes nothing is not mistaken for a duration of 0.
        LONGLONG duration = -1;
        EXPECT_EQ(Graph.FilterSeeking()->GetDuration(&duration), S_OK);
        return duration;
    }

    std::vector<CMediaType> Types() const {
        std::vector<CMediaType> types;
        CMediaType mt;
        // Compared with S_OK rather than tested for success: the end of a pin's type list is
        // reported by VFW_S_NO_MORE_ITEMS, which is a success code and would keep the loop going.
        for (int i = 0; Splitter->GetPin(0)->GetMediaType(i, &mt) == S_OK; ++i) {
            types.push_back(mt);
        }
        return types;
    }

    LONG Baseline = 0;
    ::Graph Graph;
    ComRef<IBaseFilter> Filter;
    CRMSplitter* Splitter = nullptr;  // the filter, not owned
};

struct PlayCase {
    std::string Name;
    Codec Preset;
    WORD Version;
    const char* Subtype;  // the FOURCC of the first offered type ("" for AC-3)
    size_t TypeCount;
};

class RealAudioPlay : public RealAudioFile, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(RealAudioPlay, OnePinDeliversEveryFrameTimedByItsPosition) {
    const PlayCase& c = GetParam();
    const RealAudioFileParams p = rmtest::RealAudioPreset(c.Preset, c.Version, 3);
    const rmtest::RealAudioFile written = rmtest::BuildRealAudioFile(p);
    // The last type is the codec's own: its samples go out as stored.
    Open(written.File, {.Pins = {{0, {.TypeIndex = static_cast<ULONG>(c.TypeCount - 1)}}}});
    ASSERT_EQ(Graph.PinCount(), 2) << "one output pin and the input pin";

    const std::vector<CMediaType> types = Types();
    ASSERT_EQ(types.size(), c.TypeCount);
    DWORD fourCC = 0;
    for (int i = 0; i < 4 && c.Subtype[i]; ++i) {
        // The first character lands in the lowest byte, so "COOK" becomes 0x4B4F4F43. The cast to
        // BYTE prevents sign extension when the value is widened.
        fourCC |= DWORD{static_cast<BYTE>(c.Subtype[i])} << (8 * i);
    }
    const GUID first = fourCC ? FourCCSubtype(fourCC) : WaveFormatTagSubtype(kAc3FormatTag);
    EXPECT_EQ(types[0].subtype, first);
    // The types of a RealMedia stream of the codec, the file's header its type-specific data.
    EXPECT_EQ(types, BuildStreamMediaTypes(Splitter->AudioContainer()->Stream));
    const Bytes header(written.File.begin(),
                       written.File.begin() + static_cast<std::ptrdiff_t>(written.DataOffset));
    const CMediaType& own = types.back();
    // The type-specific data follows the 18 bytes of WAVEFORMATEX in the format block and has to
    // equal the file from its first byte up to the start of the data.
    EXPECT_EQ(Bytes(own.Format() + 18, own.Format() + own.FormatLength()), header);

    const LONGLONG perMinute = p.Version == 3 ? 60000 : p.BytesPerMinute;
    const REFERENCE_TIME duration =
        static_cast<LONGLONG>(p.Data.size()) * kTimePerMinute / perMinute;
    EXPECT_EQ(Duration(), duration);
    ASSERT_EQ(Graph.Run(), S_OK);
    ASSERT_TRUE(Graph.WaitForEndOfStream(kGraphWait));
    EXPECT_EQ(LastRun(Graph.Sink(0)->Events()), ExpectedRun(p, 0, 0, duration));
}

// The dnet case alone has two types, so it connects with index 1 and its bytes stay in stored
// order. The others connect with index 0.
INSTANTIATE_TEST_SUITE_P(Codecs, RealAudioPlay,
                         ::testing::Values(PlayCase{"v3_14_4", Codec::Lpcj, 3, "14_4", 1},
                                           PlayCase{"v4_dnet", Codec::Dnet, 4, "", 2},
                                           PlayCase{"v5_cook_genr", Codec::Cook, 5, "COOK", 1},
                                           PlayCase{"v4_cook_Int4", Codec::Cook, 4, "COOK", 1},
                                           PlayCase{"v4_sipr", Codec::Sipr, 4, "SIPR", 1},
                                           PlayCase{"v4_28_8", Codec::Ra288, 4, "28_8", 1}),
                         CaseName());

TEST_F(RealAudioFile, PinIsNamedAsARealMediaStreamPin) {
    Open(rmtest::BuildRealAudioFile(rmtest::RealAudioPreset(Codec::Dnet, 4, 1)).File);
    PIN_INFO info{};
    ASSERT_EQ(Graph.Pin(0)->QueryPinInfo(&info), S_OK);
    EXPECT_EQ(std::wstring(info.achName), L"Output 0");
    // QueryPinInfo hands out the filter with a reference added. Without this Release the object
    // count in TearDown would not return to the baseline.
    info.pFilter->Release();
}

TEST_F(RealAudioFile, DnetConnectedAsAc3HasItsBytesSwappedInPairs) {
    RealAudioFileParams p = rmtest::RealAudioPreset(Codec::Dnet, 4, 2);
    Open(rmtest::BuildRealAudioFile(p).File);
    ASSERT_EQ(Graph.Run(), S_OK);
    ASSERT_TRUE(Graph.WaitForEndOfStream(kGraphWait));
    // An odd last byte would stay in place. Swapping the whole data at once equals swapping frame
    // by frame as long as the frame size is even, so that pairs do not cross frames.
    for (size_t i = 0; i + 1 < p.Data.size(); i += 2) {
        std::swap(p.Data[i], p.Data[i + 1]);
    }
    EXPECT_EQ(LastRun(Graph.Sink(0)->Events()), ExpectedRun(p, 0, 0, Duration()));
}

TEST_F(RealAudioFile, ACutLastFrameIsNotSent) {
    RealAudioFileParams p = rmtest::RealAudioPreset(Codec::Lpcj, 3, 10);
    const rmtest::RealAudioFile written = rmtest::BuildRealAudioFile(p);
    // Half of the last frame is gone, though the header announces all ten.
    Open(written.CutAt(written.File.size() - 10));
    // 200 bytes less 10 leave 190, which hold nine whole frames of 20 bytes. The duration too
    // counts these nine and not the ten announced.
    p.Data.resize(9 * 20);
    EXPECT_EQ(Duration(), 9 * 200000);
    ASSERT_EQ(Graph.Run(), S_OK);
    ASSERT_TRUE(Graph.WaitForEndOfStream(kGraphWait));
    EXPECT_EQ(LastRun(Graph.Sink(0)->Events()), ExpectedRun(p, 0, 0, 9 * 200000));
}

TEST_F(RealAudioFile, AFileWithoutDataPlaysAnEmptyRun) {
    const rmtest::RealAudioFile written =
        rmtest::BuildRealAudioFile(rmtest::RealAudioPreset(Codec::Dnet, 4, 3));
    // The file ends where the data would begin, so the header is complete and no frame follows.
    // End of stream must still arrive, or the wait below fails.
    Open(written.CutAt(written.DataOffset));
    EXPECT_EQ(Duration(), 0);
    ASSERT_EQ(Graph.Run(), S_OK);
    ASSERT_TRUE(Graph.WaitForEndOfStream(kGraphWait));
    EXPECT_EQ(KindsOf(LastRun(Graph.Sink(0)->Events())),
              (std::vector<SinkEventKind>{SinkEventKind::Segment, SinkEventKind::EndOfStream}));
}

TEST_F(RealAudioFile, ASeekStartsAtTheInterleavingBlockAtOrBeforeTheTarget) {
    // Cook: 12 frames of 372 bytes a block, 480621 bytes a minute, a block about 0.557 s.
    const RealAudioFileParams p = rmtest::RealAudioPreset(Codec::Cook, 5, 6);
    Open(rmtest::BuildRealAudioFile(p).File);
    const size_t block = 12 * 372;
    auto timeOf = [](size_t offset) { return LONGLONG(offset) * kTimePerMinute / 480621; };
    const REFERENCE_TIME duration = Duration();
    struct Case {
        REFERENCE_TIME Target;
        size_t From;
    };
    // The targets are the middle of block 2, the exact start of block 3, one unit before it, and
    // 0. Block 3 starts at byte 13392, or 16718370.6 units, which timeOf truncates to 16718370;
    // that rounded time must still select block 3, while 16718369 selects block 2.
    for (const Case& c :
         {Case{timeOf(2 * block + block / 2), 2 * block}, Case{timeOf(3 * block), 3 * block},
          Case{timeOf(3 * block) - 1, 2 * block}, Case{0, 0}}) {
        SCOPED_TRACE(c.Target);
        Graph.ClearSinks();
        ASSERT_EQ(Graph.SeekTo(c.Target), S_OK);
        ASSERT_EQ(Graph.Run(), S_OK);
        ASSERT_TRUE(Graph.WaitForEndOfStream(kGraphWait));
        // Stopping here means that the next target is set on a stopped graph.
        ASSERT_EQ(Graph.Stop(), S_OK);
        // The segment starts at the target, not at the block. For the first target, the six frames
        // (2232 bytes) from the block start up to it have negative times and are preroll; the
        // seventh starts at 0.
        EXPECT_EQ(LastRun(Graph.Sink(0)->Events()), ExpectedRun(p, c.From, c.Target, duration));
    }
}

TEST_F(RealAudioFile, ASeekWhileRunningFlushesAndRestartsAtTheBlock) {
    const RealAudioFileParams p = rmtest::RealAudioPreset(Codec::Sipr, 4, 8);
    Open(rmtest::BuildRealAudioFile(p).File);
    const size_t block = 12 * 240;  // 120000 bytes a minute: 1.44 s a block
    // 5 s divided by 1.44 s is 3.47, so delivery restarts at block 3, at 4.32 s. Frames last 0.12
    // s, so six of them start before the target and are preroll, the sixth reaching past it.
    const REFERENCE_TIME target = 50000000;
    Graph.Sink(0)->BlockReceives(2);
    ASSERT_EQ(Graph.Run(), S_OK);
    ASSERT_TRUE(Graph.Sink(0)->WaitForBlockedReceive(kGraphWait));
    // The seek is made while a Receive is held in the sink, so it meets the delivery thread in the
    // middle of a sample. StopBlocking comes after it, so the seek must not depend on that call.
    ASSERT_EQ(Graph.SeekTo(target), S_OK);
    Graph.Sink(0)->StopBlocking();
    ASSERT_TRUE(Graph.WaitForEndOfStream(kGraphWait));
    // Checked while the graph is still running, because a Stop flushes as well and would raise the
    // count.
    EXPECT_EQ(Graph.Sink(0)->Counts().BeginFlushes, 1u);
    EXPECT_EQ(LastRun(Graph.Sink(0)->Events()), ExpectedRun(p, 3 * block, target, Duration()));
}

TEST_F(RealAudioFile, ContentIsTheHeadersStrings) {
    RealAudioFileParams p = rmtest::RealAudioPreset(Codec::Lpcj, 3, 1);
    p.Content = {"A title", "An author", "", "A comment"};
    Open(rmtest::BuildRealAudioFile(p).File);
    ComRef<IAMMediaContent> content;
    ASSERT_EQ(Filter->QueryInterface(IID_IAMMediaContent, reinterpret_cast<void**>(content.Out())),
              S_OK);
    using Getter = decltype(&IAMMediaContent::get_Title);
    struct Case {
        Getter Get;
        HRESULT Result;
        std::wstring Text;
    };
    for (const Case& c : {Case{&IAMMediaContent::get_Title, S_OK, L"A title"},
                          Case{&IAMMediaContent::get_AuthorName, S_OK, L"An author"},
                          Case{&IAMMediaContent::get_Copyright, VFW_E_NOT_FOUND, L""},
                          Case{&IAMMediaContent::get_Description, S_OK, L"A comment"}}) {
        // Stays null if the getter provides no string. The comparison below allows for that, and
        // SysFreeString accepts null. A returned BSTR belongs to the caller.
        BSTR text = nullptr;
        EXPECT_EQ((content.Get()->*c.Get)(&text), c.Result);
        EXPECT_EQ(text ? std::wstring(text, SysStringLen(text)) : L"", c.Text);
        SysFreeString(text);
    }
}

TEST_F(RealAudioFile, ARealMediaFileConnectedAfterwardsReplacesIt) {
    Open(rmtest::BuildRealAudioFile(rmtest::RealAudioPreset(Codec::Dnet, 4, 1)).File);
    ASSERT_NE(Splitter->AudioContainer(), nullptr);
    rmtest::RMWriter w;
    w.FileHeader().Properties({.DurationMs = 2000});
    w.MediaProperties(rmsplittest::AudioStream(3, {.CodecId = "cook"}));
    ASSERT_EQ(Graph.ConnectSource(MemoryAsyncReader::Create(w.Build()).Get()), S_OK);
    EXPECT_EQ(Splitter->AudioContainer(), nullptr);
    ASSERT_NE(Splitter->Container(), nullptr);
    // 2000 ms × 10000 units. The duration now comes from the RealMedia file's properties; at most
    // one of the two containers is set after each connection.
    EXPECT_EQ(Duration(), 20000000);
    // And back: the RealAudio file replaces the RealMedia one.
    ASSERT_EQ(Graph.ConnectSource(
                  MemoryAsyncReader::Create(
                      rmtest::BuildRealAudioFile(rmtest::RealAudioPreset(Codec::Lpcj, 3, 5)).File)
                      .Get()),
              S_OK);
    EXPECT_EQ(Splitter->Container(), nullptr);
    ASSERT_NE(Splitter->AudioContainer(), nullptr);
    EXPECT_EQ(Duration(), 5 * 200000);
}

TEST_F(RealAudioFile, ABrokenHeaderIsRefusedAtConnection) {
    RealAudioFileParams p = rmtest::RealAudioPreset(Codec::Dnet, 4, 1);
    // The preset is valid for version 4. Changing just the version number gives a header that must
    // be refused.
    p.Version = 6;
    ASSERT_EQ(NewSplitter(Filter), S_OK);
    Splitter = static_cast<CRMSplitter*>(Filter.Get());
    ComRef<MemoryAsyncReader> reader =
        MemoryAsyncReader::Create(rmtest::BuildRealAudioFile(p).File);
    // Called directly, without a graph, to see the exact error code. A refusal must leave neither
    // a container nor an output pin behind.
    EXPECT_EQ(Splitter->CreateOutputPins(reader.Get()), E_FAIL);
    EXPECT_EQ(Splitter->AudioContainer(), nullptr);
    EXPECT_EQ(Splitter->GetPinCount(), 1) << "the input pin only";
}

}  // namespace

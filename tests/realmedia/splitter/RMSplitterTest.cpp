// CRMSplitter on its own: opening a source (pins, names, offered types, track numbers,
// durations) and building an index when the file has none (the scan beside playback, with a
// graph, is in IndexScanTest).
#include "realmedia/splitter/RMSplitter.h"
#include "realmedia/splitter/RMSplitterGuids.h"
#include "realmedia/codec/RealVideoHeader.h"
#include "realmedia/splitter/StreamMediaTypes.h"
#include "tests/support/TestStreams.h"
#include "host/AsyncReaderBase.h"
#include "tests/support/MemoryAsyncReader.h"
#include "realmedia/writer/RAWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace {

using namespace rmsplittest;
using rmtest::RMWriter;

// The filter with its state exposed for the checks.
class TestSplitter : public CRMSplitter {
public:
    TestSplitter(HRESULT* phr) : CRMSplitter(nullptr, phr) {}
    // The index scan, begun here as the first run would begin it, to its end.
    bool ScanToTheEnd() {
        // Scan is null when there is nothing to index, as for a file that brings its own index,
        // and the wait then returns true at once. Otherwise the scan has to be begun before the
        // wait, since no graph runs here to begin it.
        if (Scan) {
            Scan->Begin();
        }
        return WaitForIndexScan(10000);
    }
    REFERENCE_TIME SegmentStopTime() const { return SegmentStop; }
    REFERENCE_TIME PendingStopTime() const { return PendingStop; }
};

// Drives the filter without a graph: Open hands a memory source straight to CreateOutputPins, and
// the helpers read back the pins, types and duration that came of it. The fixture holds one
// reference on the filter from SetUp to TearDown. Reader stays reachable after Open so that a test
// can look at the reads made or have a later one fail.
class SplitterTest : public ::testing::Test {
protected:
    void SetUp() override {
        HRESULT hr = S_OK;  // constructors report failures only
        Filter = new TestSplitter(&hr);
        ASSERT_EQ(hr, S_OK);
        // A new CUnknown starts with a count of zero. Without this reference, the first matched
        // AddRef and Release inside a call would delete the filter while the test still uses it.
        Filter->NonDelegatingAddRef();
    }
    void TearDown() override { Filter->NonDelegatingRelease(); }

    // Can be called more than once in a test. Reader then holds the newest source, while the
    // filter is the same one, so what survives from the earlier opening can be checked.
    HRESULT Open(Bytes file) {
        Reader = MemoryAsyncReader::Create(std::move(file));
        return Filter->CreateOutputPins(Reader.Get());
    }
    // The count includes the input pin. Outputs take the indexes from 0, so GetPin(i) with i below
    // this value is an output.
    int OutputPinCount() { return Filter->GetPinCount() - 1; }
    std::vector<std::wstring> PinNames() {
        std::vector<std::wstring> names;
        for (int i = 0; i < OutputPinCount(); ++i) {
            names.emplace_back(Filter->GetPin(i)->Name());
        }
        return names;
    }
    std::vector<CMediaType> TypesOf(CBasePin* pin) {
        std::vector<CMediaType> types;
        CMediaType mt;
        // The end of the list is reported by a success code other than S_OK, so a SUCCEEDED test
        // here would never end the loop.
        for (int i = 0; pin->GetMediaType(i, &mt) == S_OK; ++i) {
            types.push_back(mt);
        }
        return types;
    }
    REFERENCE_TIME Duration() {
        // Starts at a value no duration has, so an output left unwritten does not pass for a
        // duration of 0. The unit is 100 ns: 4000 ms reads as 40000000.
        LONGLONG d = -1;
        EXPECT_EQ(Filter->GetDuration(&d), S_OK);
        return d;
    }

    TestSplitter* Filter = nullptr;
    ComRef<MemoryAsyncReader> Reader;
};

// The data chunk holds no packets, so there is no picture to probe and the video pin offers a
// single type.
Bytes VideoAndCookFile() {
    RMWriter w;
    w.FileHeader().Properties({.DurationMs = 4000});
    w.MediaProperties(VideoStream(0, {.FourCC = "RV40"}));
    w.MediaProperties(AudioStream(1, {.Version = 5, .CodecId = "cook"}));
    w.Data({});
    return w.Build();
}

TEST(SplitterCreation, CreateInstanceNeedsAResultPointer) {
    EXPECT_EQ(CRMSplitter::CreateInstance(nullptr, nullptr), nullptr);
    // Starts as a failure to show that CreateInstance itself writes S_OK. The constructor alone
    // would leave the value as it was, which is why SetUp starts from S_OK.
    HRESULT hr = E_FAIL;
    CUnknown* unknown = CRMSplitter::CreateInstance(nullptr, &hr);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(hr, S_OK);
    // The count goes from 0 to 1 here, to 2 with the query and back to 1 with filter->Release().
    // The last release must therefore return 0, which shows that neither creation nor the query
    // left a reference behind; the object is gone after it.
    unknown->NonDelegatingAddRef();
    IBaseFilter* filter = nullptr;
    ASSERT_EQ(
        unknown->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)),
        S_OK);
    CLSID clsid{};
    EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_RealMediaSplitter);
    filter->Release();
    EXPECT_EQ(unknown->NonDelegatingRelease(), 0u);
}

TEST_F(SplitterTest, SourcesThatAreNotRealMediaAreRefusedBeforeParsing) {
    EXPECT_EQ(Filter->CreateOutputPins(nullptr), E_POINTER);
    RMWriter notRm;
    // Only the chunk id differs from a usable file header, so the refusal rests on the first four
    // bytes alone.
    notRm.FileHeader({.Header = {.Id = RMChunkId("RIFF")}});
    EXPECT_EQ(Open(notRm.Build()), E_FAIL);
    EXPECT_EQ(Reader->Calls(), (std::vector<MemoryAsyncReader::SyncReadCall>{{0, 4, S_OK}}))
        << "only the signature is read";
    EXPECT_EQ(Filter->Container(), nullptr);
    EXPECT_EQ(OutputPinCount(), 0);
    EXPECT_EQ(Open(Bytes{'.', 'R', 'M'}), E_FAIL) << "shorter than the signature";
}

TEST_F(SplitterTest, AFailedSignatureKeepsThePreviousContainerAndAFailedParseDropsIt) {
    ASSERT_EQ(Open(VideoAndCookFile()), S_OK);
    const CRMFile* first = Filter->Container();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Open(Bytes(100, 'x')), E_FAIL);
    // The same pointer, not just an equal container: the refused source was turned away before the
    // old container was touched.
    EXPECT_EQ(Filter->Container(), first);

    RMWriter invalid;
    // The file header is good, so this source passes the signature check and fails later, in the
    // parse. By then the previous container has been given up, and the filter is left with none.
    invalid.FileHeader().Chunk(kRMInvalidId, Bytes(8, 0));
    EXPECT_EQ(Open(invalid.Build()), E_FAIL);
    EXPECT_EQ(Filter->Container(), nullptr);
}

TEST_F(SplitterTest, OnePinPerDescribableStreamInFileOrder) {
    ASSERT_EQ(Open(VideoAndCookFile()), S_OK);
    EXPECT_EQ(PinNames(), (std::vector<std::wstring>{L"Output 0", L"Output 1"}));
    EXPECT_EQ(Filter->GetOutputPin(0), Filter->GetPin(0));
    EXPECT_EQ(Filter->GetOutputPin(1), Filter->GetPin(1));

    const std::vector<CMediaType> video = TypesOf(Filter->GetPin(0));
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(video[0].formattype, FORMAT_VideoInfo);
    const std::vector<CMediaType> audio = TypesOf(Filter->GetPin(1));
    ASSERT_EQ(audio.size(), 1u);
    // The file spells the codec id in lower case, while the subtype is built from the upper-case
    // form.
    EXPECT_EQ(audio[0].subtype, FourCCSubtype(RealVideoFourCC("COOK")));
    const RMStreamHeader& cook = *Filter->Container()->Streams[1];
    // 18 bytes are a WAVEFORMATEX, and the stream's type-specific data follows it whole. Bytes 0
    // and 1 are the format tag 0x2004 in little-endian order. Since cbSize stays 0 despite the
    // data behind it, a decoder can learn the length of that data only from the length of the
    // format block.
    EXPECT_EQ(audio[0].FormatLength(), 18 + cook.TypeSpecificData.size());
    EXPECT_EQ(audio[0].Format()[0], 0x04);
    EXPECT_EQ(audio[0].Format()[1], 0x20);
    EXPECT_EQ(audio[0].Format()[16], 0) << "cbSize";
    EXPECT_EQ(Duration(), 40000000);
}

TEST_F(SplitterTest, ProbedPictureSizeOffersVideoInfo2First) {
    RMWriter w;
    w.FileHeader().Properties({});
    w.MediaProperties(VideoStream(0, {.FourCC = "RV40", .Width = 320, .Height = 240}));
    // The frame codes 352x288 while the stream header says 320x240. That difference can only be
    // found by looking into the first packet, and it brings the second type.
    const Bytes frame = rmtest::RV40FrameStart(rmtest::PictureSizeCode::For(352, 288), 64);
    w.Data({.Packets = {WholeFrame(0, 0, frame, true)}});
    ASSERT_EQ(Open(w.Build()), S_OK);
    const std::vector<CMediaType> types = TypesOf(Filter->GetPin(0));
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0].formattype, FORMAT_VideoInfo2);
    EXPECT_EQ(types[1].formattype, FORMAT_VideoInfo);
    EXPECT_EQ(types, BuildStreamMediaTypes(*Filter->Container()->Streams[0]));
}

TEST_F(SplitterTest, NamesCarryStreamNamesAndRepeatedNumbersGetPinsOfTheirOwn) {
    RMWriter w;
    w.FileHeader().Properties({});
    w.MediaProperties(VideoStream(2, {}, 0, "Video"));
    w.MediaProperties(AudioStream(2, {.CodecId = "sipr"}, 0, "Audio"));
    // The explicit length keeps the leading null character, which would otherwise end the string
    // and leave it empty. The name is thus not empty and gets its parentheses, but nothing shows
    // between them; a stream with an empty name gets no parentheses at all.
    w.MediaProperties(AudioStream(5, {.CodecId = "cook"}, 0, std::string("\0x", 2)));
    ASSERT_EQ(Open(w.Build()), S_OK);
    EXPECT_EQ(PinNames(), (std::vector<std::wstring>{L"Output 2 (Video)", L"Output 2 (Audio)",
                                                     L"Output 5 ()"}));
    EXPECT_EQ(Filter->GetOutputPin(2), Filter->GetPin(1)) << "the later pin holds the number";
}

TEST_F(SplitterTest, UndescribableStreamsAreSkippedSilently) {
    RMWriter w;
    w.FileHeader().Properties({});
    w.MediaProperties({.StreamNumber = 0, .MimeType = "logical-fileinfo"});
    w.MediaProperties(AudioStream(1, {.CodecId = "mp3 "}));
    w.MediaProperties(AudioStream(2, {.Version = 6}));
    w.MediaProperties(AudioStream(3, {.CodecId = "dnet"}));
    ASSERT_EQ(Open(w.Build()), S_OK);
    // One describable stream is enough for the opening to succeed. The name carries the stream's
    // number, 3, although the pin is at index 0.
    EXPECT_EQ(PinNames(), std::vector<std::wstring>{L"Output 3"});
    const std::vector<CMediaType> types = TypesOf(Filter->GetPin(0));
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0].subtype, WaveFormatTagSubtype(kAc3FormatTag));
}

TEST_F(SplitterTest, AVersion3AudioStreamGetsA14_4Pin) {
    rmtest::MediaPropertiesParams v3 = AudioStream(4, {}, 0, "Audio");
    // Replaces the data AudioStream made with a version 3 RealAudio file, so the 14_4 subtype
    // expected below has to come from that older header.
    v3.TypeSpecificData =
        rmtest::BuildRealAudioFile(rmtest::RealAudioPreset(rmtest::RealAudioCodec::Lpcj, 3, 0))
            .File;
    RMWriter w;
    w.FileHeader().Properties({});
    w.MediaProperties(v3);
    ASSERT_EQ(Open(w.Build()), S_OK);
    EXPECT_EQ(PinNames(), std::vector<std::wstring>{L"Output 4 (Audio)"});
    const std::vector<CMediaType> types = TypesOf(Filter->GetPin(0));
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(types[0].subtype, FourCCSubtype(RealVideoFourCC("14_4")));
}

TEST_F(SplitterTest, SubtitleTracksGetPinsUnderComplementedNumbers) {
    RMWriter w;
    w.FileHeader().Properties({});
    w.Subtitles({{.Name = "abc", .Data = "1"}, {.Name = "", .Data = "22"}});
    ASSERT_EQ(Open(w.Build()), S_OK) << "a subtitle-only file opens";
    EXPECT_EQ(PinNames(), (std::vector<std::wstring>{L"Subtitle 0 (abc)", L"Subtitle 1"}));
    // Track i is found under ~i: track 0 under 0xFFFFFFFF and track 1 under 0xFFFFFFFE. Stream
    // numbers have 16 bits, so they cannot run into these.
    EXPECT_EQ(Filter->GetOutputPin(0xFFFFFFFF), Filter->GetPin(0));
    EXPECT_EQ(Filter->GetOutputPin(0xFFFFFFFE), Filter->GetPin(1));
    const std::vector<CMediaType> types = TypesOf(Filter->GetPin(0));
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(types[0].majortype, MEDIATYPE_Text);
}

TEST_F(SplitterTest, NoPinAtAllFailsButKeepsTheContainer) {
    RMWriter w;
    w.FileHeader().Properties({.DurationMs = 3000});
    w.MediaProperties(AudioStream(1, {.CodecId = "xxxx"}, 5000));
    EXPECT_EQ(Open(w.Build()), E_FAIL);
    // Unlike a failed parse, a file that parses but yields no pin leaves its container in place.
    // The duration is then the 3000 ms of the properties, not the 5000 ms of the stream without a
    // pin.
    EXPECT_NE(Filter->Container(), nullptr);
    EXPECT_EQ(Duration(), 30000000);
}

struct DurationCase {
    std::string Name;
    // 0 stands for properties that give no duration, which is when the streams are asked.
    DWORD PropsMs;
    std::vector<std::pair<DWORD, bool>> Streams;  // duration, describable
    REFERENCE_TIME Expected;
};

class SplitterDuration : public SplitterTest, public ::testing::WithParamInterface<DurationCase> {};

TEST_P(SplitterDuration, ComesFromThePropertiesElseTheLongestStreamWithAPin) {
    const DurationCase& c = GetParam();
    RMWriter w;
    w.FileHeader().Properties({.DurationMs = c.PropsMs});
    WORD number = 0;
    for (const auto& [ms, describable] : c.Streams) {
        // The codec id "none" makes a stream that gets no pin, though its header still states a
        // duration.
        w.MediaProperties(AudioStream(number++, {.CodecId = describable ? "cook" : "none"}, ms));
    }
    ASSERT_EQ(Open(w.Build()), S_OK);
    EXPECT_EQ(Duration(), c.Expected);
    EXPECT_EQ(Filter->SegmentStopTime(), c.Expected);
    EXPECT_EQ(Filter->PendingStopTime(), c.Expected);
    // The result is also written back to the properties: in FromTheStreams they start at 0 and end
    // at 7000. Both stop times follow the same value, so a run without a seek goes to the end.
    EXPECT_EQ(Filter->Container()->Props.DurationMs, c.Expected / 10000);
}

// The last case needs unsigned milliseconds and a 64-bit product: 4294967295 ms become
// 42949672950000 units. Read as signed, the same bits would be -1 ms.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitterDuration,
    ::testing::Values(
        DurationCase{"FromTheStreams", 0, {{5000, true}, {7000, true}}, 70000000},
        DurationCase{"StreamsWithoutPinsDoNotCount", 0, {{5000, true}, {9000, false}}, 50000000},
        DurationCase{"PropertiesWin", 4000, {{5000, true}, {7000, true}}, 40000000},
        DurationCase{"LongestUnsignedMilliseconds",
                     0xFFFFFFFF,
                     {{1, true}},
                     REFERENCE_TIME{0xFFFFFFFF} * 10000}),
    [](const auto& param) { return param.param.Name; });

// --- Index building -----------------------------------------------------------------------------

// Video key frames at 0, 0, 2000 and 4000 ms among other packets, one audio packet at 4500 ms.
RMWriter UnindexedFile(DWORD propsMs = 9000) {
    RMWriter w;
    w.FileHeader().Properties({.DurationMs = propsMs});
    // The audio header comes first on purpose: the scan has to pick the first video stream, not
    // the first stream.
    w.MediaProperties(AudioStream(1, {.CodecId = "cook"}));
    w.MediaProperties(VideoStream(0, {.FourCC = "RV30"}));
    const Bytes frame = rmtest::Filler(40);
    // Two key frames share time 0, and the index is to hold only the earlier one. Counted from 0
    // over both chunks, the key frames are packets 0, 1, 5 and 7.
    w.Data({.Packets = {WholeFrame(0, 0, frame, true), WholeFrame(0, 0, frame, true),
                        AudioPacket(1, 0, frame), WholeFrame(0, 1000, frame, false),
                        AudioPacket(1, 2000, frame), WholeFrame(0, 2000, frame, true),
                        WholeFrame(0, 3000, frame, false)}});
    w.Data({.Packets = {WholeFrame(0, 4000, frame, true), AudioPacket(1, 4500, frame)}});
    return w;
}

TEST_F(SplitterTest, WithoutAnIndexKeyFramesOfTheFirstVideoStreamAreIndexed) {
    RMWriter w = UnindexedFile();
    ASSERT_EQ(Open(w.Build()), S_OK);
    ASSERT_TRUE(Filter->Container()->IndexEntries.empty());
    EXPECT_EQ(Duration(), 90000000);
    ASSERT_TRUE(Filter->InitDemux());
    EXPECT_EQ(Duration(), 90000000) << "the properties' duration until the scan ends";
    ASSERT_TRUE(Filter->ScanToTheEnd());
    const auto& written = w.Packets();
    const std::vector<RMIndexEntry>& index = Filter->Container()->IndexEntries;
    ASSERT_EQ(index.size(), 3u);
    // Pairs an index entry with the packet it must point to: entry 1 with packet 5 at 2000 ms,
    // entry 2 with packet 7 at 4000 ms. Packet 1 is missing because it repeats the time of packet
    // 0.
    for (const auto& [entry, packet] : {std::pair{0, 0}, {1, 5}, {2, 7}}) {
        EXPECT_EQ(index[entry].TimestampMs, written[packet].TimestampMs);
        EXPECT_EQ(index[entry].FileOffset, written[packet].Offset);
        EXPECT_EQ(index[entry].PacketNumber, written[packet].Number) << "across both chunks";
    }
    EXPECT_EQ(Duration(), 45000000) << "the largest packet time, whatever the stream";
}

TEST_F(SplitterTest, AReadFailureLeavesItsChunkAndTheScanGoesOnWithTheNext) {
    RMWriter w = UnindexedFile();
    ASSERT_EQ(Open(w.Build()), S_OK);
    // Calls are numbered from 0, so the count so far is the number of the next call. Nothing may
    // read between this line and the scan, or the fault would hit another read. It costs the seven
    // packets of the first chunk; the key frame at 4000 ms is left, numbered 0 instead of 7, and
    // the audio packet at 4500 ms still sets the duration.
    Reader->FailSyncRead(Reader->CallCount(), E_FAIL);  // the scan's first read
    ASSERT_TRUE(Filter->ScanToTheEnd());
    const std::vector<RMIndexEntry>& index = Filter->Container()->IndexEntries;
    ASSERT_EQ(index.size(), 1u);
    const auto& keyFrame = w.Packets()[7];
    EXPECT_EQ(index[0].TimestampMs, keyFrame.TimestampMs);
    EXPECT_EQ(index[0].FileOffset, keyFrame.Offset);
    EXPECT_EQ(index[0].PacketNumber, 0u) << "only packets read count";
    EXPECT_EQ(Duration(), 45000000);
}

TEST_F(SplitterTest, AFileWithAnIndexIsNotScanned) {
    RMWriter w = UnindexedFile(9000);
    w.Index({.StreamNumber = 0, .Entries = w.KeyFrameIndex(0)});
    ASSERT_EQ(Open(w.Build()), S_OK);
    const std::vector<RMIndexEntry> stored = Filter->Container()->IndexEntries;
    ASSERT_EQ(stored.size(), 3u);
    // Forgets the reads made while opening, so that a count of 0 below speaks for InitDemux and
    // the wait alone.
    Reader->ClearCalls();
    ASSERT_TRUE(Filter->InitDemux());
    ASSERT_TRUE(Filter->ScanToTheEnd()) << "there is no scan to wait for";
    EXPECT_EQ(Reader->CallCount(), 0u);
    EXPECT_EQ(Duration(), 90000000) << "the duration of the properties stays";
    EXPECT_EQ(Filter->Container()->IndexEntries.size(), stored.size());
}

TEST_F(SplitterTest, HeaderlessBytesInTheDataAreSkipped) {
    // A data chunk whose first two bytes are no packet (version 2), then two real packets.
    RMWriter packets;
    packets.Data({.Packets = {WholeFrame(0, 0, rmtest::Filler(20), true),
                              WholeFrame(0, 500, rmtest::Filler(20), true)}});
    const Bytes built = packets.Build();
    // Without a file header the data chunk begins at offset 0. Its header takes 18 bytes: id 4,
    // size 4, version 2, packet count 4 and next-chunk offset 4. What remains is the bare packets.
    const Bytes run(built.begin() + 18, built.end());
    rmtest::ByteBuffer body;
    // Chunk writes the first 10 bytes of the header itself, so the body starts with the packet
    // count and the next-chunk offset. The two stray bytes come next, which puts the first real
    // packet at dataAt + 18 + 2.
    body.U32(3).U32(0).U16(2).Append(run);
    RMWriter w;
    w.FileHeader().Properties({});
    w.MediaProperties(VideoStream(0, {.FourCC = "RV20"}));
    const size_t dataAt = w.Size();
    w.Chunk(kRMDataId, body.Get());
    ASSERT_EQ(Open(w.Build()), S_OK);
    ASSERT_TRUE(Filter->ScanToTheEnd());
    const std::vector<RMIndexEntry>& index = Filter->Container()->IndexEntries;
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index[0].PacketNumber, 0u) << "the skipped bytes are no packet";
    EXPECT_EQ(index[0].FileOffset, dataAt + 18 + 2);
    EXPECT_EQ(index[1].PacketNumber, 1u);
    EXPECT_EQ(index[1].TimestampMs, 500u);
}

TEST_F(SplitterTest, NoContainerNoDemux) {
    // Before any source has been opened there is no container to read from, and InitDemux reports
    // that by returning false.
    EXPECT_FALSE(Filter->InitDemux());
}

}  // namespace

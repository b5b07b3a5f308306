/*
 * Builds small RealMedia files in memory and checks the picture size that opening them stores for
 * the video stream. Each test fills in a ProbeFile, whose Open writes the file and constructs a
 * CRMFile on it; the probe runs during that construction, so Probe only has to read the stream's
 * PictureWidth and PictureHeight. A result of 0x0 means that nothing was stored, either because
 * the coded size equals the header's 320x240 or because no size was looked for. The frames come
 * from helpers that encode chosen size codes, so the expected numbers follow from those codes.
 */
#include "realmedia/container/RMFile.h"
#include "realmedia/container/RMPictureSizeProbe.h"
#include "realmedia/codec/RealVideoHeader.h"
#include "tests/support/CaseName.h"
#include "tests/support/MemoryAsyncReader.h"
#include "realmedia/writer/RMWriter.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using rmtest::Bytes;
using rmtest::PacketParams;
using rmtest::PictureSizeCode;
using rmtest::RMWriter;
using rmtest::VideoSubPacket;
using Kind = rmtest::VideoSubPacketKind;

constexpr BYTE kKey = rmtest::kKeyFrame;

// The defaulted comparison lets EXPECT_EQ compare both fields at once, and GoogleTest finds
// PrintTo through the argument's type, so a failure prints 352x288 rather than raw bytes.
struct Size {
    DWORD Width;
    DWORD Height;
    bool operator==(const Size&) const = default;
    friend void PrintTo(const Size& s, std::ostream* os) { *os << s.Width << "x" << s.Height; }
};

Bytes Whole(const Bytes& frame) {
    return rmtest::VideoPayload({{.Kind = Kind::Whole, .Data = frame}});
}

// A file with an audio stream numbered 1 and a video stream numbered 2. The defaults announce RV40
// at 320x240, and a test changes just the field it is about.
struct ProbeFile {
    std::string FourCC = "RV40";
    WORD Width = 320;
    WORD Height = 240;
    size_t HeaderLength = 34;
    std::vector<std::vector<PacketParams>> Chunks;

    // Writes the streams first, then one data chunk for each inner vector of Chunks. The caller
    // gets the constructor's status through hr and must check it before relying on the file.
    std::unique_ptr<CRMFile> Open(HRESULT& hr) const {
        RMWriter w;
        w.FileHeader({});
        w.MediaProperties({.StreamNumber = 1, .MimeType = kRealAudioMimeType});
        w.MediaProperties(
            {.StreamNumber = 2,
             .MimeType = kRealVideoMimeType,
             .TypeSpecificData = rmtest::RealVideoTypeSpecific(
                 {.FourCC = FourCC, .Width = Width, .Height = Height, .Length = HeaderLength})});
        for (const auto& packets : Chunks) {
            w.Data({.Packets = packets});
        }
        // The constructor receives a plain pointer, so the member keeps a reference to the reader
        // after this call returns. A second Open replaces it, so finish with the earlier file
        // first, as Probe does.
        Source = MemoryAsyncReader::Create(w.Build());
        return std::make_unique<CRMFile>(Source.Get(), hr);
    }
    Size Probe() const {
        HRESULT hr = E_FAIL;
        auto file = Open(hr);
        EXPECT_EQ(hr, S_OK);
        // Index 1 is the second stream written, the video one with stream number 2.
        return {file->Streams.at(1)->PictureWidth, file->Streams.at(1)->PictureHeight};
    }
    mutable ComRef<MemoryAsyncReader> Source;
};

// The stream number has to match the video stream that Open writes; with another number the probe
// would pass over the packet.
PacketParams VideoKey(const Bytes& payload, DWORD t = 0) {
    return {.StreamNumber = 2, .TimestampMs = t, .Flags = kKey, .Payload = payload};
}

struct CodeCase {
    const char* Name;
    PictureSizeCode Code;
    Size Expected;  // 0x0 when the coded size is the announced 320x240
};

class RV40Sizes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(RV40Sizes, CodedSizeIsKeptWhenItDiffersFromTheHeader) {
    const CodeCase& c = GetParam();
    ProbeFile f;
    f.Chunks = {{VideoKey(Whole(rmtest::RV40FrameStart(c.Code)))}};
    EXPECT_EQ(f.Probe(), c.Expected);
}

// Code 3 stands for the announced 320 and 240. If either dimension differs, both are stored, hence
// 320x288. The byte sums add bytes up to and including the first that is not 255, then multiply by
// 4: 255 + 255 + 10 = 520 gives 2080, and 255 + 0 gives 1020. Height codes 6 and 7 need one more
// bit: 6 gives 180 or 360, while 7 gives 576 or starts a byte sum.
INSTANTIATE_TEST_SUITE_P(
    Codes, RV40Sizes,
    ::testing::Values(
        CodeCase{"SameAsHeader", {.WidthCode = 3, .HeightCode = 3}, {0, 0}},
        CodeCase{"Cif", {.WidthCode = 4, .HeightCode = 4}, {352, 288}},
        CodeCase{"OnlyHeightDiffers", {.WidthCode = 3, .HeightCode = 4}, {320, 288}},
        CodeCase{"WidthTable", {.WidthCode = 0, .HeightCode = 0}, {160, 120}},
        CodeCase{"Width704", {.WidthCode = 6, .HeightCode = 5}, {704, 480}},
        CodeCase{"WidthByteSum",
                 {.WidthCode = 7, .WidthSum = {255, 255, 10}, .HeightCode = 3},
                 {2080, 240}},
        CodeCase{
            "HeightCode6Bit0", {.WidthCode = 3, .HeightCode = 6, .HeightBit = false}, {320, 180}},
        CodeCase{
            "HeightCode6Bit1", {.WidthCode = 3, .HeightCode = 6, .HeightBit = true}, {320, 360}},
        CodeCase{
            "HeightCode7Bit0", {.WidthCode = 3, .HeightCode = 7, .HeightBit = false}, {320, 576}},
        CodeCase{"HeightByteSum",
                 {.WidthCode = 3, .HeightCode = 7, .HeightBit = true, .HeightSum = {255, 0}},
                 {320, 1020}},
        CodeCase{"BothByteSum", PictureSizeCode::For(1280, 720), {1280, 720}}),
    CaseName());

struct RV41Case {
    const char* Name;
    bool A;
    bool B;
};

class RV41Flags : public ::testing::TestWithParam<RV41Case> {};

// Codes 5 and 5 mean 640x480 under every flag combination, so a wrong field position shows up as
// another size.
TEST_P(RV41Flags, MoveTheSizeFields) {
    ProbeFile f;
    f.FourCC = "RV41";
    const Bytes frame =
        rmtest::RV41FrameStart({.WidthCode = 5, .HeightCode = 5}, GetParam().A, GetParam().B);
    f.Chunks = {{VideoKey(Whole(frame))}};
    EXPECT_EQ(f.Probe(), (Size{640, 480}));
    // Read as RV40 (fields at bit 26) the same frame gives the size only without flag A.
    f.FourCC = "RV40";
    EXPECT_EQ(f.Probe() == (Size{640, 480}), !GetParam().A);
}

INSTANTIATE_TEST_SUITE_P(Flags, RV41Flags,
                         ::testing::Values(RV41Case{"NoFlags", false, false},
                                           RV41Case{"FlagA", true, false},
                                           RV41Case{"FlagsAB", true, true}),
                         CaseName());

// The frame would give 352x288 if it were read, so 0x0 shows that the codec was skipped. The
// lower-case entry pins the match as case-sensitive.
TEST(PictureSizeProbe, OtherCodecsAreNotProbed) {
    for (const char* fourCC : {"RV30", "RV20", "RV10", "rv40"}) {
        ProbeFile f;
        f.FourCC = fourCC;
        f.Chunks = {{VideoKey(Whole(rmtest::RV40FrameStart({.WidthCode = 4, .HeightCode = 4})))}};
        EXPECT_EQ(f.Probe(), (Size{0, 0})) << fourCC;
    }
}

// The packets to be skipped come first. Three of them carry a 640x480 frame, so wrongly accepting
// one changes the result, and giving up at an unusable one would leave 0x0. The final 640x480 key
// frame shows that the search stops at the first usable one.
TEST(PictureSizeProbe, FirstKeyFrameOfTheStreamDecides) {
    const Bytes cif = Whole(rmtest::RV40FrameStart({.WidthCode = 4, .HeightCode = 4}));
    const Bytes vga = Whole(rmtest::RV40FrameStart({.WidthCode = 5, .HeightCode = 5}));
    ProbeFile f;
    f.Chunks = {{
        {.StreamNumber = 1, .Flags = kKey, .Payload = vga},                  // another stream
        {.StreamNumber = 2, .Flags = 0, .Payload = vga},                     // not a key frame
        {.StreamNumber = 2, .Flags = kKey, .Payload = vga, .Length = 0},     // length 0
        {.StreamNumber = 2, .Flags = kKey, .Payload = {}},                   // no frame bytes
        {.StreamNumber = 2, .Flags = kKey, .Payload = Whole({0x12, 0x34})},  // too short
        VideoKey(cif),
        VideoKey(vga),
    }};
    EXPECT_EQ(f.Probe(), (Size{352, 288}));
}

// Every data chunk is probed and its outcome replaces the one before, even when that outcome is
// 0x0 because the size matches the header. Both orders are tried to tell this from keeping the
// first or any differing size.
TEST(PictureSizeProbe, LastDataChunkStands) {
    const Bytes cif = Whole(rmtest::RV40FrameStart({.WidthCode = 4, .HeightCode = 4}));
    const Bytes same = Whole(rmtest::RV40FrameStart({.WidthCode = 3, .HeightCode = 3}));
    ProbeFile f;
    f.Chunks = {{VideoKey(cif)}, {VideoKey(same)}};
    EXPECT_EQ(f.Probe(), (Size{0, 0}));
    f.Chunks = {{VideoKey(same)}, {VideoKey(cif)}};
    EXPECT_EQ(f.Probe(), (Size{352, 288}));
}

TEST(PictureSizeProbe, ShortHeadersAreProbedWhenTheirSizeIsThere) {
    const Bytes cif = Whole(rmtest::RV40FrameStart({.WidthCode = 4, .HeightCode = 4}));
    // The limit lies between 15 and 16 bytes: 16 is still probed, 15 in the loop below is not.
    // Lengths beyond the usual 34 change nothing.
    for (size_t length : {34u, 16u, 48u, 60u}) {
        ProbeFile f;
        f.HeaderLength = length;
        f.Chunks = {{VideoKey(cif)}};
        EXPECT_EQ(f.Probe(), (Size{352, 288})) << length;
    }
    for (size_t length : {0u, 11u, 15u}) {
        ProbeFile f;
        f.HeaderLength = length;
        f.Chunks = {{VideoKey(cif)}};
        EXPECT_EQ(f.Probe(), (Size{0, 0})) << length;
    }
}

TEST(PictureSizeProbe, PutsThePositionBack) {
    ProbeFile f;
    f.Chunks = {{VideoKey(rmtest::Filler(100)),
                 VideoKey(Whole(rmtest::RV40FrameStart({.WidthCode = 4, .HeightCode = 4})))}};
    HRESULT hr = E_FAIL;
    auto file = f.Open(hr);
    ASSERT_EQ(hr, S_OK);
    // The start of the file, the first packet, and a point with just 3 bytes left after it.
    // Opening has already probed once, so this also covers a repeated call on an open file.
    for (LONGLONG at : {LONGLONG{0}, file->DataChunks[0].FirstPacketPos, file->TotalLength() - 3}) {
        file->Seek(at);
        ProbePictureSizes(*file);
        EXPECT_EQ(file->Tell(), at);
    }
}

// Where the frame bytes start for each kind of sub-packet.
struct SubPacketCase {
    const char* Name;
    VideoSubPacket Sub;
};

class FrameDataLocation : public ::testing::TestWithParam<SubPacketCase> {};

// The parameter supplies the sub-packet's header fields and the test adds the frame. Width code 1
// and height code 2 give 176x144, which differs from the announced size, so a frame start found at
// the wrong byte does not pass as 0x0.
TEST_P(FrameDataLocation, FindsTheFrameStart) {
    VideoSubPacket sub = GetParam().Sub;
    sub.Data = rmtest::RV40FrameStart({.WidthCode = 1, .HeightCode = 2}, 24);
    ProbeFile f;
    f.Chunks = {{VideoKey(rmtest::VideoPayload({sub}))}};
    EXPECT_EQ(f.Probe(), (Size{176, 144}));
}

// The length 3000 appears with short and long numbers, so the reader has to go by the form written
// and not by the value. 70000 exceeds 65535 and cannot fit in 16 bits, which makes the long form
// necessary there.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FrameDataLocation,
    ::testing::Values(
        SubPacketCase{"Whole", {.Kind = Kind::Whole}},
        SubPacketCase{"PartialShortNumbers", {.Kind = Kind::Partial, .FrameLength = 3000}},
        SubPacketCase{"PartialLongNumbers",
                      {.Kind = Kind::Partial, .FrameLength = 3000, .LongNumbers = true}},
        SubPacketCase{"PartialSingleSlice",
                      {.Kind = Kind::Partial, .FrameLength = 3000, .SingleSlice = true}},
        SubPacketCase{"LastPart", {.Kind = Kind::Last, .FrameLength = 3000, .Position = 24}},
        SubPacketCase{
            "LastPartLong",
            {.Kind = Kind::Last, .FrameLength = 70000, .Position = 24, .LongNumbers = true}},
        SubPacketCase{"Multiple", {.Kind = Kind::Multiple, .FrameLength = 24, .Position = 40}},
        SubPacketCase{
            "MultipleLong",
            {.Kind = Kind::Multiple, .FrameLength = 24, .Position = 40, .LongNumbers = true}}),
    CaseName());

}  // namespace

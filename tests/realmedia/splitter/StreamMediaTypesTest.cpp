// The offered media types of RealVideo, RealAudio and subtitle streams, their format blocks byte
// for byte, and the pin names.
#include "realmedia/splitter/StreamMediaTypes.h"
#include "realmedia/codec/RealVideoHeader.h"
#include "tests/support/CaseName.h"
#include "realmedia/writer/RAWriter.h"
#include "realmedia/writer/RMWriter.h"

#include <gtest/gtest.h>

namespace {

using rmtest::AacCodecData;
using rmtest::Bytes;
using rmtest::RealAudioParams;
using rmtest::RealAudioTypeSpecific;
using rmtest::RealVideoParams;
using rmtest::RealVideoTypeSpecific;

// A little-endian byte string, for the format blocks expected.
class LE {
public:
    // The parameter is wider than the field, and Put keeps only the low two bytes, so tests can
    // pass plain numbers. U16(0x2004) appends 04 20.
    LE& U16(uint32_t v) { return Put(v, 2); }
    LE& U32(uint32_t v) { return Put(v, 4); }
    LE& U64(uint64_t v) { return Put(v, 8); }
    // Stands in for whole groups of fields expected to be zero, such as the two 16-byte rectangles
    // at the start of a video block.
    LE& Zeros(size_t n) {
        Out.insert(Out.end(), n, 0);
        return *this;
    }
    // Bytes are copied as they stand, without any reordering. Returning the object lets a caller
    // chain Get() onto a temporary, as the audio tests do with WaveFormat(...).Append(...).Get().
    LE& Append(const Bytes& b) {
        Out.insert(Out.end(), b.begin(), b.end());
        return *this;
    }
    // Returns a copy, so the result outlives a temporary LE at the end of a chain.
    Bytes Get() const { return Out; }

private:
    // The value is held in 64 bits so that the shift stays defined for every width used: U64
    // shifts by up to 56. Bytes beyond n are dropped without an error.
    LE& Put(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) {
            Out.push_back(static_cast<BYTE>(v >> (8 * i)));
        }
        return *this;
    }
    Bytes Out;
};

Bytes FormatOf(const CMediaType& mt) {
    // A type without a format block has a null pointer. It becomes an empty string here, so a
    // missing block shows up as a failed comparison and not as pointer arithmetic on null.
    return mt.Format() ? Bytes(mt.Format(), mt.Format() + mt.FormatLength()) : Bytes{};
}

// Only the first field varies; the rest is the fixed tail shared by subtypes made from a
// four-character code or from a wave format tag. The audio tests therefore pass tags such as
// 0x00FF and the video tests pass codes through the same helper.
GUID Subtype(uint32_t first) {
    return {first, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

// The picture size is the probed one, separate from the size inside params. Left at zero it means
// that nothing was probed, and one video type is expected instead of two.
RMStreamHeader VideoStream(const RealVideoParams& params, DWORD pictureWidth = 0,
                           DWORD pictureHeight = 0) {
    RMStreamHeader s;
    s.StreamNumber = 0;
    // Comes back in the expected video blocks as the bit rate, 250000.
    s.AvgBitRate = 250000;
    // The source of the sample size in the video tests: 16 × 1000 = 16000. Changing it means
    // changing those expectations too.
    s.MaxPacketSize = 1000;
    s.MimeType = kRealVideoMimeType;
    s.TypeSpecificData = RealVideoTypeSpecific(params);
    s.PictureWidth = pictureWidth;
    s.PictureHeight = pictureHeight;
    return s;
}

RMStreamHeader AudioStream(const RealAudioParams& params) {
    RMStreamHeader s;
    s.StreamNumber = 1;
    s.AvgBitRate = 64000;
    // Gives the 9600 expected of the audio types: 16 × 600.
    s.MaxPacketSize = 600;
    s.MimeType = kRealAudioMimeType;
    s.TypeSpecificData = RealAudioTypeSpecific(params);
    return s;
}

// Checks every field outside the format block. The checks are EXPECTs, so a mismatch does not keep
// the caller from comparing the block as well. Callers first assert the number of types, because
// they pass an element by index.
void ExpectCommon(const CMediaType& mt, const GUID& major, const GUID& subtype, const GUID& format,
                  BOOL temporal, ULONG sampleSize) {
    EXPECT_EQ(mt.majortype, major);
    EXPECT_EQ(mt.subtype, subtype);
    EXPECT_EQ(mt.formattype, format);
    // Expected of video, audio and subtitle types alike, so it is not a parameter.
    EXPECT_EQ(mt.bFixedSizeSamples, TRUE);
    EXPECT_EQ(mt.bTemporalCompression, temporal);
    EXPECT_EQ(mt.lSampleSize, sampleSize);
    EXPECT_EQ(mt.pUnk, nullptr);
}

// The 40-byte bitmap header of a RealVideo type.
LE& BitmapHeader(LE& out, uint32_t width, uint32_t height, uint32_t bits, const char* fourCC,
                 uint32_t sizeImage) {
    // The plane count expected is 3, not the usual 1. The sizes add up to 40: three fields of 4
    // bytes, two of 2, the code, the image size and 16 zero bytes.
    out.U32(40).U32(width).U32(height).U16(3).U16(bits);
    // Exactly four characters are read from fourCC, so a shorter code must not be passed.
    out.Append(Bytes(fourCC, fourCC + 4)).U32(sizeImage).Zeros(16);
    return out;
}

// --- RealVideo ----------------------------------------------------------------------------------

TEST(RealVideoTypes, VideoInfoBlockCarriesTheHeaderAndTheTypeSpecificData) {
    // The rate is 16.16 fixed point: 25 << 16 is 25 frames per second, hence 10,000,000 / 25 =
    // 400000 units of 100 ns per frame.
    const RMStreamHeader s = VideoStream(
        {.FourCC = "RV40", .Width = 320, .Height = 240, .BitCount = 12, .FrameRate = 25 << 16});
    const std::vector<CMediaType> types = BuildStreamMediaTypes(s);
    ASSERT_EQ(types.size(), 1u) << "no probed size: the VIDEOINFOHEADER type alone";
    ExpectCommon(types[0], MEDIATYPE_Video, Subtype(RealVideoFourCC("RV40")), FORMAT_VideoInfo,
                 FALSE, 16000);

    LE expected;
    expected
        .Zeros(16)     // rcSource
        .Zeros(16)     // rcTarget
        .U32(250000)   // dwBitRate
        .U32(0)        // dwBitErrorRate
        .U64(400000);  // AvgTimePerFrame: 25 frames per second
    // 320 × 240 pixels at 12 bits are 76800 × 12 / 8 = 115200 bytes.
    BitmapHeader(expected, 320, 240, 12, "RV40", 115200);
    expected.Append(s.TypeSpecificData);
    // 88 is 48 bytes of VIDEOINFOHEADER fields before the bitmap header plus its 40.
    EXPECT_EQ(types[0].FormatLength(), 88 + s.TypeSpecificData.size());
    EXPECT_EQ(FormatOf(types[0]), expected.Get());
}

TEST(RealVideoTypes, ProbedSizeAddsVideoInfo2FirstWithTheAnnouncedAspect) {
    const RMStreamHeader s = VideoStream(
        {.FourCC = "RV40", .Width = 320, .Height = 240, .BitCount = 12, .FrameRate = 0x190000}, 352,
        288);
    // Order matters: the type with the probed size must come first and the plain one second.
    const std::vector<CMediaType> types = BuildStreamMediaTypes(s);
    ASSERT_EQ(types.size(), 2u);
    ExpectCommon(types[0], MEDIATYPE_Video, Subtype(RealVideoFourCC("RV40")), FORMAT_VideoInfo2,
                 FALSE, 16000);
    ExpectCommon(types[1], MEDIATYPE_Video, Subtype(RealVideoFourCC("RV40")), FORMAT_VideoInfo,
                 FALSE, 16000);

    LE expected;
    // The first 48 bytes match those of a VIDEOINFOHEADER: two empty rectangles, the bit rate, the
    // error rate and the frame time.
    expected.Zeros(32).U32(250000).U32(0).U64(400000);
    expected
        .U32(0)    // dwInterlaceFlags
        .U32(0)    // dwCopyProtectFlags
        .U32(320)  // dwPictAspectRatioX: the announced width
        .U32(240)  // dwPictAspectRatioY
        .U32(0)    // dwControlFlags
        .U32(0);   // dwReserved2
    // The bitmap has the coded size; biSizeImage stays that of the announced one.
    BitmapHeader(expected, 352, 288, 12, "RV40", 115200);
    expected.Append(s.TypeSpecificData);
    // 112 is 72 bytes before the bitmap header, 24 more than in the older structure, plus its 40.
    EXPECT_EQ(types[0].FormatLength(), 112 + s.TypeSpecificData.size());
    EXPECT_EQ(FormatOf(types[0]), expected.Get());

    // The second type ignores the probed size altogether: its bitmap header keeps 320 × 240.
    LE vih;
    vih.Zeros(32).U32(250000).U32(0).U64(400000);
    BitmapHeader(vih, 320, 240, 12, "RV40", 115200);
    vih.Append(s.TypeSpecificData);
    EXPECT_EQ(FormatOf(types[1]), vih.Get());
}

TEST(RealVideoTypes, OnlyABothNonzeroProbedSizeAddsVideoInfo2) {
    // A size with one side missing counts as not probed.
    EXPECT_EQ(BuildStreamMediaTypes(VideoStream({}, 352, 0)).size(), 1u);
    EXPECT_EQ(BuildStreamMediaTypes(VideoStream({}, 0, 288)).size(), 1u);
}

TEST(RealVideoTypes, AnyFourCCIsPassedOn) {
    for (const std::string code : {"RV10", "RV20", "RV30", "XYZ1"}) {
        const std::vector<CMediaType> types = BuildStreamMediaTypes(VideoStream({.FourCC = code}));
        ASSERT_EQ(types.size(), 1u) << code;
        // The code is put together by hand, first character lowest, so that the check does not
        // lean on RealVideoFourCC: "RV10" gives 0x30315652. The last byte is widened before its
        // shift to keep it out of the sign bit of an int.
        const uint32_t first = BYTE(code[0]) | BYTE(code[1]) << 8 | BYTE(code[2]) << 16 |
                               uint32_t(BYTE(code[3])) << 24;
        EXPECT_EQ(types[0].subtype, Subtype(first)) << code;
        // Offset 64 is the compression field: 48 bytes before the bitmap header and 16 into it.
        EXPECT_EQ(Bytes(types[0].Format() + 64, types[0].Format() + 68),
                  Bytes(code.begin(), code.end()));
    }
}

struct FrameTimeCase {
    std::string Name;
    // 16.16 fixed point, so 65536 is one frame per second.
    DWORD FrameRate;
    REFERENCE_TIME Expected;
};

class RealVideoFrameTime : public ::testing::TestWithParam<FrameTimeCase> {};

TEST_P(RealVideoFrameTime, FollowsTheFixedPointRate) {
    const auto types = BuildStreamMediaTypes(VideoStream({.FrameRate = GetParam().FrameRate}));
    ASSERT_EQ(types.size(), 1u);
    REFERENCE_TIME value = 0;
    // The frame time lies at offset 40, after two 16-byte rectangles and two 4-byte rates. Copying
    // it out avoids relying on the block's alignment.
    std::memcpy(&value, types[0].Format() + 40, 8);
    EXPECT_EQ(value, GetParam().Expected);
}

// The time is 10,000,000 × 65536 / rate, cut and not rounded: 1964116 gives 333666.6, expected as
// 333666, and 65537 gives 9999847.4. Rates of zero and of exactly one per second are both expected
// to give 0.
INSTANTIATE_TEST_SUITE_P(Rates, RealVideoFrameTime,
                         ::testing::Values(FrameTimeCase{"Zero", 0, 0},
                                           FrameTimeCase{"OnePerSecondIsLeftOpen", 65536, 0},
                                           FrameTimeCase{"JustAboveOne", 65537, 9999847},
                                           FrameTimeCase{"TwentyFive", 0x190000, 400000},
                                           FrameTimeCase{"ThirtyThousandOver1001", 1964116,
                                                         333666}),
                         CaseName());

TEST(RealVideoTypes, SampleSizeIsSixteenPacketsOrOne) {
    RMStreamHeader s = VideoStream({});
    // The product is taken in 32 bits and a zero result becomes 1. 0x10000000 × 16 is 2^32, which
    // wraps to 0 and so gives 1; 0x10000001 × 16 wraps to 16 and stays.
    for (const auto& [packet, expected] : std::vector<std::pair<DWORD, ULONG>>{
             {0, 1}, {1000, 16000}, {0x10000000, 1}, {0x10000001, 16}}) {
        s.MaxPacketSize = packet;
        const auto types = BuildStreamMediaTypes(s);
        ASSERT_EQ(types.size(), 1u);
        EXPECT_EQ(types[0].lSampleSize, expected) << packet;
    }
}

TEST(RealVideoTypes, ImageSizeWrapsAsSigned32BitArithmetic) {
    const auto types = BuildStreamMediaTypes(VideoStream({.Width = 40000, .Height = 40000}));
    ASSERT_EQ(types.size(), 1u);
    // 40000 × 40000 × 3 = 4,800,000,000, which wraps to 505,032,704 in 32 bits.
    DWORD sizeImage = 0;
    std::memcpy(&sizeImage, types[0].Format() + 68, 4);
    // The wrap comes before the division. Without it the size would be 2,400,000,000, which still
    // fits a DWORD, so the expected 252,516,352 tells the two apart.
    EXPECT_EQ(sizeImage, 505032704u / 2);
}

TEST(RealVideoTypes, HeaderMustHoldEveryFieldTheTypesUse) {
    // FrameRate ends at byte 26; a 34-byte header, as most encoders write, is plenty.
    EXPECT_EQ(BuildStreamMediaTypes(VideoStream({.Length = 34})).size(), 1u);
    EXPECT_EQ(BuildStreamMediaTypes(VideoStream({.Length = 26})).size(), 1u);
    // One byte short of the last field used: no type at all is offered, not one with a default
    // frame rate.
    EXPECT_TRUE(BuildStreamMediaTypes(VideoStream({.Length = 25})).empty());
    EXPECT_TRUE(BuildStreamMediaTypes(VideoStream({.Length = 0})).empty());
}

// --- RealAudio ----------------------------------------------------------------------------------

// The 18-byte wave format of an audio type.
LE WaveFormat(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t blockAlign, uint32_t bits,
              uint32_t extra) {
    LE out;
    // The average byte rate is expected to be 0 in every audio type, so it is no parameter. The
    // fields add up to 2 + 2 + 4 + 4 + 2 + 2 + 2 = 18 bytes.
    out.U16(tag).U16(channels).U32(rate).U32(0).U16(blockAlign).U16(bits).U16(extra);
    return out;
}

TEST(RealAudioTypes, CookIsOfferedAloneWithTheWholeHeaderAfterTheWaveFormat) {
    const RMStreamHeader s = AudioStream({.Version = 5,
                                          .CodecId = "cook",
                                          .FrameSize = 930,
                                          .SampleRate = 44100,
                                          .SampleSize = 16,
                                          .Channels = 2});
    const auto types = BuildStreamMediaTypes(s);
    ASSERT_EQ(types.size(), 1u);
    // The codec id is stored in lower case, while the subtype is made from its upper-case form.
    // The frame size, 930, becomes the block alignment.
    ExpectCommon(types[0], MEDIATYPE_Audio, Subtype(RealVideoFourCC("COOK")), FORMAT_WaveFormatEx,
                 TRUE, 9600);
    // cbSize is 0 although the type-specific data follows.
    EXPECT_EQ(FormatOf(types[0]),
              WaveFormat(0x2004, 2, 44100, 930, 16, 0).Append(s.TypeSpecificData).Get());
}

TEST(RealAudioTypes, Version4ReadsItsOwnLayout) {
    const RMStreamHeader s = AudioStream({.Version = 4,
                                          .CodecId = "28_8",
                                          .FrameSize = 38,
                                          .SampleRate = 8000,
                                          .SampleSize = 16,
                                          .Channels = 1});
    const auto types = BuildStreamMediaTypes(s);
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(types[0].subtype, Subtype(RealVideoFourCC("28_8")));
    EXPECT_EQ(FormatOf(types[0]),
              WaveFormat(0x2003, 1, 8000, 38, 16, 0).Append(s.TypeSpecificData).Get());
}

TEST(RealAudioTypes, AVersion3HeaderIs14_4AtItsFixedRate) {
    RMStreamHeader s = AudioStream({});
    // Replaces the data made from the default parameters. Rate, channels, sample size and the
    // block of 20 bytes are then expected as constants.
    s.TypeSpecificData =
        rmtest::BuildRealAudioFile(rmtest::RealAudioPreset(rmtest::RealAudioCodec::Lpcj, 3, 0))
            .File;
    const auto types = BuildStreamMediaTypes(s);
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(types[0].subtype, Subtype(RealVideoFourCC("14_4")));
    EXPECT_EQ(FormatOf(types[0]),
              WaveFormat(0x2002, 1, 8000, 20, 16, 0).Append(s.TypeSpecificData).Get());
}

TEST(RealAudioTypes, LowerCaseDnetOffersAc3First) {
    const RMStreamHeader s = AudioStream({.CodecId = "dnet",
                                          .FrameSize = 1536,
                                          .SampleRate = 48000,
                                          .SampleSize = 16,
                                          .Channels = 6});
    const auto types = BuildStreamMediaTypes(s);
    // Both types describe the same stream with the same trailing header; they differ in subtype
    // and format tag only.
    ASSERT_EQ(types.size(), 2u);
    ExpectCommon(types[0], MEDIATYPE_Audio, Subtype(0x2000), FORMAT_WaveFormatEx, TRUE, 9600);
    EXPECT_EQ(FormatOf(types[0]),
              WaveFormat(0x2000, 6, 48000, 1536, 16, 0).Append(s.TypeSpecificData).Get());
    ExpectCommon(types[1], MEDIATYPE_Audio, Subtype(RealVideoFourCC("DNET")), FORMAT_WaveFormatEx,
                 TRUE, 9600);
    EXPECT_EQ(FormatOf(types[1]),
              WaveFormat(0x2005, 6, 48000, 1536, 16, 0).Append(s.TypeSpecificData).Get());
}

struct AacCase {
    std::string Name;
    std::string CodecId;
    Bytes CodecData;
    Bytes ExpectedExtra;  // what follows the 18 bytes
    // Can be smaller than the bytes that follow: a generated configuration counts 2, though 5
    // bytes are appended.
    WORD ExpectedCbSize;
    // The tag of the second type, which depends on the codec id: 0x2006 for raac, 0x2007 for racp.
    WORD RealAudioTag;
};

class RawAacType : public ::testing::TestWithParam<AacCase> {};

TEST_P(RawAacType, ComesFirstWithTheStoredOrAGeneratedConfiguration) {
    const AacCase& c = GetParam();
    const RMStreamHeader s = AudioStream({.CodecId = c.CodecId,
                                          .FrameSize = 1024,
                                          .SampleRate = 48000,
                                          .SampleSize = 16,
                                          .Channels = 2,
                                          .CodecData = c.CodecData});
    const auto types = BuildStreamMediaTypes(s);
    ASSERT_EQ(types.size(), 2u);
    ExpectCommon(types[0], MEDIATYPE_Audio, Subtype(0x00FF), FORMAT_WaveFormatEx, TRUE, 9600);
    // Only the configuration follows the wave format here. The stream's type-specific data belongs
    // to the second type alone.
    EXPECT_EQ(
        FormatOf(types[0]),
        WaveFormat(0x00FF, 2, 48000, 1024, 16, c.ExpectedCbSize).Append(c.ExpectedExtra).Get());
    EXPECT_EQ(FormatOf(types[1]),
              WaveFormat(c.RealAudioTag, 2, 48000, 1024, 16, 0).Append(s.TypeSpecificData).Get());
}

// A stored length of 1 means a configuration that is present but empty, so nothing is appended and
// cbSize is 0. Length 0, another marker, or a length of 40 that runs past the data falls back to
// the generated bytes.
INSTANTIATE_TEST_SUITE_P(
    Configurations, RawAacType,
    ::testing::Values(
        AacCase{"StoredConfig", "raac", AacCodecData({0x11, 0x90}), {0x11, 0x90}, 2, 0x2006},
        AacCase{"LongStoredConfig",
                "racp",
                AacCodecData({0x13, 0x10, 0x56, 0xE5, 0x98}),
                {0x13, 0x10, 0x56, 0xE5, 0x98},
                5,
                0x2007},
        // Without a stored configuration two generated bytes follow and three unused ones.
        AacCase{
            "OtherMarker", "raac", AacCodecData({0x11, 0x90}, 1), {0x09, 0x90, 0, 0, 0}, 2, 0x2006},
        AacCase{"NoCodecData", "RAAC", {}, {0x09, 0x90, 0, 0, 0}, 2, 0x2006},
        AacCase{"MarkerTwoLengthZero",
                "raac",
                AacCodecData({}, 2, 0),
                {0x09, 0x90, 0, 0, 0},
                2,
                0x2006},
        AacCase{"MarkerTwoLengthOneIsEmpty", "raac", AacCodecData({}, 2, 1), {}, 0, 0x2006},
        AacCase{"ConfigRunningPastTheData",
                "raac",
                AacCodecData({0x11, 0x90}, 2, 40),
                {0x09, 0x90, 0, 0, 0},
                2,
                0x2006}),
    CaseName());

TEST(RealAudioTypes, UndescribableStreamsGetNoType) {
    struct Case {
        const char* Name;
        RMStreamHeader Stream;
    };
    RMStreamHeader unknownCodec = AudioStream({.CodecId = "mp3 "});
    RMStreamHeader version6 = AudioStream({.Version = 6, .CodecId = "cook"});
    RMStreamHeader noMarker = AudioStream({});
    // 80 bytes are more than the 70 that suffice for the cook header below, so the missing marker
    // is the reason for the refusal and not the length.
    noMarker.TypeSpecificData.assign(80, 0x20);
    // One byte less than the header of 70 bytes that is accepted at the end of this test.
    RMStreamHeader cut = AudioStream({.CodecId = "cook", .Length = 69});
    RMStreamHeader otherMime = AudioStream({});
    otherMime.MimeType = "logical-fileinfo";
    RMStreamHeader mimeCase = AudioStream({});
    mimeCase.MimeType = "Audio/x-pn-realaudio";
    RMStreamHeader mimeZero = AudioStream({});
    // The zero becomes part of the string's length. A comparison that stopped at the first zero
    // would still match, so this requires the whole string to be compared.
    mimeZero.MimeType.push_back('\0');
    for (const Case& c : {Case{"unknown codec", unknownCodec}, Case{"version 6", version6},
                          Case{"no .ra", noMarker}, Case{"cut in the codec id", cut},
                          Case{"other MIME type", otherMime}, Case{"MIME case", mimeCase},
                          Case{"MIME with a 0 byte", mimeZero}}) {
        EXPECT_TRUE(BuildStreamMediaTypes(c.Stream).empty()) << c.Name;
    }
    // The same header whole is described.
    EXPECT_EQ(BuildStreamMediaTypes(AudioStream({.CodecId = "cook", .Length = 70})).size(), 1u);
}

// --- Subtitles and names ----------------------------------------------------------------------

TEST(SubtitleType, IsTextWithoutSubtypeOrFormat) {
    const CMediaType mt = BuildSubtitleMediaType();
    // Text samples have no packet size to derive from; the sample size is simply 1.
    ExpectCommon(mt, MEDIATYPE_Text, GUID_NULL, GUID_NULL, FALSE, 1);
    EXPECT_EQ(mt.FormatLength(), 0u);
    EXPECT_EQ(mt.Format(), nullptr);
}

TEST(PinNames, NumberThenTheNameUpToItsFirstZero) {
    EXPECT_EQ(OutputPinName(2, "Audio"), L"Output 2 (Audio)");
    // An empty name leaves out the parentheses as well.
    EXPECT_EQ(OutputPinName(0, ""), L"Output 0");
    EXPECT_EQ(OutputPinName(65535, "v"), L"Output 65535 (v)");
    // The explicit length keeps the leading zero in the string. The name is then not empty, though
    // nothing of it is left to show, and the parentheses stay.
    EXPECT_EQ(OutputPinName(3, std::string("\0abc", 4)), L"Output 3 ()");
    EXPECT_EQ(OutputPinName(3, std::string("ab\0c", 4)), L"Output 3 (ab)");
    // A lone E9 is not valid UTF-8, so the byte is read in the code page.
    EXPECT_EQ(OutputPinName(1, "caf\xE9"), L"Output 1 (caf\u00E9)");
    EXPECT_EQ(SubtitlePinName(0, "abc"), L"Subtitle 0 (abc)");
    EXPECT_EQ(SubtitlePinName(1, ""), L"Subtitle 1");
}

TEST(PinNames, Utf8NamesAreReadAsUtf8) {
    EXPECT_EQ(OutputPinName(1, "caf\xC3\xA9"), L"Output 1 (caf\u00E9)");
    EXPECT_EQ(SubtitlePinName(2, "\xE6\x97\xA5\xE6\x9C\xAC"), L"Subtitle 2 (\u65E5\u672C)");
    // A surrogate pair: two units on both builds.
    const std::wstring pair = {static_cast<wchar_t>(0xD83C), static_cast<wchar_t>(0xDFB5)};
    // The four bytes encode U+1F3B5. Less 0x10000 that is 0xF3B5, whose upper bits 0x3C give D83C
    // and whose lower ten bits 0x3B5 give DFB5.
    EXPECT_EQ(OutputPinName(4, "\xF0\x9F\x8E\xB5"), L"Output 4 (" + pair + L")");
    // One invalid byte decides for the whole name: the valid pair C3 A9 before it is also read as
    // two code page characters.
    EXPECT_EQ(OutputPinName(5, "caf\xC3\xA9 \xE9"), L"Output 5 (caf\u00C3\u00A9 \u00E9)")
        << "not UTF-8: the code page's";
}

}  // namespace

// The RealAudio stream header (versions 3, 4 and 5), the codec table and the AAC configuration.
#include "realmedia/codec/RealAudioHeader.h"
#include "tests/support/CaseName.h"
#include "realmedia/writer/RAWriter.h"
#include "realmedia/writer/RMWriter.h"

#include <gtest/gtest.h>

namespace {

using rmtest::AacCodecData;
using rmtest::Bytes;
using rmtest::RealAudioParams;
using rmtest::RealAudioTypeSpecific;

// The array bound of 5 counts the literal's terminating zero, so a literal longer than four
// characters does not compile. The zero itself is dropped: Id("cook") gives the four letters only.
std::array<BYTE, 4> Id(const char (&text)[5]) {
    return {static_cast<BYTE>(text[0]), static_cast<BYTE>(text[1]), static_cast<BYTE>(text[2]),
            static_cast<BYTE>(text[3])};
}

// One stream header to write and read back. Params serves twice, as input to the writer and as the
// values expected from the parser.
struct HeaderCase {
    std::string Name;
    RealAudioParams Params;
    // Offset at which the header is expected to begin, which equals the number of Leading bytes: 7
    // in AfterLeadingBytes, otherwise 0.
    size_t Start;
};

class RealAudioHeaderFields : public ::testing::TestWithParam<HeaderCase> {};

// A round trip: the writer lays the fields out for the requested version, and the parser has to
// return the same values whichever layout it met.
TEST_P(RealAudioHeaderFields, AreReadFromTheirVersionsLayout) {
    const HeaderCase& c = GetParam();
    const Bytes data = RealAudioTypeSpecific(c.Params);
    RealAudioHeader header;
    ASSERT_TRUE(ParseRealAudioHeader(data.data(), data.size(), header));
    EXPECT_EQ(header.Start, c.Start);
    EXPECT_EQ(header.Version, c.Params.Version);
    EXPECT_EQ(header.FrameSize, c.Params.FrameSize);
    EXPECT_EQ(header.SampleRate, c.Params.SampleRate);
    EXPECT_EQ(header.SampleSize, c.Params.SampleSize);
    EXPECT_EQ(header.Channels, c.Params.Channels);
    // Stays all zero unless the written id has exactly 4 bytes. For "abc" the parser is therefore
    // expected to report four zero bytes, not a padded or partly copied id.
    std::array<BYTE, 4> id{};
    if (c.Params.CodecId.size() == 4) {
        std::copy(c.Params.CodecId.begin(), c.Params.CodecId.end(), id.begin());
    }
    EXPECT_EQ(header.CodecId, id);
    EXPECT_EQ(header.SubPacketHeight, c.Params.SubPacketH);
    // Version 5 stores 4 bytes of the interleaver id, version 4 its length and the id, kept when
    // it is 4 bytes long.
    std::string interleaver = c.Params.InterleaverId.empty()
                                  ? (c.Params.Version == 5 ? "genr" : "Int4")
                                  : c.Params.InterleaverId;
    // Brings the expected id to the fixed four bytes of version 5, padding a shorter one with
    // spaces and cutting a longer one. Version 4 keeps its full length here because the next check
    // depends on it.
    if (c.Params.Version == 5) {
        interleaver.resize(4, ' ');
    }
    // Zero unless the id is 4 bytes long. "Int4Int4Int4" in a version 4 header has 12 bytes, so
    // the expected interleaver is four zeros even though the id begins with a known name.
    std::array<BYTE, 4> interleaverId{};
    if (interleaver.size() == 4) {
        std::copy(interleaver.begin(), interleaver.end(), interleaverId.begin());
    }
    EXPECT_EQ(header.Interleaver, interleaverId);
    // The codec data is where the writer put it: at the end of the header.
    EXPECT_EQ(header.CodecDataOffset, data.size() - c.Params.CodecData.size());
}

// The cases cover both layouts with and without codec data, since the last check of the test needs
// the data's offset in each. A new case must give Start the same count as its Leading bytes, or
// the offset check fails.
INSTANTIATE_TEST_SUITE_P(
    Layouts, RealAudioHeaderFields,
    ::testing::Values(HeaderCase{"Version5Cook",
                                 {.Version = 5,
                                  .CodecId = "cook",
                                  .FrameSize = 930,
                                  .SampleRate = 44100,
                                  .SampleSize = 16,
                                  .Channels = 2},
                                 0},
                      HeaderCase{"Version5AacWithCodecData",
                                 {.Version = 5,
                                  .CodecId = "raac",
                                  .FrameSize = 1024,
                                  .SampleRate = 48000,
                                  .SampleSize = 16,
                                  .Channels = 2,
                                  .CodecData = AacCodecData({0x11, 0x90})},
                                 0},
                      HeaderCase{"Version4Sipr",
                                 {.Version = 4,
                                  .CodecId = "sipr",
                                  .FrameSize = 19,
                                  .SampleRate = 8000,
                                  .SampleSize = 16,
                                  .Channels = 1},
                                 0},
                      HeaderCase{"Version4LongInterleaver",
                                 {.Version = 4,
                                  .CodecId = "28_8",
                                  .InterleaverId = "Int4Int4Int4",
                                  .FrameSize = 38,
                                  .SampleRate = 8000,
                                  .SampleSize = 16,
                                  .Channels = 1,
                                  .CodecData = {9, 9, 9}},
                                 0},
                      // A version-4 codec id that is not 4 bytes long names no codec.
                      HeaderCase{
                          "Version4ThreeByteCodecId",
                          {.Version = 4, .CodecId = "abc", .SampleRate = 8000, .Channels = 1},
                          0},
                      HeaderCase{"AfterLeadingBytes",
                                 {.Version = 5,
                                  .CodecId = "dnet",
                                  .FrameSize = 1536,
                                  .SampleRate = 48000,
                                  .SampleSize = 16,
                                  .Channels = 6,
                                  .Leading = Bytes(7, 0x55)},
                                 7}),
    CaseName());

// Most of the values checked here are fixed for this version, among them the codec id "14_4" and
// the frame size 20. The interleaver is expected to be zero.
TEST(RealAudioHeader, Version3HasTheFixedFieldsOf14_4) {
    // The header of a RealAudio file of version 3, as a RealMedia stream may carry it, after
    // other bytes; its version is at offset 4 only (offset 16 holds the bytes per minute).
    Bytes data(5, 0x20);
    // The complete file is appended, not only its header, so the parser also has to cope with
    // audio data following the fields.
    const Bytes v3 =
        rmtest::BuildRealAudioFile(rmtest::RealAudioPreset(rmtest::RealAudioCodec::Lpcj, 3, 0))
            .File;
    data.insert(data.end(), v3.begin(), v3.end());
    RealAudioHeader header;
    ASSERT_TRUE(ParseRealAudioHeader(data.data(), data.size(), header));
    EXPECT_EQ(header.Start, 5u);
    EXPECT_EQ(header.Version, 3);
    EXPECT_EQ(header.CodecId, Id("14_4"));
    EXPECT_EQ(header.FrameSize, 20);
    EXPECT_EQ(header.SampleRate, 8000);
    EXPECT_EQ(header.SampleSize, 16);
    EXPECT_EQ(header.Channels, 1);
    EXPECT_EQ(header.Interleaver, (std::array<BYTE, 4>{}));
    // Nothing but the version is needed.
    EXPECT_TRUE(ParseRealAudioHeader(data.data(), 5 + 6, header));
    // With 10 bytes the marker at offset 5 is still below 10 - 4 = 6 and can be found, but only
    // the first byte of the two-byte version at offset 9 is there. One byte more, as in the check
    // above, is enough.
    EXPECT_FALSE(ParseRealAudioHeader(data.data(), 5 + 5, header));
}

// The comparison is exact: "GENR" is refused, so the interleaver id must not be passed through
// UpperCaseCodecId first, as codec ids are. An all-zero id, which the parser reports when it has
// no usable interleaver, counts as not interleaved.
TEST(RealAudioHeader, OnlyInt4GenrAndSiprInterleave) {
    EXPECT_TRUE(IsInterleavedRealAudio(Id("Int4")));
    EXPECT_TRUE(IsInterleavedRealAudio(Id("genr")));
    EXPECT_TRUE(IsInterleavedRealAudio(Id("sipr")));
    EXPECT_FALSE(IsInterleavedRealAudio(Id("Int0")));
    EXPECT_FALSE(IsInterleavedRealAudio(Id("GENR")));
    EXPECT_FALSE(IsInterleavedRealAudio({}));
}

// One header object is reused throughout, so only the return values are checked here and nothing
// is assumed about its fields after a refusal.
TEST(RealAudioHeader, RefusesOtherVersionsMissingMarkersAndShortData) {
    RealAudioHeader header;
    // The nearest versions on either side of the accepted range of 3 to 5.
    for (WORD version : {WORD{2}, WORD{6}}) {
        Bytes other = RealAudioTypeSpecific({.Version = version});
        EXPECT_FALSE(ParseRealAudioHeader(other.data(), other.size(), header)) << version;
    }
    Bytes none(100, 0x20);
    EXPECT_FALSE(ParseRealAudioHeader(none.data(), none.size(), header)) << "no .ra anywhere";
    EXPECT_FALSE(ParseRealAudioHeader(none.data(), 4, header)) << "4 bytes: header at 0, too short";
    EXPECT_FALSE(ParseRealAudioHeader(nullptr, 0, header));

    // Every cut before the end of the codec id leaves a field beyond the data.
    for (WORD version : {WORD{4}, WORD{5}}) {
        const Bytes whole = RealAudioTypeSpecific({.Version = version, .CodecId = "cook"});
        ASSERT_TRUE(ParseRealAudioHeader(whole.data(), whole.size(), header));
        // The shortest length that parses. Version 5 needs 70 bytes; version 4 can lose the last
        // three bytes of what the writer produced without codec data, as these follow the codec
        // id.
        const size_t needed = version == 5 ? 70 : whole.size() - 3;  // v4: up to the codec id
        // Tries each length from 0 to needed - 1. Together with the success at exactly needed
        // below, this pins the limit from both sides: a parser that asks for one byte too many or
        // too few fails.
        for (size_t cut = 0; cut < needed; ++cut) {
            EXPECT_FALSE(ParseRealAudioHeader(whole.data(), cut, header))
                << "version " << version << " cut at " << cut;
        }
        EXPECT_TRUE(ParseRealAudioHeader(whole.data(), needed, header)) << "version " << version;
    }
}

TEST(RealAudioHeader, MarkerFoundOnlyBelowTheLastFourBytes) {
    // ".ra" must start below size - 4; in the last four bytes it is not looked for.
    Bytes data(60, 0x20);
    // The marker starts at offset 60 of 64 bytes, and the search covers only offsets below 64 - 4
    // = 60, so it is missed by one.
    data.insert(data.end(), {'.', 'r', 'a', 0xFD});
    RealAudioHeader header;
    EXPECT_FALSE(ParseRealAudioHeader(data.data(), data.size(), header));
}

// The table is looked up with upper-case ids, so callers have to convert first. The mixed
// spellings "RACP" and "SiPr" show that the case used in the file does not matter.
TEST(RealAudioCodecs, AreMatchedAfterUpperCasing) {
    struct Known {
        const char* Id;
        WORD Tag;
        RealAudioExtraType Extra;
    };
    const Known known[] = {
        {"14_4", 0x2002, RealAudioExtraType::None}, {"28_8", 0x2003, RealAudioExtraType::None},
        {"cook", 0x2004, RealAudioExtraType::None}, {"dnet", 0x2005, RealAudioExtraType::Ac3},
        {"raac", 0x2006, RealAudioExtraType::Aac},  {"RACP", 0x2007, RealAudioExtraType::Aac},
        {"SiPr", 0x0130, RealAudioExtraType::None}, {"atrc", 0x0270, RealAudioExtraType::None}};
    for (const Known& k : known) {
        std::array<BYTE, 4> id;
        // Copies the four letters without the terminating zero, since the id is a plain byte array
        // and not a string.
        std::copy(k.Id, k.Id + 4, id.begin());
        RealAudioCodec codec;
        ASSERT_TRUE(FindRealAudioCodec(UpperCaseCodecId(id), codec)) << k.Id;
        EXPECT_EQ(codec.FormatTag, k.Tag) << k.Id;
        EXPECT_EQ(codec.Extra, k.Extra) << k.Id;
        // The codec found carries the upper-case id, not the spelling from the file.
        EXPECT_EQ(codec.Id, UpperCaseCodecId(id));
    }
    RealAudioCodec codec;
    // An unknown id and an all-zero one, as the parser gives for an id of the wrong length, both
    // find no codec.
    EXPECT_FALSE(FindRealAudioCodec(UpperCaseCodecId(Id("mp3 ")), codec));
    EXPECT_FALSE(FindRealAudioCodec(UpperCaseCodecId({}), codec));
}

// Letters after a zero byte keep their case, and characters that are not letters, such as the
// underscore, pass through unchanged.
TEST(RealAudioCodecs, UpperCasingStopsAtTheFirstZero) {
    EXPECT_EQ(UpperCaseCodecId(Id("co_k")), Id("CO_K"));
    EXPECT_EQ(UpperCaseCodecId({'c', 0, 'o', 'k'}), (std::array<BYTE, 4>{'C', 0, 'o', 'k'}));
    RealAudioCodec codec;
    // All four bytes take part in the match: "COO" followed by a zero is not taken as a short form
    // of "COOK".
    EXPECT_FALSE(FindRealAudioCodec(UpperCaseCodecId({'c', 'o', 'o', 0}), codec));
}

// One block of AAC codec data and what reading it should give. Stored is the expected return
// value, and Config the expected content of the output afterwards, which is empty for each refused
// case.
struct ConfigCase {
    std::string Name;
    Bytes CodecData;
    size_t CutAtEnd;  // bytes taken off the end of the data
    bool Stored;
    Bytes Config;
};

class StoredConfig : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(StoredConfig, IsUsedOnlyWhenMarkedAndWhole) {
    const ConfigCase& c = GetParam();
    // Ten filler bytes stand in for the header, so the codec data begins at offset 10, the value
    // passed to the call. Reading from the start of the buffer would meet 0x33 instead of a
    // marker.
    Bytes data(10, 0x33);
    data.insert(data.end(), c.CodecData.begin(), c.CodecData.end());
    // Shortens the data after it is built, so its length field still promises the bytes that are
    // gone.
    data.resize(data.size() - c.CutAtEnd);
    // Starts with a byte that no case expects, which shows that the call replaces old content on
    // success and clears it on refusal.
    std::vector<BYTE> config{0xEE};
    EXPECT_EQ(ReadStoredAudioSpecificConfig(data.data(), data.size(), 10, config), c.Stored);
    EXPECT_EQ(config, c.Config);
}

// The stored length counts the marker byte as well as the configuration. So length 1 is a valid
// but empty configuration, while length 0 leaves no room for the marker and is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredConfig,
    ::testing::Values(ConfigCase{"MarkerTwo", AacCodecData({0x12, 0x10}), 0, true, {0x12, 0x10}},
                      ConfigCase{
                          "LongerConfig", AacCodecData({1, 2, 3, 4, 5}), 0, true, {1, 2, 3, 4, 5}},
                      ConfigCase{"OtherMarker", AacCodecData({0x12, 0x10}, 1), 0, false, {}},
                      ConfigCase{"LengthZero", AacCodecData({}, 2, 0), 0, false, {}},
                      ConfigCase{"LengthOneIsAnEmptyConfig", AacCodecData({}, 2, 1), 0, true, {}},
                      ConfigCase{"ConfigPastTheData", AacCodecData({0x12, 0x10}), 1, false, {}},
                      ConfigCase{"LengthPastTheData", AacCodecData({0x12}, 2, 1000), 0, false, {}},
                      ConfigCase{"NoMarkerByte", AacCodecData({}), 1, false, {}},
                      ConfigCase{"NoCodecData", {}, 0, false, {}}),
    CaseName());

// The 16 bits are 5 for the object type, 4 for the rate index, 4 for the channels and 3 zeros. For
// 48000 Hz stereo, type 1, index 3 and 2 channels give 00001 0011 0010 000, which is 0x09 0x90.
TEST(GeneratedConfig, CodesObjectTypeRateIndexAndChannels) {
    EXPECT_EQ(GenerateAudioSpecificConfig(48000, 2), (std::array<BYTE, 2>{0x09, 0x90}));
    EXPECT_EQ(GenerateAudioSpecificConfig(44100, 2), (std::array<BYTE, 2>{0x0A, 0x10}));
    EXPECT_EQ(GenerateAudioSpecificConfig(22050, 1), (std::array<BYTE, 2>{0x0B, 0x88}));
    EXPECT_EQ(GenerateAudioSpecificConfig(8000, 1), (std::array<BYTE, 2>{0x0D, 0x88}));
    // Channel counts beyond the field keep to 8 bits.
    EXPECT_EQ(GenerateAudioSpecificConfig(48000, 40), (std::array<BYTE, 2>{0x09, 0xC0}));
}

// Nearest is by ratio, not by difference: the limit between 48000 and 64000 lies at the root of
// their product, about 55425.6. So 55426 gives index 2 although 48000 is fewer hertz away. The
// ends are clamped for the rates tried, 65535 to index 2 and 0 to index 11.
TEST(GeneratedConfig, RatesMapToTheNearestStandardIndex) {
    const std::pair<DWORD, BYTE> rates[] = {
        {65535, 2}, {64000, 2},  {55426, 2}, {55425, 3}, {48000, 3}, {46009, 3},
        {46008, 4}, {44100, 4},  {32000, 5}, {24000, 6}, {22050, 7}, {16000, 8},
        {12000, 9}, {11025, 10}, {8000, 11}, {7350, 11}, {0, 11}};
    for (const auto& [rate, index] : rates) {
        EXPECT_EQ(AacSamplingFrequencyIndex(rate), index) << rate;
    }
}

}  // namespace

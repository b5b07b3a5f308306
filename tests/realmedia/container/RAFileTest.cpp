// The RealAudio file parser over files from the test writer: the header fields and content of
// every version, where the data lies and how much of it there is, times of byte positions, and
// what it makes of broken headers.
#include "realmedia/container/RAFile.h"
#include "tests/support/CaseName.h"
#include "tests/support/MemoryAsyncReader.h"
#include "realmedia/writer/RAWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using rmtest::Bytes;
using rmtest::RealAudioFileParams;
using Codec = rmtest::RealAudioCodec;

// Outcome starts as E_UNEXPECTED, so a constructor that never sets it can't pass for a success or
// for an expected E_FAIL. Reader is declared before File, so the file is destroyed first while its
// reader still exists.
struct Opened {
    ComRef<MemoryAsyncReader> Reader;
    std::unique_ptr<CRAFile> File;
    HRESULT Outcome = E_UNEXPECTED;
};

// The parse runs entirely inside the CRAFile constructor, which reports through the HRESULT
// reference. The object exists even after a refusal, so a test has to look at Outcome before it
// trusts any field.
Opened Open(const Bytes& bytes) {
    Opened opened;
    opened.Reader = MemoryAsyncReader::Create(bytes);
    opened.File = std::make_unique<CRAFile>(opened.Reader.Get(), opened.Outcome);
    return opened;
}

// An id as text, without the 0 bytes of one that is not stored.
std::string Id(const std::array<BYTE, 4>& id) {
    // An id of four nonzero bytes is kept whole, because find then returns the end. An id of four
    // 0 bytes becomes "", which is how the tables write an interleaver that is not stored.
    return std::string(id.begin(), std::find(id.begin(), id.end(), BYTE{0}));
}

// The columns hold what the parser has to work out or name itself; the remaining expectations come
// from the writer's parameters. A block is BlockFrames * FrameSize bytes, for cook 12 * 372 =
// 4464.
struct LayoutCase {
    std::string Name;
    Codec Preset;
    WORD Version;
    const char* CodecId;      // as the parsed header names it
    const char* Interleaver;  // as stored ("" when not stored)
    DWORD FrameSize;
    DWORD BlockFrames;
    DWORD BytesPerMinute;
};

class RAFileLayout : public ::testing::TestWithParam<LayoutCase> {};

// Two sources are compared with the parse: the parameters and offsets of the writer, and the
// literal numbers of the table. The literals keep a mistake shared by the writer's preset and the
// parser from going unnoticed.
TEST_P(RAFileLayout, HeaderContentAndDataAreWhereTheWriterPutThem) {
    const LayoutCase& c = GetParam();
    const RealAudioFileParams params = rmtest::RealAudioPreset(c.Preset, c.Version, 3);
    const rmtest::RealAudioFile written = rmtest::BuildRealAudioFile(params);
    const Opened opened = Open(written.File);
    ASSERT_EQ(opened.Outcome, S_OK);
    const CRAFile& f = *opened.File;
    EXPECT_EQ(f.Audio.Version, c.Version);
    EXPECT_EQ(Id(f.Audio.CodecId), c.CodecId);
    EXPECT_EQ(Id(f.Audio.Interleaver), c.Interleaver);
    EXPECT_EQ(f.Audio.SampleRate, params.SampleRate);
    EXPECT_EQ(f.Audio.Channels, params.Channels);
    EXPECT_EQ(f.Data.FrameSize, c.FrameSize);
    EXPECT_EQ(f.Data.BlockFrames, c.BlockFrames);
    EXPECT_EQ(f.Data.BytesPerMinute, c.BytesPerMinute);
    EXPECT_EQ(f.Data.Start, static_cast<LONGLONG>(written.DataOffset));
    EXPECT_EQ(f.Data.StoredSize, params.Data.size());
    EXPECT_EQ(f.Data.Length, static_cast<LONGLONG>(params.Data.size()));
    EXPECT_EQ(f.Content.Title, params.Content.Title);
    EXPECT_EQ(f.Content.Author, params.Content.Author);
    EXPECT_EQ(f.Content.Rights, params.Content.Copyright);
    EXPECT_EQ(f.Content.Comment, params.Content.Comment);
    // The stream is what a RealMedia stream of the codec would be, the header its data.
    EXPECT_EQ(f.Stream.MimeType, kRealAudioMimeType);
    // The type-specific data is the file's own bytes from the signature up to the first data byte,
    // so it has to change whenever the header does.
    EXPECT_EQ(f.Stream.TypeSpecificData,
              Bytes(written.File.begin(), written.File.begin() + written.DataOffset));
    // The packet size is one frame, not one interleaved block.
    EXPECT_EQ(f.Stream.MaxPacketSize, c.FrameSize);
    // Bytes a minute become bits a second by integer division, so the fraction is dropped: 480621
    // * 8 / 60 gives 64082.
    EXPECT_EQ(f.Stream.AvgBitRate, c.BytesPerMinute * 8 / 60);
    // Times are in units of 100 ns, 600000000 to the minute. The cast comes first so that the
    // product is formed in 64 bits, and multiplying before dividing keeps the precision.
    EXPECT_EQ(f.Duration(),
              static_cast<REFERENCE_TIME>(params.Data.size()) * 600000000 / c.BytesPerMinute);
}

INSTANTIATE_TEST_SUITE_P(
    Presets, RAFileLayout,
    ::testing::Values(LayoutCase{"v3_14_4", Codec::Lpcj, 3, "14_4", "", 20, 1, 60000},
                      LayoutCase{"v4_dnet", Codec::Dnet, 4, "dnet", "Int0", 384, 1, 720000},
                      LayoutCase{"v5_dnet", Codec::Dnet, 5, "dnet", "Int0", 384, 1, 720000},
                      LayoutCase{"v4_cook_Int4", Codec::Cook, 4, "cook", "Int4", 372, 12, 480621},
                      LayoutCase{"v5_cook_genr", Codec::Cook, 5, "cook", "genr", 372, 12, 480621},
                      LayoutCase{"v4_sipr", Codec::Sipr, 4, "sipr", "sipr", 240, 12, 120000},
                      LayoutCase{"v4_28_8", Codec::Ra288, 4, "28_8", "Int4", 228, 12, 114000},
                      LayoutCase{"v5_atrc", Codec::Atrc, 5, "atrc", "genr", 768, 12, 992250}),
    CaseName());

// The default of CutAt is larger than any file, so a case that doesn't set it is built whole.
struct BadCase {
    std::string Name;
    RealAudioFileParams Params;
    size_t CutAt = SIZE_MAX;  // the file cut after that many bytes
};

RealAudioFileParams Dnet(WORD version = 4) {
    return rmtest::RealAudioPreset(Codec::Dnet, version, 2);
}

// The parameters are taken by value, so each edit changes a copy of a preset. A case then differs
// from a valid header in one field, which ties the refusal to that field.
RealAudioFileParams With(RealAudioFileParams p,
                         const std::function<void(RealAudioFileParams&)>& f) {
    f(p);
    return p;
}

class RAFileRefused : public ::testing::TestWithParam<BadCase> {};

TEST_P(RAFileRefused, WithEFail) {
    const BadCase& c = GetParam();
    const Bytes bytes = rmtest::BuildRealAudioFile(c.Params).CutAt(c.CutAt);
    EXPECT_EQ(Open(bytes).Outcome, E_FAIL);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, RAFileRefused,
    ::testing::Values(
        BadCase{"other_signature", With(Dnet(), [](auto& p) { p.Signature = ".ra\xFE"; })},
        BadCase{"version_2", With(Dnet(), [](auto& p) { p.Version = 2; })},
        BadCase{"version_6", With(Dnet(), [](auto& p) { p.Version = 6; })},
        BadCase{"inner_version_differs", With(Dnet(), [](auto& p) { p.InnerVersion = 7; })},
        BadCase{"unknown_codec", With(Dnet(), [](auto& p) { p.CodecId = "mp3 "; })},
        BadCase{"v4_codec_id_of_3_bytes", With(Dnet(), [](auto& p) { p.CodecId = "dne"; })},
        BadCase{"v4_interleaver_length_past_header",
                With(Dnet(), [](auto& p) { p.InterleaverLength = 250; })},
        BadCase{"no_frame_size", With(Dnet(), [](auto& p) { p.FrameSize = 0; })},
        BadCase{"no_rate_for_cook", With(rmtest::RealAudioPreset(Codec::Cook, 5, 1),
                                         [](auto& p) { p.BytesPerMinute = 0; })},
        BadCase{"header_size_0", With(Dnet(), [](auto& p) { p.HeaderSize = 0; })},
        BadCase{"v3_header_ends_before_data_size", With(rmtest::RealAudioPreset(Codec::Lpcj, 3, 1),
                                                        [](auto& p) { p.HeaderSize = 13; })},
        BadCase{"huge_header", With(Dnet(), [](auto& p) { p.HeaderSize = 0xFFFFFFF0; })},
        BadCase{"header_just_over_the_limit",
                With(Dnet(), [](auto& p) { p.HeaderSize = CRAFile::kMaxHeaderSize - 15; })},
        BadCase{"cut_in_the_signature", Dnet(), 3},
        BadCase{"cut_before_the_header_size", Dnet(), 21},
        BadCase{"v3_cut_before_the_data_size", rmtest::RealAudioPreset(Codec::Lpcj, 3, 1), 20},
        BadCase{"v4_cut_in_the_codec_id", Dnet(4), 64},
        BadCase{"v5_cut_in_the_codec_id", Dnet(5), 69}),
    CaseName());

TEST(RAFile, NotRealAudioAtAllIsEFail) {
    EXPECT_EQ(Open(Bytes(100, 0)).Outcome, E_FAIL);
    EXPECT_EQ(Open(Bytes{'.', 'R', 'M', 'F', 0, 0, 0, 18, 0, 0}).Outcome, E_FAIL);
}

// The reader's own error has to come back unchanged, unlike the E_FAIL given for malformed bytes.
// The file is constructed here and not through Open because the failure must be set up before the
// parse starts.
TEST(RAFile, AnUpstreamFailureIsPassedOn) {
    const Bytes bytes = rmtest::BuildRealAudioFile(Dnet()).File;
    ComRef<MemoryAsyncReader> reader = MemoryAsyncReader::Create(bytes);
    reader->FailSyncRead(0, E_ABORT);
    HRESULT hr = S_OK;
    CRAFile file(reader.Get(), hr);
    EXPECT_EQ(hr, E_ABORT);
}

struct DataCase {
    std::string Name;
    std::optional<DWORD> StoredSize;
    size_t DataBytes;  // written after the header
    size_t CutAt;      // bytes of data left in the file
    LONGLONG Expected;
};

class RAFileData : public ::testing::TestWithParam<DataCase> {};

// The length is the smaller of the announced size and the bytes present, rounded down to whole
// 384-byte frames; an announced 0 sets no limit. With 3000 bytes left, 7 frames fit, giving 2688;
// with 1000 announced, 2 frames give 768. The duration follows this length and not the stored
// size.
TEST_P(RAFileData, LengthIsTheWholeFramesPresent) {
    const DataCase& c = GetParam();
    RealAudioFileParams p = Dnet();  // 384-byte frames
    p.Data = rmtest::Filler(c.DataBytes);
    p.DataSize = c.StoredSize;
    const rmtest::RealAudioFile written = rmtest::BuildRealAudioFile(p);
    const Opened opened = Open(written.CutAt(written.DataOffset + c.CutAt));
    ASSERT_EQ(opened.Outcome, S_OK);
    EXPECT_EQ(opened.File->Data.Length, c.Expected);
    EXPECT_EQ(opened.File->Duration(), c.Expected * 600000000 / 720000);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, RAFileData,
    ::testing::Values(DataCase{"as_announced", std::nullopt, 3840, 3840, 3840},
                      DataCase{"announced_larger_than_the_file", 1000000, 3840, 3840, 3840},
                      DataCase{"cut_inside_a_frame", std::nullopt, 3840, 3000, 2688},
                      DataCase{"announced_smaller", 1000, 3840, 3840, 768},
                      DataCase{"announced_0_runs_to_the_end", 0, 3840, 3840, 3840},
                      DataCase{"no_data_at_all", std::nullopt, 3840, 0, 0},
                      DataCase{"less_than_a_frame", std::nullopt, 3840, 383, 0}),
    CaseName());

TEST(RAFile, AHeaderCutInItsContentOpensWithoutData) {
    const rmtest::RealAudioFile written = rmtest::BuildRealAudioFile(Dnet());
    // The cut falls inside the author: the title stays, the rest is empty.
    const size_t titleEnd = 69 + 1 + Dnet().Content.Title.size();
    // The title's length byte is at offset 69 and its text follows. Three bytes more leave the
    // author its length byte and two characters, and such a partial string is dropped, not
    // shortened. A cut this late is no refusal, unlike one in the codec id.
    const Opened opened = Open(written.CutAt(titleEnd + 3));
    ASSERT_EQ(opened.Outcome, S_OK);
    EXPECT_EQ(opened.File->Content.Title, Dnet().Content.Title);
    EXPECT_EQ(opened.File->Content.Author, "");
    EXPECT_EQ(opened.File->Data.Length, 0);
    EXPECT_EQ(opened.File->Duration(), 0);
}

// The strings are stored one after another, each placed by the lengths before it. Once a length
// runs past the header, that string and those after it stay empty, while the earlier ones are kept
// and the file still opens.
TEST(RAFile, AContentLengthPastTheHeaderEndsTheContent) {
    for (WORD version : {WORD{3}, WORD{4}, WORD{5}}) {
        RealAudioFileParams p =
            version == 3 ? rmtest::RealAudioPreset(Codec::Lpcj, 3, 1) : Dnet(version);
        p.ContentLengths[2] = 255;  // the copyright runs over the comment and into the audio
        const Opened opened = Open(rmtest::BuildRealAudioFile(p).File);
        ASSERT_EQ(opened.Outcome, S_OK) << version;
        EXPECT_EQ(opened.File->Content.Author, p.Content.Author) << version;
        EXPECT_EQ(opened.File->Content.Rights, "") << version;
        EXPECT_EQ(opened.File->Content.Comment, "") << version;
    }
}

// A frame lasts 1536 / 48000 s = 32 ms, so a minute has 1875 frames of 384 bytes.
TEST(RAFile, DnetWithoutARateTakesItFromItsAc3Frames) {
    RealAudioFileParams p = Dnet();  // 384-byte frames of 1536 samples at 48 kHz: 720000 a minute
    p.BytesPerMinute = 0;
    const Opened opened = Open(rmtest::BuildRealAudioFile(p).File);
    ASSERT_EQ(opened.Outcome, S_OK);
    EXPECT_EQ(opened.File->Data.BytesPerMinute, 720000u);
}

TEST(RAFile, Version3Ignores14_4RateItStores) {
    RealAudioFileParams p = rmtest::RealAudioPreset(Codec::Lpcj, 3, 1);
    p.BytesPerMinute = 1234;  // the codec has one rate: a 20-byte frame every 20 ms
    const Opened opened = Open(rmtest::BuildRealAudioFile(p).File);
    ASSERT_EQ(opened.Outcome, S_OK);
    EXPECT_EQ(opened.File->Data.BytesPerMinute, 60000u);
    // 20 bytes at 60000 a minute are 20 ms, or 200000 units; the stored 1234 would have made them
    // almost a second.
    EXPECT_EQ(opened.File->TimeAt(20), 200000);
}

TEST(RAFile, SeekOffsetsAreTheBlockAtOrBeforeTheTime) {
    // Cook, 12 frames of 372 bytes a block, 480621 bytes a minute: a block lasts 0.55727 s.
    const Opened opened =
        Open(rmtest::BuildRealAudioFile(rmtest::RealAudioPreset(Codec::Cook, 5, 4)).File);
    ASSERT_EQ(opened.Outcome, S_OK);
    const CRAFile& f = *opened.File;
    const LONGLONG block = 12 * 372;
    // The block starts are taken from TimeAt so that the cases test the round trip. By the formula
    // used for the duration, the second block starts at 4464 * 600000000 / 480621 = 5572790,
    // rounded down. Turned back into bytes with plain truncation, that is 4463, which would select
    // the block before.
    const REFERENCE_TIME second = f.TimeAt(block);
    const REFERENCE_TIME third = f.TimeAt(2 * block);
    struct Case {
        REFERENCE_TIME Time;
        LONGLONG Offset;
    };
    // Each start is paired with the time one unit earlier, which still belongs to the previous
    // block. Negative times give 0, and times from the duration on give the end of the data, not
    // the last block. INT64_MAX also requires the limit to be applied before any multiplication,
    // which would overflow.
    for (const Case& c :
         {Case{-1, 0}, Case{0, 0}, Case{1, 0}, Case{second - 1, 0}, Case{second, block},
          Case{third - 1, block}, Case{third, 2 * block}, Case{f.Duration() - 1, 3 * block},
          Case{f.Duration(), 4 * block}, Case{INT64_MAX, 4 * block}}) {
        EXPECT_EQ(f.BlockOffsetAt(c.Time), c.Offset) << c.Time;
    }
}

}  // namespace

/*
 * Builds small RealMedia files in memory, chunk by chunk, and checks which records CRMFile takes
 * from them and which result its constructor reports. Most tests write with RMWriter, pass the
 * bytes to Parse and look at the outcome, the parsed file and the reads it made of its source. The
 * results follow one scheme: S_OK when the walk over the chunks ends between chunks, even at one
 * that claims more bytes than the file has, and S_FALSE when the file ends inside a body being
 * read. E_FAIL is for input that is refused, and an error of the source comes back unchanged.
 * Records completed before an early end stay.
 */
#include "tests/realmedia/container/Parsed.h"
#include "tests/support/CaseName.h"
#include "realmedia/writer/SampleFile.h"

#include <gtest/gtest.h>

namespace {

using rmtest::Bytes;
using rmtest::ChunkHeaderOverride;
using rmtest::RMWriter;

// Sets just the fields that the stream tests look at; the others keep the defaults of the params
// struct.
rmtest::MediaPropertiesParams Stream(WORD number, const std::string& mime,
                                     const std::string& name = "") {
    return {.StreamNumber = number, .StreamName = name, .MimeType = mime};
}

// A valid start to which tests append chunks. Its HeaderCount of 4 is a claim that the tests do
// not fulfil.
RMWriter FileHeaderOnly() {
    RMWriter w;
    w.FileHeader({.FileVersion = 1, .HeaderCount = 4});
    return w;
}

// The header announces 4 headers and none follows, yet the result is S_OK: the count is stored and
// does not make the parse expect more chunks.
TEST(RMFileHeaders, FileHeaderAloneGivesAnEmptyModel) {
    Parsed p = Parse(FileHeaderOnly());
    ASSERT_EQ(p.Outcome, S_OK);
    EXPECT_EQ(p.File->FileVersion, 1u);
    EXPECT_EQ(p.File->HeaderCount, 4u);
    EXPECT_TRUE(p.File->Streams.empty());
    EXPECT_TRUE(p.File->DataChunks.empty());
    EXPECT_TRUE(p.File->IndexEntries.empty());
    EXPECT_TRUE(p.File->SubtitleTracks.empty());
    EXPECT_EQ(p.File->Props.DurationMs, 0u);
}

TEST(RMFileHeaders, ShortFileHeaderTakesTwoByteHeaderCount) {
    RMWriter w;
    // The short form is 16 bytes: a 10-byte chunk header, 4 bytes of file version and 2 of count.
    // Reading four bytes for the count would swallow the start of the properties chunk, so the
    // duration of 77 checks the position as well.
    w.FileHeader({.FileVersion = 0, .HeaderCount = 0x1234, .ShortHeaderCount = true});
    w.Properties({.DurationMs = 77});
    Parsed p = Parse(w);
    ASSERT_EQ(p.Outcome, S_OK);
    EXPECT_EQ(p.File->HeaderCount, 0x1234u);
    EXPECT_EQ(p.File->Props.DurationMs, 77u) << "the next chunk starts right after the 16 bytes";

    // Size 18 with the same first bytes: the count is four bytes wide.
    RMWriter w4;
    // Needs more than 16 bits: numbers are big-endian, so a two-byte read would give 1 instead of
    // 0x11234.
    w4.FileHeader({.FileVersion = 0, .HeaderCount = 0x00011234});
    EXPECT_EQ(Parse(w4).File->HeaderCount, 0x00011234u);
}

struct RefusedCase {
    const char* Name;
    Bytes File;
};

class RMFileRefused : public ::testing::TestWithParam<RefusedCase> {};

// Refusal is E_FAIL, unlike a damaged file that begins properly, which still opens with what was
// found.
TEST_P(RMFileRefused, WithEFail) {
    Parsed p = Parse(GetParam().File);
    EXPECT_EQ(p.Outcome, E_FAIL);
}

// A file has to begin with the file header chunk, so a valid properties chunk in first place is
// refused. The invalid id is refused even after a good file header, where another unknown id would
// be skipped. The text is 13 bytes, longer than a chunk header, so it is not refused for being too
// short to hold one.
INSTANTIATE_TEST_SUITE_P(
    Files, RMFileRefused,
    ::testing::Values(RefusedCase{"PropertiesFirst", RMWriter().Properties({}).Build()},
                      RefusedCase{"BareRealAudio",
                                  RMWriter().Chunk(kRMInvalidId, Bytes(20)).Build()},
                      RefusedCase{"BareRealAudioAfterFileHeader",
                                  FileHeaderOnly().Chunk(kRMInvalidId, Bytes(20)).Build()},
                      RefusedCase{"Text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l',
                                                'd', '!', '\n'}}),
    CaseName());

// Each numeric field of a record gets its own value, so two fields read in the wrong order or with
// the wrong width show up as a mismatch.
TEST(RMFileHeaders, ReadsEveryRecordOfAWholeFile) {
    RMWriter w;
    w.FileHeader({.FileVersion = 0, .HeaderCount = 6});
    const RMProperties props{.MaxBitRate = 1,
                             .AvgBitRate = 2,
                             .MaxPacketSize = 3,
                             .AvgPacketSize = 4,
                             .PacketCount = 5,
                             .DurationMs = 6,
                             .PrerollMs = 7,
                             .IndexOffset = 8,
                             .DataOffset = 9,
                             .StreamCount = 0xA0B,
                             .Flags = 0xC0D};
    w.Properties(props);
    // The explicit length 5 is needed: a string built from the bare literal would end at the
    // embedded 0.
    w.Content({.Title = std::string("T\0tle", 5), .Author = "Au", .Rights = "R", .Comment = "C!"});
    w.MediaProperties({.StreamNumber = 7,
                       .MaxBitRate = 11,
                       .AvgBitRate = 12,
                       .MaxPacketSize = 13,
                       .AvgPacketSize = 14,
                       .StartTimeMs = 15,
                       .PrerollMs = 16,
                       .DurationMs = 17,
                       .StreamName = "Video",
                       .MimeType = kRealVideoMimeType,
                       .TypeSpecificData = {1, 2, 3, 4, 5}});
    w.Subtitles(
        {{.Name = "English", .Data = "12345"}, {.Name = "", .Data = std::string("a\0b", 3)}});
    // Taken before the data chunk is written, so it is the offset of that chunk's header.
    const size_t dataAt = w.Size();
    // The next-data offset points far outside this file. It is stored as read, and the index chunk
    // after the data must be found all the same.
    w.Data({.Packets = {{.StreamNumber = 7, .TimestampMs = 0, .Flags = 2, .Payload = {9, 9}}},
            .PacketCount = 1,
            .NextDataOffset = 0x12345678});
    // An entry is version, time, file offset and packet number. Stream 7 is the only stream and a
    // video one, so it is the index stream and both entries are kept.
    w.Index({.StreamNumber = 7, .Entries = {{0, 100, 200, 300}, {0, 400, 500, 600}}});

    Parsed p = Parse(w);
    ASSERT_EQ(p.Outcome, S_OK);
    const CRMFile& f = *p.File;
    EXPECT_EQ(f.Props.MaxBitRate, 1u);
    EXPECT_EQ(f.Props.AvgBitRate, 2u);
    EXPECT_EQ(f.Props.MaxPacketSize, 3u);
    EXPECT_EQ(f.Props.AvgPacketSize, 4u);
    EXPECT_EQ(f.Props.PacketCount, 5u);
    EXPECT_EQ(f.Props.DurationMs, 6u);
    EXPECT_EQ(f.Props.PrerollMs, 7u);
    EXPECT_EQ(f.Props.IndexOffset, 8u);
    EXPECT_EQ(f.Props.DataOffset, 9u);
    EXPECT_EQ(f.Props.StreamCount, 0xA0B);
    EXPECT_EQ(f.Props.Flags, 0xC0D);

    EXPECT_EQ(f.Content.Title, std::string("T\0tle", 5)) << "embedded 0 bytes stay inside";
    EXPECT_EQ(f.Content.Author, "Au");
    EXPECT_EQ(f.Content.Rights, "R");
    EXPECT_EQ(f.Content.Comment, "C!");

    ASSERT_EQ(f.Streams.size(), 1u);
    const RMStreamHeader& s = *f.Streams[0];
    EXPECT_EQ(s.StreamNumber, 7);
    EXPECT_EQ(s.MaxBitRate, 11u);
    EXPECT_EQ(s.AvgBitRate, 12u);
    EXPECT_EQ(s.MaxPacketSize, 13u);
    EXPECT_EQ(s.AvgPacketSize, 14u);
    EXPECT_EQ(s.StartTimeMs, 15u);
    EXPECT_EQ(s.PrerollMs, 16u);
    EXPECT_EQ(s.DurationMs, 17u);
    EXPECT_EQ(s.StreamName, "Video");
    EXPECT_EQ(s.MimeType, kRealVideoMimeType);
    EXPECT_EQ(s.TypeSpecificData, (Bytes{1, 2, 3, 4, 5}));
    // The five type-specific bytes end before the place of the FourCC at byte 8, so no picture
    // size is known and both fields stay 0.
    EXPECT_EQ(s.PictureWidth, 0u);
    EXPECT_EQ(s.PictureHeight, 0u);

    ASSERT_EQ(f.SubtitleTracks.size(), 2u);
    EXPECT_EQ(f.SubtitleTracks[0].Name, "English");
    EXPECT_EQ(f.SubtitleTracks[0].Data, "12345");
    EXPECT_EQ(f.SubtitleTracks[1].Name, "");
    EXPECT_EQ(f.SubtitleTracks[1].Data, std::string("a\0b", 3));

    ASSERT_EQ(f.DataChunks.size(), 1u);
    // Packets start 18 bytes into the chunk: the 10-byte header, 4 bytes of packet count and 4 of
    // next-data offset.
    EXPECT_EQ(f.DataChunks[0].FirstPacketPos, static_cast<LONGLONG>(dataAt + 18));
    EXPECT_EQ(f.DataChunks[0].PacketCount, 1u);
    EXPECT_EQ(f.DataChunks[0].NextDataOffset, 0x12345678u);

    ASSERT_EQ(f.IndexEntries.size(), 2u);
    EXPECT_EQ(f.IndexEntries[1].TimestampMs, 400u);
    EXPECT_EQ(f.IndexEntries[1].FileOffset, 500u);
    EXPECT_EQ(f.IndexEntries[1].PacketNumber, 600u);
    EXPECT_TRUE(p.ReadOnlyInside());
}

TEST(RMFileHeaders, CutOffChunkEndsTheParseKeepingWhatCameBefore) {
    RMWriter w = FileHeaderOnly();
    w.MediaProperties(Stream(0, kRealAudioMimeType));
    // The body is complete; just the size of 1000 is too large for the file. That alone ends the
    // walk, so neither this chunk nor stream 1 after it is read, and the result is still S_OK
    // because no body was begun.
    w.Properties({.DurationMs = 5}, {.Size = 1000});
    w.MediaProperties(Stream(1, kRealAudioMimeType));
    Parsed p = Parse(w);
    ASSERT_EQ(p.Outcome, S_OK);
    ASSERT_EQ(p.File->Streams.size(), 1u);
    EXPECT_EQ(p.File->Props.DurationMs, 0u) << "the cut-off chunk is not read";
}

// The size rule for other chunks does not apply to data: a file cut during its packets must still
// open. The count of 50 is kept as a claim although one packet is there, so code that reads
// packets can't rely on it.
TEST(RMFileHeaders, DataChunkMayRunPastTheEnd) {
    RMWriter w = FileHeaderOnly();
    w.Data({.Packets = {{.StreamNumber = 0, .Payload = Bytes(10)}},
            .PacketCount = 50,
            .Header = {.Size = 100000}});
    Parsed p = Parse(w);
    ASSERT_EQ(p.Outcome, S_OK);
    ASSERT_EQ(p.File->DataChunks.size(), 1u);
    EXPECT_EQ(p.File->DataChunks[0].PacketCount, 50u);
}

TEST(RMFileHeaders, OversizedContentChunkDoesNotHideTheDataChunkAfterIt) {
    RMWriter w = FileHeaderOnly();
    // The real chunk is 19 bytes: 10 of header, then four strings with 2-byte lengths, one of them
    // 1 byte long. Going on by the size of 60 would land 41 bytes into the data chunk, past its
    // header.
    w.Content({.Title = "x", .Header = {.Size = 60}});
    // The payload of 40 makes this chunk 70 bytes long, so the claimed 60 stay within the file.
    // With a size past the end, the walk would stop before reading the title.
    w.Data({.Packets = {{.StreamNumber = 0, .Payload = Bytes(40)}}});
    Parsed p = Parse(w);
    ASSERT_EQ(p.Outcome, S_OK);
    EXPECT_EQ(p.File->Content.Title, "x");
    EXPECT_EQ(p.File->DataChunks.size(), 1u);
}

TEST(RMFileHeaders, UndersizedChunkIsFollowedRightAfterTheBytesItsBodyUsed) {
    RMWriter w = FileHeaderOnly();
    // A size of 10 covers just the chunk header. The body is read regardless, and going on by the
    // size would take its first bytes for the next chunk's header.
    w.MediaProperties({.StreamNumber = 3, .MimeType = "x", .Header = {.Size = 10}});
    w.MediaProperties(Stream(4, "y"));
    Parsed p = Parse(w);
    ASSERT_EQ(p.Outcome, S_OK);
    ASSERT_EQ(p.File->Streams.size(), 2u);
    EXPECT_EQ(p.File->Streams[1]->StreamNumber, 4);
}

TEST(RMFileHeaders, ChunkOfAnotherVersionIsSkippedBySize) {
    RMWriter w = FileHeaderOnly();
    // The fields of an unknown version can't be interpreted, so the duration stays 0 and the
    // chunk's size leads to the next one.
    w.Properties({.DurationMs = 99}, {.Version = 1});
    w.MediaProperties(Stream(2, "z"));
    Parsed p = Parse(w);
    ASSERT_EQ(p.Outcome, S_OK);
    EXPECT_EQ(p.File->Props.DurationMs, 0u);
    EXPECT_EQ(p.File->Streams.size(), 1u);
}

TEST(RMFileHeaders, UnknownChunksAreSkipped) {
    RMWriter w = FileHeaderOnly();
    w.Chunk(RMChunkId("ABCD"), Bytes(33, 0xFF));
    w.MediaProperties(Stream(2, "z"));
    Parsed p = Parse(w);
    ASSERT_EQ(p.Outcome, S_OK);
    EXPECT_EQ(p.File->Streams.size(), 1u);
}

// Repeated chunks are allowed, a second file header included, and the later values win. Strings
// are the exception: an empty title leaves "first" in place while the author changes from "a" to
// "b".
TEST(RMFileHeaders, LaterChunksOverwriteOrKeepAsTheyShould) {
    RMWriter w;
    w.FileHeader({.FileVersion = 1, .HeaderCount = 1});
    w.Properties({.DurationMs = 1});
    w.Content({.Title = "first", .Author = "a"});
    w.FileHeader({.FileVersion = 2, .HeaderCount = 2});
    w.Properties({.DurationMs = 2});
    w.Content({.Title = "", .Author = "b"});
    Parsed p = Parse(w);
    ASSERT_EQ(p.Outcome, S_OK);
    EXPECT_EQ(p.File->FileVersion, 2u);
    EXPECT_EQ(p.File->Props.DurationMs, 2u);
    EXPECT_EQ(p.File->Content.Title, "first") << "a 0-length string keeps the earlier one";
    EXPECT_EQ(p.File->Content.Author, "b");
}

// Records are not merged by number. A lookup by stream number can therefore match two of them,
// which code that maps numbers to streams has to allow for.
TEST(RMFileHeaders, DuplicateStreamNumbersGiveTwoRecords) {
    RMWriter w = FileHeaderOnly();
    w.MediaProperties(Stream(1, kRealAudioMimeType, "a"));
    w.MediaProperties(Stream(1, kRealAudioMimeType, "b"));
    Parsed p = Parse(w);
    ASSERT_EQ(p.File->Streams.size(), 2u);
    EXPECT_EQ(p.File->Streams[1]->StreamName, "b");
}

TEST(RMFileIndex, KeepsOnlyEntriesOfTheIndexStream) {
    RMWriter w = FileHeaderOnly();
    w.MediaProperties(Stream(0, kRealAudioMimeType));
    w.MediaProperties(Stream(1, kRealVideoMimeType));
    // An entry of another version is only its 2 version bytes; the next follows right after.
    w.Index({.StreamNumber = 1, .Entries = {{0, 10, 20, 30}, {1}, {0, 40, 50, 60}}});
    // Stream 0 is declared first, but stream 1 is video and so is the index stream; this chunk's
    // entry is dropped.
    w.Index({.StreamNumber = 0, .Entries = {{0, 70, 80, 90}}});
    Parsed p = Parse(w);
    ASSERT_EQ(p.Outcome, S_OK);
    // Two and not three: the entry of version 1 is passed over without ending the chunk.
    ASSERT_EQ(p.File->IndexEntries.size(), 2u);
    EXPECT_EQ(p.File->IndexEntries[0].TimestampMs, 10u);
    EXPECT_EQ(p.File->IndexEntries[1].TimestampMs, 40u);
    EXPECT_EQ(p.File->IndexEntries[1].PacketNumber, 60u);
}

TEST(RMFileIndex, IndexBeforeAnyStreamKeepsNothing) {
    RMWriter w = FileHeaderOnly();
    // Its number matches the stream declared afterwards, but the entries are judged when the chunk
    // is read and are not looked at again later.
    w.Index({.StreamNumber = 0, .Entries = {{0, 10, 20, 30}}});
    w.MediaProperties(Stream(0, kRealVideoMimeType));
    Parsed p = Parse(w);
    ASSERT_EQ(p.Outcome, S_OK);
    EXPECT_TRUE(p.File->IndexEntries.empty()) << "the index stream is chosen among earlier MDPRs";
}

// The entry count sets no size in advance that the file could not back. Reading ends with the
// file, and the one complete entry is kept although the result is S_FALSE.
TEST(RMFileIndex, BogusEntryCountEndsAtTheEndOfTheFile) {
    RMWriter w = FileHeaderOnly();
    w.MediaProperties(Stream(0, kRealVideoMimeType));
    w.Index({.StreamNumber = 0, .Entries = {{0, 10, 20, 30}}, .EntryCount = 0xFFFFFFFF});
    Parsed p = Parse(w);
    EXPECT_EQ(p.Outcome, S_FALSE);
    EXPECT_EQ(p.File->IndexEntries.size(), 1u);
}

struct IndexStreamCase {
    const char* Name;
    std::vector<std::pair<WORD, std::string>> Streams;
    // Wider than a stream number, so that -1 for none stays distinct from stream 0xFFFF, which is
    // 65535 here.
    int32_t Expected;
};

class FindIndexStream : public ::testing::TestWithParam<IndexStreamCase> {};

TEST_P(FindIndexStream, PrefersVideoThenAudio) {
    RMWriter w = FileHeaderOnly();
    // Declares the streams in the listed order, since the first match in the file counts and not
    // the lowest number: of videos 5 and 3 the answer is 5.
    for (const auto& [number, mime] : GetParam().Streams) {
        w.MediaProperties(Stream(number, mime));
    }
    Parsed p = Parse(w);
    ASSERT_EQ(p.Outcome, S_OK);
    EXPECT_EQ(p.File->FindIndexStream(), GetParam().Expected);
}

// A video stream wins over an audio stream before it. MIME types are compared with their case, so
// "Video/x-pn-realvideo" counts as neither kind.
INSTANTIATE_TEST_SUITE_P(
    Streams, FindIndexStream,
    ::testing::Values(
        IndexStreamCase{"AudioThenVideo", {{0, kRealAudioMimeType}, {1, kRealVideoMimeType}}, 1},
        IndexStreamCase{"AudioOnly", {{0, kRealAudioMimeType}}, 0},
        IndexStreamCase{"FirstOfTwoVideos", {{5, kRealVideoMimeType}, {3, kRealVideoMimeType}}, 5},
        IndexStreamCase{"Neither", {{0, "logical-fileinfo"}}, -1},
        IndexStreamCase{"NoStreams", {}, -1},
        IndexStreamCase{
            "CaseMatters", {{0, "Video/x-pn-realvideo"}, {1, "audio/X-pn-realaudio"}}, -1},
        IndexStreamCase{"HighNumber", {{0xFFFF, kRealAudioMimeType}}, 0xFFFF}),
    CaseName());

struct SubtitleCase {
    const char* Name;
    // The raw chunk body: for each track a name ending in 0, a decimal length ending in 0, then
    // that many data bytes. A std::string is used because it can hold those zeros.
    std::string Payload;
    std::vector<std::pair<std::string, std::string>> Tracks;
};

class RMFileSubtitles : public ::testing::TestWithParam<SubtitleCase> {};

// The length text is read as a leading number: " +3z" gives 3 and takes "xyz", while "x" has no
// digits and gives an empty track. A negative length, or one larger than what is left, drops its
// own track and whatever follows in the payload.
TEST_P(RMFileSubtitles, SplitsThePayloadIntoTracks) {
    const SubtitleCase& c = GetParam();
    RMWriter w = FileHeaderOnly();
    // Written as a raw chunk because the payloads include malformed ones, while the chunk's own
    // size stays right.
    w.Chunk(kRMSubtitleId, Bytes(c.Payload.begin(), c.Payload.end()));
    // Must be found in each case: the chunk's size decides where the walk goes on, not the point
    // where the splitting stopped.
    w.MediaProperties(Stream(9, "after"));
    Parsed p = Parse(w);
    ASSERT_EQ(p.Outcome, S_OK);
    ASSERT_EQ(p.File->SubtitleTracks.size(), c.Tracks.size());
    for (size_t i = 0; i < c.Tracks.size(); ++i) {
        EXPECT_EQ(p.File->SubtitleTracks[i].Name, c.Tracks[i].first) << i;
        EXPECT_EQ(p.File->SubtitleTracks[i].Data, c.Tracks[i].second) << i;
    }
    ASSERT_EQ(p.File->Streams.size(), 1u) << "the walk goes on after the chunk";
}

using namespace std::string_literals;

// Broken entries are dropped and end the chunk; the tracks before them stay.
INSTANTIATE_TEST_SUITE_P(Payloads, RMFileSubtitles,
                         ::testing::Values(SubtitleCase{"OneTrack",
                                                        "English\0"s
                                                        "5\0"s
                                                        "abcde",
                                                        {{"English", "abcde"}}},
                                           SubtitleCase{"NoDigitsGiveEmptyData",
                                                        "a\0"s
                                                        "x\0"s
                                                        "b\0"s
                                                        "2\0"s
                                                        "hi",
                                                        {{"a", ""}, {"b", "hi"}}},
                                           SubtitleCase{"SpaceAndSignAccepted",
                                                        "a\0"s
                                                        " +3z\0"s
                                                        "xyz",
                                                        {{"a", "xyz"}}},
                                           SubtitleCase{"DataMayHoldZeros",
                                                        "a\0"s
                                                        "3\0"s
                                                        "\0\0\0"s,
                                                        {{"a", "\0\0\0"s}}},
                                           SubtitleCase{"NameWithoutTerminator",
                                                        "a\0"s
                                                        "1\0"s
                                                        "x"
                                                        "name",
                                                        {{"a", "x"}}},
                                           SubtitleCase{"LengthWithoutTerminator",
                                                        "a\0"s
                                                        "1\0"s
                                                        "x"
                                                        "b\0"s
                                                        "12",
                                                        {{"a", "x"}}},
                                           SubtitleCase{"NameEndsThePayload",
                                                        "a\0"s
                                                        "1\0"s
                                                        "x"
                                                        "b\0"s,
                                                        {{"a", "x"}}},
                                           SubtitleCase{"NegativeLength",
                                                        "a\0"s
                                                        "-1\0"s
                                                        "xy",
                                                        {}},
                                           SubtitleCase{"LengthPastTheEnd",
                                                        "a\0"s
                                                        "1\0"s
                                                        "x"
                                                        "b\0"s
                                                        "9\0"s
                                                        "short",
                                                        {{"a", "x"}}},
                                           SubtitleCase{"HugeLength",
                                                        "a\0"s
                                                        "99999999999999999999\0"s
                                                        "x",
                                                        {}},
                                           SubtitleCase{"Empty", "", {}}),
                         CaseName());

TEST(RMFileSubtitles, SubtitleChunkPastTheEndIsNotRead) {
    RMWriter w = FileHeaderOnly();
    // The chunk starts at byte 18, so its end computed in 32 bits would wrap: 18 + 0xFFFFFFF0
    // gives 2, which looks like a position inside the file.
    w.Subtitles({{.Name = "a", .Data = "b"}}, {.Size = 0xFFFFFFF0});
    Parsed p = Parse(w);
    EXPECT_EQ(p.Outcome, S_OK);
    EXPECT_TRUE(p.File->SubtitleTracks.empty());
}

// A length read from the file that is larger than what is left ends the parse as the end of the
// file would, before anything is allocated or read past the end.
struct BogusLengthCase {
    const char* Name;
    // TypeSpecificLength is the number written to the file, apart from the bytes that really
    // follow it.
    rmtest::MediaPropertiesParams Stream;
};

class RMFileBogusLength : public ::testing::TestWithParam<BogusLengthCase> {};

// Here the chunk is entered and the end is met inside its body, so the result is S_FALSE and not
// the S_OK of a chunk whose own size is too large.
TEST_P(RMFileBogusLength, EndsLikeTheEndOfTheFile) {
    RMWriter w = FileHeaderOnly();
    w.MediaProperties(Stream(0, kRealAudioMimeType));
    // The chunk's own size is honest so that the walk reads its body.
    w.MediaProperties(GetParam().Stream);
    Parsed p = Parse(w);
    EXPECT_EQ(p.Outcome, S_FALSE);
    ASSERT_EQ(p.File->Streams.size(), 1u) << "the record being built is discarded";
    EXPECT_TRUE(p.ReadOnlyInside());
    // Few reads are allowed, so a huge length must not be followed block by block up to the end.
    EXPECT_LT(p.Source->CallCount(), 4u);
}

// The second case is the tight bound: 8 bytes are left in the file and 9 are claimed, so a check
// that is off by one would read a byte past the end.
INSTANTIATE_TEST_SUITE_P(Lengths, RMFileBogusLength,
                         ::testing::Values(BogusLengthCase{"TypeSpecific4GB",
                                                           {.StreamNumber = 1,
                                                            .MimeType = "m",
                                                            .TypeSpecificData = Bytes(8),
                                                            .TypeSpecificLength = 0xFFFFFFFF}},
                                           BogusLengthCase{"TypeSpecificOneTooMany",
                                                           {.StreamNumber = 1,
                                                            .MimeType = "m",
                                                            .TypeSpecificData = Bytes(8),
                                                            .TypeSpecificLength = 9}}),
                         CaseName());

TEST(RMFileHeaders, StringLengthPastTheEndEndsTheParse) {
    // The lengths of the four strings come first in each string, so the parse stops at the title
    // and reads nothing after it.
    RMWriter w = FileHeaderOnly();
    // A content chunk whose title claims 65535 bytes, followed by nothing.
    w.Chunk(kRMContentId, Bytes{0xFF, 0xFF, 'a', 'b'});
    Parsed p = Parse(w);
    EXPECT_EQ(p.Outcome, S_FALSE);
    // The two bytes that are there are not delivered as a shortened title.
    EXPECT_EQ(p.File->Content.Title, "");
}

TEST(RMFileHeaders, EndOfFileInsideABodyGivesSFalseWithoutTheRecord) {
    RMWriter w = FileHeaderOnly();
    w.MediaProperties(Stream(0, kRealAudioMimeType, "first"));
    // Leaves 20 bytes of the second stream's chunk: its 10-byte header and 10 bytes of body.
    const size_t cut = w.Size() + 20;
    // The data chunk makes the walk read on; its body is cut inside the second MDPR.
    w.MediaProperties(Stream(1, kRealAudioMimeType, "second"));
    Bytes file = w.BuildCutAt(cut);
    // A header that claims no more than the file holds, so that the body is read.
    const DWORD size = static_cast<DWORD>(file.size() - (cut - 20));
    // The size field is the four big-endian bytes after the 4-byte id. It becomes 20, written 00
    // 00 00 14. With the old size the chunk would claim more than the file holds, and the parse
    // would end with S_OK before reading the body.
    file[cut - 20 + 4] = static_cast<BYTE>(size >> 24);
    file[cut - 20 + 5] = static_cast<BYTE>(size >> 16);
    file[cut - 20 + 6] = static_cast<BYTE>(size >> 8);
    file[cut - 20 + 7] = static_cast<BYTE>(size);
    Parsed p = Parse(file);
    EXPECT_EQ(p.Outcome, S_FALSE);
    ASSERT_EQ(p.File->Streams.size(), 1u);
    EXPECT_EQ(p.File->Streams[0]->StreamName, "first");
}

struct UpstreamCase {
    const char* Name;
    // Counted from 0. That synchronous read and the ones after it fail.
    size_t FailingCall;
};

class RMFileUpstreamFailure : public ::testing::TestWithParam<UpstreamCase> {};

// Upstream errors end the parse with the same code wherever they happen, chunk headers included.
TEST_P(RMFileUpstreamFailure, PassesTheErrorUp) {
    // The sample has an index chunk behind its data, so the parse needs a second read after the
    // one for the headers, and a failure there can be tested apart.
    rmtest::SampleFile sample = rmtest::BuildSampleFile({.DurationMs = 2000});
    auto source = MemoryAsyncReader::Create(sample.File);
    source->FailSyncReadsFrom(GetParam().FailingCall, E_ABORT);
    HRESULT hr = S_OK;
    CRMFile file(source.Get(), hr);
    EXPECT_EQ(hr, E_ABORT);
}

// The second case has its headers read successfully already, and still the result is the error and
// not S_OK or S_FALSE.
INSTANTIATE_TEST_SUITE_P(Calls, RMFileUpstreamFailure,
                         ::testing::Values(UpstreamCase{"FirstChunkHeader", 0},
                                           UpstreamCase{"IndexChunk", 1}),
                         CaseName());

// The probe has no result of its own: a read error while it looks for a key frame only leaves
// the stream unprobed.
TEST(RMFileHeaders, ProbeReadErrorAloneDoesNotFailTheParse) {
    // The coded size gives the key frame dimensions that the probe can find, which the last check
    // relies on.
    rmtest::SampleFile sample =
        rmtest::BuildSampleFile({.DurationMs = 2000, .CodedWidth = 352, .CodedHeight = 288});
    auto source = MemoryAsyncReader::Create(sample.File);
    // Call 0 reads the headers, call 1 the index chunks after the data; the probe runs once the
    // walk is over, and call 2 is its first window.
    source->FailSyncRead(2, E_ABORT);
    // Starts as a failure, so S_OK must have been set by the constructor.
    HRESULT hr = E_FAIL;
    CRMFile file(source.Get(), hr);
    EXPECT_EQ(hr, S_OK);
    // The index lies after the data, so its entries show that the walk was complete before the
    // failing read.
    ASSERT_EQ(file.IndexEntries.size(), 2u);
    EXPECT_EQ(file.Streams.at(0)->PictureWidth, 0u);
    // The same bytes without the failure give 352, so the 0 above comes from the failed read and
    // not from the sample.
    EXPECT_EQ(Parse(sample.File).File->Streams.at(0)->PictureWidth, 352u);
}

// Cut anywhere, the sample file opens (S_OK or S_FALSE) or is refused, never read outside, and
// the streams found are a prefix of the whole file's.
TEST(RMFileHeaders, SampleCutAnywhereParsesSafely) {
    const rmtest::Bytes whole = rmtest::BuildSampleFile({.DurationMs = 1500}).File;
    Parsed full = Parse(whole);
    ASSERT_EQ(full.Outcome, S_OK);
    const size_t headerEnd = static_cast<size_t>(full.File->DataChunks.at(0).FirstPacketPos);
    // The conditional picks the step: one byte at a time through the headers and the first 64
    // bytes of packets, where each field boundary matters, then 97 at a time to limit the number
    // of parses.
    for (size_t cut = 0; cut < whole.size(); cut += cut < headerEnd + 64 ? 1 : 97) {
        Parsed p = Parse(rmtest::Bytes(whole.begin(), whole.begin() + cut));
        ASSERT_TRUE(p.Outcome == S_OK || p.Outcome == S_FALSE || p.Outcome == E_FAIL)
            << "cut " << cut << " 0x" << std::hex << p.Outcome;
        ASSERT_TRUE(p.ReadOnlyInside()) << cut;
        if (p.Outcome == E_FAIL) {
            // Ten bytes are one chunk header. From there on the file header's id can be
            // recognised, and a cut gives S_OK or S_FALSE.
            ASSERT_LT(cut, 10u) << "only a file too short for its first header is refused";
            continue;
        }
        ASSERT_LE(p.File->Streams.size(), full.File->Streams.size());
        for (size_t i = 0; i < p.File->Streams.size(); ++i) {
            // Comparing the contents as well as the count shows that a stream whose record was cut
            // is left out and not kept half filled.
            ASSERT_EQ(p.File->Streams[i]->TypeSpecificData, full.File->Streams[i]->TypeSpecificData)
                << cut;
        }
    }
}

}  // namespace

// The .ra writer's headers checked byte by byte against the format's layouts: the RealAudio
// file tests build their files with it, so a wrong offset here would hide one there.
#include "realmedia/writer/RAWriter.h"
#include "tests/realmedia/writer/WrittenBytes.h"

#include <gtest/gtest.h>

namespace {

using rmtest::Bytes;
using rmtest::RealAudioCodec;
using rmtest::TextAt;
using rmtest::U16At;
using rmtest::U32At;

// `from` must not exceed the size, since the iterators are not range-checked.
Bytes Tail(const Bytes& b, size_t from) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.end());
}

// The texts have lengths 1, 2, 3 and 4, so a skipped or swapped string shows up in the length
// bytes. With those length bytes they take 4 + 10 = 14 bytes.
const rmtest::RealAudioContent kContent = {"T", "Au", "Cop", "Comm"};

// Reads the four 1-byte-length strings at `at`; returns the offset after them.
size_t ExpectContentAt(const Bytes& b, size_t at) {
    for (const std::string& text :
         {kContent.Title, kContent.Author, kContent.Copyright, kContent.Comment}) {
        EXPECT_EQ(b.at(at), text.size());
        EXPECT_EQ(TextAt(b, at + 1, text.size()), text);
        at += 1 + text.size();
    }
    return at;
}

// The content starts at 22 and ends at 36. A zero byte, a length byte and the four id bytes
// follow, so the audio begins at 42 and the stored header size is 34.
TEST(RAWriterLayout, Version3) {
    const Bytes data = {1, 2, 3, 4, 5};
    const rmtest::RealAudioFile f = rmtest::BuildRealAudioFile({.Version = 3,
                                                                .CodecId = "lpcJ",
                                                                .BytesPerMinute = 60000,
                                                                .Content = kContent,
                                                                .Data = data});
    const Bytes& b = f.File;
    EXPECT_EQ(TextAt(b, 0, 3), ".ra");
    EXPECT_EQ(b[3], 0xFD);
    EXPECT_EQ(U16At(b, 4), 3);
    // The byte rate is a 16-bit field in this version, and 60000 still fits. Versions 4 and 5 are
    // checked with a 32-bit rate.
    EXPECT_EQ(U16At(b, 16), 60000);
    EXPECT_EQ(U32At(b, 18), data.size());
    const size_t afterContent = ExpectContentAt(b, 22);
    EXPECT_EQ(b[afterContent], 0);
    EXPECT_EQ(b[afterContent + 1], 4);
    EXPECT_EQ(TextAt(b, afterContent + 2, 4), "lpcJ");
    EXPECT_EQ(f.DataOffset, afterContent + 6);
    EXPECT_EQ(U16At(b, 6), f.DataOffset - 8) << "the header size does not count the first 8 bytes";
    EXPECT_EQ(Tail(b, f.DataOffset), data);
}

// One set of values serves both layouts. The multi-byte numbers are mostly made of differing
// bytes, so a swapped byte order or a field written at a neighbour's offset changes what is read
// back.
rmtest::RealAudioFileParams Version4Or5(WORD version) {
    return {.Version = version,
            .CodecId = "cook",
            .InterleaverId = "genr",
            .Flavor = 0x0102,
            .CodedFrameSize = 0x03040506,
            .SubPacketH = 12,
            .FrameSize = 0x0174,
            .SubPacketSize = 0x00BA,
            .SampleRate = 44100,
            .SampleSize = 16,
            .Channels = 2,
            .BytesPerMinute = 0x0708090A,
            .Content = kContent,
            .Data = {9, 8, 7}};
}

// Holds only the fields that sit at the same offsets in versions 4 and 5. From the sample rate on
// the layouts part: version 5 has the rate, sample size and channels 6 bytes further along, so
// each test checks those itself.
void ExpectCommonFields(const Bytes& b, WORD version) {
    EXPECT_EQ(TextAt(b, 0, 4), ".ra\xFD");
    EXPECT_EQ(U16At(b, 4), version);
    EXPECT_EQ(TextAt(b, 8, 4), version == 5 ? ".ra5" : ".ra4");
    EXPECT_EQ(U32At(b, 12), 3u) << "data size";
    EXPECT_EQ(U16At(b, 16), version);
    EXPECT_EQ(U16At(b, 22), 0x0102);
    EXPECT_EQ(U32At(b, 24), 0x03040506u);
    EXPECT_EQ(U32At(b, 32), 0x0708090Au);
    EXPECT_EQ(U16At(b, 40), 12);
    EXPECT_EQ(U16At(b, 42), 0x0174);
    EXPECT_EQ(U16At(b, 44), 0x00BA);
}

TEST(RAWriterLayout, Version4) {
    const rmtest::RealAudioFile f = rmtest::BuildRealAudioFile(Version4Or5(4));
    const Bytes& b = f.File;
    ExpectCommonFields(b, 4);
    EXPECT_EQ(U16At(b, 48), 44100);
    EXPECT_EQ(U16At(b, 52), 16);
    EXPECT_EQ(U16At(b, 54), 2);
    // Both ids carry a length byte in version 4. The lengths are asserted because the offsets
    // after them hold only for 4-byte ids.
    ASSERT_EQ(b[56], 4);
    EXPECT_EQ(TextAt(b, 57, 4), "genr");
    ASSERT_EQ(b[61], 4);
    EXPECT_EQ(TextAt(b, 62, 4), "cook");
    EXPECT_EQ(TextAt(b, 66, 3), std::string(3, '\0'));
    // The content starts at 69 and takes 14 bytes, so the audio begins at 83 and the stored header
    // size is 67.
    EXPECT_EQ(f.DataOffset, ExpectContentAt(b, 69));
    EXPECT_EQ(U32At(b, 18) + 16, f.DataOffset) << "the audio begins 16 bytes after the header size";
    EXPECT_EQ(Tail(b, f.DataOffset), (Bytes{9, 8, 7}));
}

TEST(RAWriterLayout, Version5) {
    rmtest::RealAudioFileParams p = Version4Or5(5);
    p.CodecId = "at";  // padded to 4 bytes
    const rmtest::RealAudioFile f = rmtest::BuildRealAudioFile(p);
    const Bytes& b = f.File;
    ExpectCommonFields(b, 5);
    EXPECT_EQ(U16At(b, 54), 44100);
    EXPECT_EQ(U16At(b, 58), 16);
    EXPECT_EQ(U16At(b, 60), 2);
    // Version 5 writes the ids as plain 4-byte fields without length bytes, which is why a shorter
    // id must be padded, with spaces and not zeros, to keep the later offsets in place.
    EXPECT_EQ(TextAt(b, 62, 4), "genr");
    EXPECT_EQ(TextAt(b, 66, 4), "at  ");
    EXPECT_EQ(TextAt(b, 70, 3), std::string(3, '\0'));
    EXPECT_EQ(f.DataOffset, ExpectContentAt(b, 73));
    EXPECT_EQ(U32At(b, 18) + 16, f.DataOffset);
}

// Each override changes the stored number only. The strings and the audio stay where the real
// lengths put them, so tests can build headers that contradict their own contents.
TEST(RAWriterFaults, StoredFieldsAndCuts) {
    rmtest::RealAudioFileParams p = Version4Or5(4);
    p.Version = 7;  // written with the version 4 layout
    p.InnerVersion = 4;
    p.Signature = ".ra\xFE";
    p.DataSize = 100000;
    p.HeaderSize = 0xFFFFFFFF;
    p.InterleaverLength = 200;
    p.CodecIdLength = 3;
    p.ContentLengths = {0, std::nullopt, 255, std::nullopt};
    const rmtest::RealAudioFile f = rmtest::BuildRealAudioFile(p);
    const Bytes& b = f.File;
    EXPECT_EQ(b[3], 0xFE);
    EXPECT_EQ(U16At(b, 4), 7);
    EXPECT_EQ(U16At(b, 16), 4);
    EXPECT_EQ(U32At(b, 12), 100000u);
    EXPECT_EQ(U32At(b, 18), 0xFFFFFFFFu);
    EXPECT_EQ(b[56], 200);
    EXPECT_EQ(b[61], 3);
    EXPECT_EQ(TextAt(b, 62, 4), "cook") << "the text is written whole, whatever its length says";
    EXPECT_EQ(b[69], 0);
    EXPECT_EQ(b[70], 'T');
    EXPECT_EQ(b[71], 2);
    EXPECT_EQ(b[74], 255);
    // DataOffset gives the real start of the audio even though the stored header size is
    // 0xFFFFFFFF.
    EXPECT_EQ(Tail(b, f.DataOffset), (Bytes{9, 8, 7}));

    EXPECT_EQ(f.CutAt(10), Bytes(b.begin(), b.begin() + 10));
    // A cut past the end returns the whole file, without padding.
    EXPECT_EQ(f.CutAt(b.size() + 5), b);

    const rmtest::RealAudioFile v3 = rmtest::BuildRealAudioFile(
        {.Version = 3, .CodecId = "lpcJ", .HeaderSize = 0x12345, .CodecIdLength = 9});
    EXPECT_EQ(U16At(v3.File, 6), 0x2345) << "version 3 stores 16 bits";
    // The id's length byte is the one before its four text bytes, so it sits 5 bytes before the
    // audio.
    EXPECT_EQ(v3.File.at(v3.DataOffset - 5), 9);
}

// The presets' sizes must agree with one another: a block is SubPacketH rows of FrameSize bytes,
// each row read as SubPacketH / 2 coded frames, and split into frames of SubPacketSize bytes.
TEST(RAWriterPresets, BlocksHoldWholeRowsAndFrames) {
    struct Case {
        RealAudioCodec Codec;
        WORD Version;
        const char* CodecId;
        const char* Interleaver;
        size_t UnitSize;
    };
    // Unit sizes of the form 12 x n are interleaved blocks of 12 rows of n bytes; the plain
    // numbers are single frames.
    const Case cases[] = {
        {RealAudioCodec::Lpcj, 4, "lpcJ", "", 20},
        {RealAudioCodec::Dnet, 4, "dnet", "Int0", 384},
        {RealAudioCodec::Cook, 4, "cook", "Int4", 12 * 372},
        {RealAudioCodec::Cook, 5, "cook", "genr", 12 * 372},
        {RealAudioCodec::Sipr, 4, "sipr", "sipr", 12 * 240},
        {RealAudioCodec::Ra288, 4, "28_8", "Int4", 12 * 228},
        {RealAudioCodec::Atrc, 5, "atrc", "genr", 12 * 768},
    };
    for (const Case& c : cases) {
        const rmtest::RealAudioFileParams p = rmtest::RealAudioPreset(c.Codec, c.Version, 3);
        SCOPED_TRACE(c.CodecId);
        // The Lpcj case asks for version 4 and must still get version 3.
        EXPECT_EQ(p.Version, c.Codec == RealAudioCodec::Lpcj ? 3 : c.Version);
        EXPECT_EQ(p.CodecId, c.CodecId);
        EXPECT_EQ(p.InterleaverId, c.Interleaver);
        EXPECT_EQ(rmtest::RealAudioUnitSize(p), c.UnitSize);
        EXPECT_EQ(p.Data.size(), 3 * c.UnitSize);
        EXPECT_EQ(p.Data, rmtest::RealAudioPreset(c.Codec, c.Version, 3).Data) << "deterministic";
        // A different fourth argument must give different data, while the same arguments repeat it
        // exactly.
        EXPECT_NE(p.Data, rmtest::RealAudioPreset(c.Codec, c.Version, 3, 2).Data);
        // Codecs whose unit is a single frame have no rows to check. For the others, a Ra288 row
        // of 228 bytes means coded frames of 228 x 2 / 12 = 38 bytes.
        if (c.UnitSize != p.FrameSize) {
            EXPECT_EQ(p.CodedFrameSize * p.SubPacketH / 2, p.FrameSize);
            EXPECT_EQ(p.FrameSize % p.SubPacketSize, 0u);
        }
    }
}

}  // namespace

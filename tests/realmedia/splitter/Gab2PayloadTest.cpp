// The GAB2 payload of subtitle tracks: layout, UTF-16LE name field and data.
#include "realmedia/splitter/Gab2Payload.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

using Bytes = std::vector<BYTE>;

// Takes the string's own length and adds no terminator, so Text("GAB2") is exactly four bytes. A
// literal passed here ends at its first 0 byte, so data with an embedded zero has to be spelled
// out as a byte list.
Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Joins the parts in order. A braced part such as {0x00} is a list of byte values, here one zero
// byte, not a size.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

TEST(Gab2Payload, NameThenDataWithLittleEndianTagsAndLengths) {
    RMSubtitleTrack track;
    track.Name = "abc";
    track.Data = "0123456789";
    Bytes payload;
    ASSERT_TRUE(BuildGab2Payload(track, payload));
    const Bytes expected = Cat({Text("GAB2"),
                                {0x00},
                                {0x02, 0x00},              // tag: the name follows
                                {0x08, 0x00, 0x00, 0x00},  // N = 2n + 2
                                {'a', 0, 'b', 0, 'c', 0, 0, 0},
                                {0x04, 0x00},              // tag: the data follows
                                {0x0A, 0x00, 0x00, 0x00},  // d
                                Text("0123456789")});
    // 11 bytes up to the name, 8 of name, 6 of data tag and length, 10 of data.
    EXPECT_EQ(payload.size(), 35u);
    EXPECT_EQ(payload, expected);
}

// The name's field is sized from its byte count, 5, not from the two characters before the zero:
// "ab" fills 4 of the 12 bytes and the rest are zeros. The data is copied whole, its zero
// included.
TEST(Gab2Payload, NameFieldKeepsItsLengthWhenTheNameStopsAtAZero) {
    RMSubtitleTrack track;
    // The explicit length keeps the bytes after the zero; from the bare literal the name would be
    // just "ab".
    track.Name = std::string("ab\0cd", 5);
    track.Data = std::string("x\0y", 3);
    Bytes payload;
    ASSERT_TRUE(BuildGab2Payload(track, payload));
    const Bytes expected = Cat({Text("GAB2"),
                                {0x00, 0x02, 0x00},
                                {0x0C, 0x00, 0x00, 0x00},  // 2 × 5 + 2
                                {'a', 0, 'b', 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                {0x04, 0x00, 0x03, 0x00, 0x00, 0x00},
                                {'x', 0, 'y'}});
    EXPECT_EQ(payload, expected);
}

TEST(Gab2Payload, EightBitNamesAreWidenedWithTheAnsiCodePage) {
    RMSubtitleTrack track;
    track.Name = "\xE9t\xE9";  // été in Windows-1252
    Bytes payload;
    ASSERT_TRUE(BuildGab2Payload(track, payload));
    // 19 bytes are there whatever the track holds: 11 before the name, its 2-byte terminator and 6
    // before the data. The three name bytes add two each, and the data is empty.
    ASSERT_EQ(payload.size(), 19u + 6u);
    EXPECT_EQ(Bytes(payload.begin() + 11, payload.begin() + 19),
              (Bytes{0xE9, 0x00, 't', 0x00, 0xE9, 0x00, 0x00, 0x00}));
}

TEST(Gab2Payload, Utf8NamesAreReadAsUtf8AndTheFieldKeepsItsLength) {
    struct NameCase {
        const char* Name;
        std::string Text;
        Bytes Field;  // 2n + 2 bytes
    };
    // Each text decodes to fewer UTF-16 units than it has bytes, so zeros fill the field: 5 bytes
    // give 3 units, 6 bytes of a 12-byte field.
    const NameCase cases[] = {
        {"e acute",
         "\xC3\xA9t\xC3\xA9",  // été in UTF-8, 5 bytes
         {0xE9, 0x00, 't', 0x00, 0xE9, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"beyond U+FFFF",
         "\xF0\x9F\x8E\xB5",  // one surrogate pair
         {0x3C, 0xD8, 0xB5, 0xDF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"byte-order mark",
         "\xEF\xBB\xBFx",
         {'x', 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const NameCase& c : cases) {
        RMSubtitleTrack track;
        track.Name = c.Text;
        track.Data = "d";
        Bytes payload;
        ASSERT_TRUE(BuildGab2Payload(track, payload)) << c.Name;
        ASSERT_EQ(payload.size(), 19u + 2 * c.Text.size() + 1) << c.Name;
        const auto field = static_cast<std::ptrdiff_t>(c.Field.size());
        EXPECT_EQ(Bytes(payload.begin() + 11, payload.begin() + 11 + field), c.Field) << c.Name;
        // The last 7 bytes are the data's tag, length and single byte, so the data block starts
        // right after the padding.
        EXPECT_EQ(Bytes(payload.end() - 7, payload.end()),
                  (Bytes{0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 'd'}))
            << c.Name;
    }
}

TEST(Gab2Payload, EmptyTrack) {
    RMSubtitleTrack track;
    // Starts with stale bytes to show that the payload is replaced, not appended to.
    Bytes payload{1, 2, 3};
    ASSERT_TRUE(BuildGab2Payload(track, payload));
    // An empty name still has its terminator, so its length is 2; the data block is written even
    // with length 0.
    EXPECT_EQ(payload, Cat({Text("GAB2"),
                            {0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00},
                            {0x04, 0x00, 0x00, 0x00, 0x00, 0x00}}));
}

}  // namespace

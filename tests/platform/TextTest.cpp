// 8-bit text to UTF-16 and back with the ANSI code page (Windows-1252 here).
#include "platform/Text.h"

#include <gtest/gtest.h>

namespace {

struct ByteCase {
    unsigned char Byte;
    char16_t Unit;
};

TEST(TextTest, Windows1252BytesBecomeTheirCharacters) {
    const ByteCase cases[] = {
        {0x00, 0x0000}, {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, 0x20AC},  // euro sign
        {0x81, 0x0081},  // undefined in 1252: the C1 control of the same value
        {0x82, 0x201A}, {0x8A, 0x0160}, {0x8D, 0x008D}, {0x8F, 0x008F},
        {0x90, 0x0090}, {0x91, 0x2018}, {0x99, 0x2122}, {0x9D, 0x009D},
        {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
    };
    for (const ByteCase& c : cases) {
        // The cast is needed because std::string holds char, which may be signed; bytes from 0x80
        // up must keep their bits, not their numeric value.
        std::string in(1, static_cast<char>(c.Byte));
        EXPECT_EQ(AnsiToUtf16(in), std::u16string(1, c.Unit)) << int{c.Byte};
        EXPECT_EQ(AnsiToWide(in), std::wstring(1, static_cast<wchar_t>(c.Unit))) << int{c.Byte};
    }
}

TEST(TextTest, WholeStringsKeepTheirLengthAndEmbeddedZeros) {
    // The length is passed because the text contains a zero: four bytes up to 0xE9, the zero, the
    // opening quote, six letters and the closing quote make 13. Built from the pointer alone, the
    // string would end after four bytes.
    const std::string in("Caf\xE9\0\x93quoted\x94", 13);
    const std::u16string expected = u"Caf\u00E9" + std::u16string(1, u'\0') + u"\u201Cquoted\u201D";
    EXPECT_EQ(AnsiToUtf16(in), expected);
    EXPECT_EQ(AnsiToUtf16(""), u"");
    EXPECT_EQ(WideToAnsi(AnsiToWide(in)), in);
}

// This holds only if the bytes that 1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) also have
// a character of their own that leads back to them.
TEST(TextTest, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    EXPECT_EQ(WideToAnsi(AnsiToWide(all)), all);
}

TEST(TextTest, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    // U+0080 has no byte: 0x80 is the euro sign in 1252.
    const std::wstring in = {L'A',
                             static_cast<wchar_t>(0x0100),
                             static_cast<wchar_t>(0x4E2D),
                             static_cast<wchar_t>(0x0080),
                             static_cast<wchar_t>(0x20AC),
                             L'z'};
    // Each character without a byte gives exactly one question mark, so the length stays 6. U+0100
    // must not be replaced by a similar plain letter.
    EXPECT_EQ(WideToAnsi(in), std::string("A???\x80z"));
}

}  // namespace

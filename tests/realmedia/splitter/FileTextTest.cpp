// The file's text as players get it: UTF-8 where the bytes are well-formed UTF-8 with a
// multi-byte sequence, the ANSI code page (Windows-1252 on the native build) otherwise, up to
// the first 0 byte either way.
#include "realmedia/splitter/FileText.h"
#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

struct TextCase {
    std::string Name;
    std::string_view Bytes;
    std::u16string_view Expected;  // UTF-16 code units
};

class FileText : public ::testing::TestWithParam<TextCase> {};

TEST_P(FileText, GivesTheTextOfTheBytes) {
    const TextCase& c = GetParam();
    EXPECT_EQ(FileTextToUtf16(c.Bytes), c.Expected);
    // The same units as the platform's wide text, surrogates included, on both builds.
    EXPECT_EQ(FileTextToWide(c.Bytes), std::wstring(c.Expected.begin(), c.Expected.end()));
}

INSTANTIATE_TEST_SUITE_P(
    CodePage, FileText,
    ::testing::Values(TextCase{"Empty", ""sv, u""},
                      TextCase{"Ascii", "Clip 1 (c) ~"sv, u"Clip 1 (c) ~"},
                      TextCase{"Latin1ByteAlone", "Caf\xE9"sv, u"Caf\u00E9"},
                      TextCase{"Latin1Words", "\xE9t\xE9 \xE0 Z\xFCrich"sv,
                               u"\u00E9t\u00E9 \u00E0 Z\u00FCrich"},
                      TextCase{"TypographyOf1252", "\x80\x93q\x94"sv, u"\u20AC\u201Cq\u201D"},
                      // A lead byte whose next byte is no continuation: "Ã(" in Windows-1252.
                      TextCase{"LeadWithoutContinuation", "\xC3("sv, u"\u00C3("}),
    CaseName());

INSTANTIATE_TEST_SUITE_P(
    Utf8, FileText,
    ::testing::Values(
        TextCase{"Latin", "Caf\xC3\xA9 Zo\xC3\xAB"sv, u"Caf\u00E9 Zo\u00EB"},
        TextCase{"Cjk", "\xE6\x97\xA5\xE6\x9C\xAC"sv, u"\u65E5\u672C"},
        TextCase{"LatinAndCjk", "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC"sv,
                 u"Caf\u00E9 \u65E5\u672C"},
        // Beyond U+FFFF: a surrogate pair.
        TextCase{"FourBytes", "\xF0\x9F\x8E\xB5!"sv, u"\xD83C\xDFB5!"},
        TextCase{"FourByteLimits", "\xF0\x90\x80\x80 \xF4\x8F\xBF\xBF"sv,
                 u"\xD800\xDC00 \xDBFF\xDFFF"},
        // The first and last value of each length, and the values next to the surrogates.
        TextCase{"Limits",
                 "\xC2\x80 \xDF\xBF \xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80 \xEF\xBF\xBF"sv,
                 u"\u0080 \u07FF \u0800 \uD7FF \uE000 \uFFFF"}),
    CaseName());

// Bytes that are not well-formed UTF-8 are all the code page's, whatever part of them would be.
INSTANTIATE_TEST_SUITE_P(
    NotUtf8, FileText,
    ::testing::Values(
        TextCase{"Utf8ThenALatin1Byte", "Caf\xC3\xA9 \xE9"sv, u"Caf\u00C3\u00A9 \u00E9"},
        TextCase{"StrayContinuation", "Caf\xC3\xA9\xA9"sv, u"Caf\u00C3\u00A9\u00A9"},
        TextCase{"OverlongTwoBytes", "\xC0\xAF \xC1\xBF"sv, u"\u00C0\u00AF \u00C1\u00BF"},
        TextCase{"OverlongZero", "\xC0\x80"sv, u"\u00C0\u20AC"},
        TextCase{"OverlongThreeBytes", "\xE0\x9F\xBF"sv, u"\u00E0\u0178\u00BF"},
        TextCase{"OverlongFourBytes", "\xF0\x8F\xBF\xBF"sv, u"\u00F0\u008F\u00BF\u00BF"},
        TextCase{"HighSurrogate", "\xED\xA0\x80"sv, u"\u00ED\u00A0\u20AC"},
        TextCase{"LowSurrogate", "\xED\xBF\xBF"sv, u"\u00ED\u00BF\u00BF"},
        // A pair encoded as two three-byte sequences, as CESU-8 does.
        TextCase{"SurrogatePairInSixBytes", "\xED\xA0\xBD\xED\xB2\xA9"sv,
                 u"\u00ED\u00A0\u00BD\u00ED\u00B2\u00A9"},
        TextCase{"BeyondU10FFFF", "\xF4\x90\x80\x80"sv, u"\u00F4\u0090\u20AC\u20AC"},
        TextCase{"LeadF5", "\xF5\x80\x80\x80"sv, u"\u00F5\u20AC\u20AC\u20AC"},
        TextCase{"FiveByteForm", "\xF8\x88\x80\x80\x80"sv, u"\u00F8\u02C6\u20AC\u20AC\u20AC"},
        TextCase{"BytesNoSequenceHas", "\xFE\xFF"sv, u"\u00FE\u00FF"},
        TextCase{"TwoByteCutAtTheEnd", "Caf\xC3"sv, u"Caf\u00C3"},
        TextCase{"ThreeByteCutAtTheEnd", "\xE6\x97\xA5\xE6\x9C"sv,
                 u"\u00E6\u2014\u00A5\u00E6\u0153"},
        TextCase{"FourByteCutAtTheEnd", "ok \xF0\x9F\x8E"sv, u"ok \u00F0\u0178\u017D"},
        TextCase{"ThreeByteCutBeforeAscii", "\xE6\x97z"sv, u"\u00E6\u2014z"}),
    CaseName());

// The text ends at the first 0 byte; what follows it decides nothing.
INSTANTIATE_TEST_SUITE_P(
    ZeroByte, FileText,
    ::testing::Values(TextCase{"EndsUtf8Text", "Caf\xC3\xA9\0\xFF"sv, u"Caf\u00E9"},
                      TextCase{"EndsCodePageText", "Caf\xE9\0\xC3\xA9"sv, u"Caf\u00E9"},
                      TextCase{"CutsASequence", "Caf\xC3\0\xA9"sv, u"Caf\u00C3"},
                      TextCase{"First", "\0Caf\xC3\xA9"sv, u""}),
    CaseName());

// A byte-order mark says UTF-8 by itself, so ASCII after it is read as UTF-8 too.
INSTANTIATE_TEST_SUITE_P(
    ByteOrderMark, FileText,
    ::testing::Values(TextCase{"ThenUtf8",
                               "\xEF\xBB\xBF"
                               "Caf\xC3\xA9"sv,
                               u"Caf\u00E9"},
                      TextCase{"ThenAscii",
                               "\xEF\xBB\xBF"
                               "Clip"sv,
                               u"Clip"},
                      TextCase{"Alone", "\xEF\xBB\xBF"sv, u""},
                      TextCase{"ThenLatin1",
                               "\xEF\xBB\xBF"
                               "Caf\xE9"sv,
                               u"\u00EF\u00BB\u00BF"
                               "Caf\u00E9"},
                      TextCase{"OnlyTheFirstIsDropped", "\xEF\xBB\xBF\xEF\xBB\xBFx"sv, u"\uFEFFx"},
                      TextCase{"NotAtTheStart", "x\xEF\xBB\xBF"sv, u"x\uFEFF"}),
    CaseName());

// Unicode's table of well-formed sequences, byte by byte: which lead bytes start a sequence, and
// the range its second byte must be in (the other continuation bytes are 80-BF).
struct WellFormed {
    unsigned char LeadFirst, LeadLast;
    size_t Length;
    unsigned char SecondFirst, SecondLast;
};
constexpr WellFormed kWellFormed[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

TEST(FileTextSequences, TheWellFormedOnesAreReadAsUtf8AndNoOthers) {
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        for (unsigned second = 0x01; second <= 0xFF; ++second) {  // a 0 would end the text
            size_t length = 4;  // a lead byte no sequence has: room for the longest
            bool wellFormed = false;
            for (const WellFormed& w : kWellFormed) {
                if (lead >= w.LeadFirst && lead <= w.LeadLast) {
                    length = w.Length;
                    wellFormed = second >= w.SecondFirst && second <= w.SecondLast;
                }
            }
            std::string bytes = {static_cast<char>(lead), static_cast<char>(second)};
            bytes.resize(length, '\x80');
            // The code page gives one unit a byte; UTF-8 gives fewer.
            const bool readAsUtf8 = FileTextToUtf16(bytes).size() < bytes.size();
            EXPECT_EQ(readAsUtf8, wellFormed) << std::hex << lead << " " << second;
        }
    }
}

}  // namespace

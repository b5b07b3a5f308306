// BSTR allocation: the Windows layout (byte length before the characters, a 0 character after
// them), embedded zeros, and lengths the prefix cannot hold.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Reads the byte count stored directly in front of a BSTR's characters, which lets the tests check
// the memory layout itself and not just what SysStringLen reports. The copy through memcpy avoids
// any assumption about alignment.
uint32_t Prefix(BSTR text) {
    uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(text) - sizeof(bytes),
                sizeof(bytes));
    return bytes;
}

TEST(BstrTest, CopiesTheCharactersBehindTheirByteLength) {
    const std::wstring cases[] = {L"", L"a", std::wstring(L"a\0b", 3), std::wstring(5000, L'x'),
                                  L"Caf\u00E9 \u20AC"};
    for (const std::wstring& text : cases) {
        BSTR copy = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        ASSERT_NE(copy, nullptr) << text.size();
        // The prefix counts bytes without the terminator: the three characters of "a\0b" give 3 *
        // sizeof(OLECHAR), and the embedded zero does not end the string.
        EXPECT_EQ(Prefix(copy), text.size() * sizeof(OLECHAR));
        EXPECT_EQ(SysStringLen(copy), text.size());
        EXPECT_EQ(std::wstring(copy, SysStringLen(copy)), text);
        EXPECT_EQ(copy[text.size()], 0) << "terminated";
        SysFreeString(copy);
    }
}

TEST(BstrTest, WithoutASourceTheCharactersAreZeros) {
    BSTR blank = SysAllocStringLen(nullptr, 4);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(SysStringLen(blank), 4u);
    // Five characters are read from a string of four, to include the terminator.
    EXPECT_EQ(std::wstring(blank, 5), std::wstring(5, L'\0'));
    SysFreeString(blank);
}

TEST(BstrTest, LengthsWhoseBytesDoNotFitThePrefixAreRefused) {
    // Leaves room for the terminator. With one character more, text and terminator together take
    // exactly 2^32 bytes, one too many for 32 bits.
    const UINT largest = (UINT32_MAX - sizeof(OLECHAR)) / sizeof(OLECHAR);
    for (UINT length : {largest + 1, UINT32_MAX}) {
        EXPECT_EQ(SysAllocStringLen(nullptr, length), nullptr) << length;
    }
}

TEST(BstrTest, NullStringsHaveNoCharactersAndFreeToNothing) {
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
}

}  // namespace

// The native profile functions that stand for the Windows ones in the native build: the reading
// rules the configuration relies on.
#include "tests/module/ModuleTestSupport.h"

using module_test::TempFolder;

namespace {

// One line for each reading rule. The repeated key and the repeated section check which of two
// matches counts, and the same Name key in [Other] checks that sections are kept apart.
constexpr const char* kFile =
    "; leading comment\r\n"
    "[Other]\r\n"
    "Name=wrong section\r\n"
    "[Filter]\r\n"
    "Name = spaced value  \r\n"
    "quoted=\"  kept blanks  \"\r\n"
    "single='one'\r\n"
    "unbalanced=\"open\r\n"
    "empty=\r\n"
    "number=  42 \r\n"
    "Dup=first\r\n"
    "dup=second\r\n"
    "no equals sign\r\n"
    "[filter]\r\n"
    "later=from a second Filter section\r\n";

// Reads one key of the Filter section. The size counts the terminator, so at most size - 1
// characters come back.
std::string ReadString(const std::string& path, const char* key, const char* fallback,
                       DWORD size = 64) {
    // Filled with a byte other than zero, so the terminator checked below must have been written
    // by the call.
    std::string buffer(size, '\x7f');
    const DWORD length =
        GetPrivateProfileStringA("Filter", key, fallback, buffer.data(), size, path.c_str());
    EXPECT_EQ(buffer[length], '\0');
    return buffer.substr(0, length);
}

// Keys match without regard to case and the first of two equal keys wins, so "dup" finds
// "Dup=first". Quotes are removed only as a matching pair, and blanks inside them are kept.
TEST(ProfileReaderTest, StringReadingRules) {
    TempFolder folder;
    const std::string path = folder.Write("rules.ini", kFile);
    const std::pair<const char*, const char*> cases[] = {
        {"Name", "spaced value"}, {"NAME", "spaced value"},       {"quoted", "  kept blanks  "},
        {"single", "one"},        {"unbalanced", "\"open"},       {"empty", ""},
        {"dup", "first"},         {"later", "fallback"},  // only the first section of a name counts
        {"missing", "fallback"},  {"no equals sign", "fallback"},
    };
    for (const auto& [key, expected] : cases) {
        EXPECT_EQ(ReadString(path, key, "fallback"), expected) << key;
    }
    // The fallback loses its trailing blanks too, and a null fallback reads as an empty string.
    EXPECT_EQ(ReadString(path, "missing", "trailing blanks   "), "trailing blanks");
    EXPECT_EQ(ReadString(path, "missing", nullptr), "");
    EXPECT_EQ(ReadString((folder.Path / "absent.ini").string(), "Name", "fallback"), "fallback");
}

TEST(ProfileReaderTest, LongValuesAreCutToTheBuffer) {
    TempFolder folder;
    const std::string path = folder.Write("long.ini", "[Filter]\nName=abcdefghij\n");
    // Eleven is the smallest size that holds all ten characters and the terminator. A size of 5
    // leaves room for "abcd", and fallbacks are cut in the same way.
    EXPECT_EQ(ReadString(path, "Name", "", 11), "abcdefghij");
    EXPECT_EQ(ReadString(path, "Name", "", 5), "abcd");
    EXPECT_EQ(ReadString(path, "missing", "0123456789", 4), "012");
    EXPECT_EQ(GetPrivateProfileStringA("Filter", "Name", "", nullptr, 0, path.c_str()), 0u);
}

TEST(ProfileReaderTest, WideReading) {
    TempFolder folder;
    const std::string path = folder.Write("wide.ini", "[Filter]\nGuid=ab\xE9\n");
    // Widens byte by byte, which is correct only while the temporary path is plain ASCII.
    const std::wstring widePath(path.begin(), path.end());
    WCHAR buffer[8];
    EXPECT_EQ(GetPrivateProfileStringW(L"filter", L"GUID", L"", buffer, 8, widePath.c_str()), 3u);
    EXPECT_EQ(std::wstring(buffer), L"ab\u00E9");
    // A size of 3 leaves two characters and the terminator. The result counts the characters
    // stored, not the full length of the value.
    EXPECT_EQ(GetPrivateProfileStringW(L"Filter", L"Guid", L"", buffer, 3, widePath.c_str()), 2u);
    EXPECT_EQ(std::wstring(buffer), L"ab");
    EXPECT_EQ(GetPrivateProfileStringW(L"Filter", L"none", L"dflt", buffer, 8, widePath.c_str()),
              4u);
    EXPECT_EQ(std::wstring(buffer), L"dflt");
}

// The default replaces a missing key or an empty value, but not text without digits: "spaced
// value" gives 0 and not 7.
TEST(ProfileReaderTest, UnsignedDecimalIntegers) {
    TempFolder folder;
    const std::string path = folder.Write("int.ini", kFile);
    EXPECT_EQ(GetPrivateProfileIntA("Filter", "number", 7, path.c_str()), 42u);
    EXPECT_EQ(GetPrivateProfileIntA("Filter", "missing", 7, path.c_str()), 7u);
    EXPECT_EQ(GetPrivateProfileIntA("Filter", "empty", 7, path.c_str()), 7u);
    EXPECT_EQ(GetPrivateProfileIntA("Filter", "name", 7, path.c_str()), 0u);
    // The number key exists only in [Filter], so asking for it in [Other] gives the default.
    EXPECT_EQ(GetPrivateProfileIntA("Other", "number", 7, path.c_str()), 7u);
}

}  // namespace

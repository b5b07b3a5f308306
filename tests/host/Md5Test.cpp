/*
 * Checks Md5Hex and the Md5 class against known digests. Each Md5Case goes through both
 * parameterized tests, once hashed whole and once fed to Update in pieces, so a failure in the
 * second alone points at the bytes carried over between calls. A separate test covers the lengths
 * at which the padding changes shape.
 */
#include "host/Md5.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

struct Md5Case {
    std::string Input;
    std::string Digest;
};

class Md5Test : public ::testing::TestWithParam<Md5Case> {};

// The test suite of RFC 1321.
INSTANTIATE_TEST_SUITE_P(
    Rfc1321, Md5Test,
    ::testing::Values(
        Md5Case{"", "d41d8cd98f00b204e9800998ecf8427e"},
        Md5Case{"a", "0cc175b9c0f1b6a831c399e269772661"},
        Md5Case{"abc", "900150983cd24fb0d6963f7d28e17f72"},
        Md5Case{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        Md5Case{"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        Md5Case{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                "d174ab98d277d9f5a5611c2c9f419d9f"},
        Md5Case{"1234567890123456789012345678901234567890123456789012345678901234567890123456"
                "7890",
                "57edf4a22be3c955ac49da2e2107b67a"}));

TEST_P(Md5Test, WholeInput) {
    EXPECT_EQ(Md5Hex(GetParam().Input.data(), GetParam().Input.size()), GetParam().Digest);
}

TEST_P(Md5Test, InputInPiecesAcrossBlockBoundaries) {
    const std::string& input = GetParam().Input;
    // Sizes of 63 and 65 drift against the 64-byte block: the 80-byte input in pieces of 63
    // arrives as 63 + 17, so the second Update completes one block and leaves 16 bytes. The empty
    // input reaches FinishHex without any Update.
    for (size_t piece : {1u, 7u, 63u, 64u, 65u}) {
        Md5 md5;
        for (size_t at = 0; at < input.size(); at += piece) {
            md5.Update(input.data() + at, std::min(piece, input.size() - at));
        }
        EXPECT_EQ(md5.FinishHex(), GetParam().Digest) << "pieces of " << piece;
    }
}

TEST(Md5LengthTest, PaddingAroundTheLastBlock) {
    // 55, 56 and 64 bytes end just before, at and after the room for the length field.
    const std::vector<std::pair<size_t, std::string>> cases = {
        {55, "ef1772b6dff9a122358552954ad0df65"},
        {56, "3b0c8ac703f828b04c6c197006d17218"},
        {64, "014842d480b571495a4a0363793f7367"},
    };
    // With 55 bytes the 0x80 marker and the 8-byte length fill the block exactly, 55 + 1 + 8 = 64;
    // one byte more needs another block.
    for (const auto& [size, digest] : cases) {
        const std::string input(size, 'a');
        EXPECT_EQ(Md5Hex(input.data(), input.size()), digest) << size << " bytes";
    }
}

}  // namespace

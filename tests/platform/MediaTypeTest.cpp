// Media-type support: deep copies, comparison, partial matching, format blocks and the task-
// memory free functions.
#include "platform/MediaType.h"
#include "tests/platform/PlatformDoubles.h"

#include <gtest/gtest.h>

namespace {

// Copies, moves, compares and resizes media types whose format block is a separate allocation, and
// checks who owns each block and reference. Blocks are read into vectors, so contents can be
// compared apart from addresses, and a null block reads as empty whatever length is claimed. Where
// a type carries pUnk, a counted object on the stack shows how many records hold it. Such a test
// has to free or clear pUnk before it ends, so that no destructor releases the object once more.
std::vector<BYTE> FormatBytes(const AM_MEDIA_TYPE& mt) {
    return mt.pbFormat ? std::vector<BYTE>(mt.pbFormat, mt.pbFormat + mt.cbFormat)
                       : std::vector<BYTE>();
}

TEST(CMediaTypeTest, NewTypeIsFixedSizeOfOneAndOtherwiseEmpty) {
    CMediaType mt;
    EXPECT_EQ(mt.majortype, GUID_NULL);
    EXPECT_EQ(mt.subtype, GUID_NULL);
    EXPECT_EQ(mt.formattype, GUID_NULL);
    EXPECT_TRUE(mt.bFixedSizeSamples);
    EXPECT_FALSE(mt.bTemporalCompression);
    EXPECT_EQ(mt.lSampleSize, 1u);
    EXPECT_EQ(mt.pUnk, nullptr);
    EXPECT_EQ(mt.cbFormat, 0u);
    EXPECT_EQ(mt.pbFormat, nullptr);
    // A size of zero stands for samples of varying size and clears the fixed-size flag; any other
    // size sets the flag again.
    mt.SetSampleSize(0);
    EXPECT_FALSE(mt.IsFixedSize());
    EXPECT_EQ(mt.GetSampleSize(), 0u);
    mt.SetSampleSize(4096);
    EXPECT_TRUE(mt.IsFixedSize());
    EXPECT_EQ(mt.GetSampleSize(), 4096u);
}

TEST(CMediaTypeTest, CopiesAreDeepAndHoldTheirOwnReference) {
    CountedUnknown unk;
    CMediaType original = MakeType(MEDIATYPE_Video, kSubtypeA, FORMAT_VideoInfo, {1, 2, 3, 4});
    original.pUnk = &unk;
    // Assigning pUnk directly takes no reference, so the one that original will give back is added
    // by hand. The count is now 1.
    unk.AddRef();
    {
        CMediaType copy(original);
        EXPECT_NE(copy.pbFormat, original.pbFormat);
        EXPECT_EQ(FormatBytes(copy), FormatBytes(original));
        EXPECT_EQ(unk.Count, 2);
        // Writing into the copy must leave the original's byte alone, which would fail if the two
        // shared a block.
        copy.pbFormat[0] = 99;
        EXPECT_EQ(original.pbFormat[0], 1);
        EXPECT_NE(copy, original);

        CMediaType assigned;
        assigned = original;
        EXPECT_EQ(assigned, original);
        EXPECT_EQ(unk.Count, 3);
        CMediaType& alias = assigned;
        // An assignment that freed its target first would lose the block it is about to copy. The
        // reference must not change either: the count is 3 here and reaches 4 only with the next
        // copy.
        assigned = alias;  // self-assignment keeps the block
        EXPECT_EQ(FormatBytes(assigned), FormatBytes(original));

        const AM_MEDIA_TYPE& plain = original;
        // Built through the base type, so the constructor taking a plain AM_MEDIA_TYPE is used and
        // not the copy constructor.
        CMediaType fromPlain(plain);
        EXPECT_EQ(fromPlain, original);
        EXPECT_EQ(unk.Count, 4);
    }
    EXPECT_EQ(unk.Count, 1);  // each copy released its reference
    // Frees the contents of a CMediaType whose destructor is still to run. The pointers must be
    // null afterwards, or the destructor would free and release them a second time.
    FreeMediaType(original);
    EXPECT_EQ(unk.Count, 0);
    EXPECT_EQ(original.pUnk, nullptr);
    EXPECT_EQ(original.pbFormat, nullptr);
    EXPECT_EQ(original.cbFormat, 0u);
}

TEST(CMediaTypeTest, MoveLeavesTheSourceEmpty) {
    CMediaType source = MakeType(MEDIATYPE_Audio, kSubtypeB, FORMAT_WaveFormatEx, {5, 6});
    // The address is kept to show that a move hands over the same block instead of copying it.
    BYTE* block = source.pbFormat;
    CMediaType moved(std::move(source));
    EXPECT_EQ(moved.pbFormat, block);
    EXPECT_EQ(source.pbFormat, nullptr);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(source.cbFormat, 0u);
    // The target starts with a block of its own, so the move assignment has something to replace.
    CMediaType target = MakeType(MEDIATYPE_Video, kSubtypeA, FORMAT_VideoInfo, {9});
    target = std::move(moved);
    EXPECT_EQ(target.pbFormat, block);
    EXPECT_EQ(*target.Subtype(), kSubtypeB);
}

struct EqualityCase {
    const char* Name;
    CMediaType Other;
    bool Equal;
};

TEST(CMediaTypeTest, EqualityComparesTypesAndFormatBlocks) {
    const CMediaType base = MakeType(MEDIATYPE_Video, kSubtypeA, FORMAT_VideoInfo, {1, 2, 3});
    // Differs from base only in the sample size and the compression flag, which comparison
    // ignores.
    CMediaType otherFlags = base;
    otherFlags.SetSampleSize(0);
    otherFlags.SetTemporalCompression(TRUE);
    const EqualityCase cases[] = {
        {"Same", MakeType(MEDIATYPE_Video, kSubtypeA, FORMAT_VideoInfo, {1, 2, 3}), true},
        {"SampleFlagsDoNotCount", otherFlags, true},
        {"Major", MakeType(MEDIATYPE_Audio, kSubtypeA, FORMAT_VideoInfo, {1, 2, 3}), false},
        {"Subtype", MakeType(MEDIATYPE_Video, kSubtypeB, FORMAT_VideoInfo, {1, 2, 3}), false},
        {"FormatType", MakeType(MEDIATYPE_Video, kSubtypeA, FORMAT_VideoInfo2, {1, 2, 3}), false},
        {"FormatLength", MakeType(MEDIATYPE_Video, kSubtypeA, FORMAT_VideoInfo, {1, 2}), false},
        {"FormatBytes", MakeType(MEDIATYPE_Video, kSubtypeA, FORMAT_VideoInfo, {1, 2, 4}), false},
        {"NoFormat", MakeType(MEDIATYPE_Video, kSubtypeA, FORMAT_VideoInfo), false},
    };
    for (const EqualityCase& c : cases) {
        // Each pair is compared in both orders and through the free function, since all three have
        // to agree.
        EXPECT_EQ(base == c.Other, c.Equal) << c.Name;
        EXPECT_EQ(c.Other == base, c.Equal) << c.Name;
        EXPECT_EQ(MediaTypesEqual(base, c.Other), c.Equal) << c.Name;
    }
    // Two empty blocks are equal whatever the pointers.
    CMediaType a = MakeType(MEDIATYPE_Video, kSubtypeA, FORMAT_VideoInfo);
    CMediaType b = a;
    b.AllocFormatBuffer(0);
    EXPECT_EQ(a, b);
}

// Partial is a property of the row's type alone; Matches is the outcome of holding it against the
// complete type in the test.
struct PartialCase {
    const char* Name;
    GUID Major, Sub, Format;
    std::vector<BYTE> Bytes;
    bool Partial;
    bool Matches;
};

TEST(CMediaTypeTest, PartialTypesMatchAnythingInTheirNullMembers) {
    const CMediaType complete = MakeType(MEDIATYPE_Audio, kSubtypeB, FORMAT_WaveFormatEx, {7, 8});
    // A null member matches anything and a set one has to be equal. A format type given without
    // bytes matches on the type alone, while bytes that are given count: {7, 8} fits and {7, 9}
    // does not. The type called Complete is not partial but still matches, being equal in every
    // member.
    const PartialCase cases[] = {
        {"AllNull", GUID_NULL, GUID_NULL, GUID_NULL, {}, true, true},
        {"MajorOnly", MEDIATYPE_Audio, GUID_NULL, GUID_NULL, {}, true, true},
        {"OtherMajor", MEDIATYPE_Video, GUID_NULL, GUID_NULL, {}, true, false},
        {"SubtypeOnly", GUID_NULL, kSubtypeB, GUID_NULL, {}, true, true},
        {"OtherSubtype", MEDIATYPE_Audio, kSubtypeA, GUID_NULL, {}, true, false},
        {"NoFormatType", MEDIATYPE_Audio, kSubtypeB, GUID_NULL, {}, true, true},
        {"FormatTypeWithoutBlock", GUID_NULL, GUID_NULL, FORMAT_WaveFormatEx, {}, true, true},
        {"FormatBlockEqual", GUID_NULL, GUID_NULL, FORMAT_WaveFormatEx, {7, 8}, true, true},
        {"FormatBlockDiffers", GUID_NULL, GUID_NULL, FORMAT_WaveFormatEx, {7, 9}, true, false},
        {"Complete", MEDIATYPE_Audio, kSubtypeB, FORMAT_WaveFormatEx, {7, 8}, false, true},
        {"CompleteOther", MEDIATYPE_Audio, kSubtypeB, FORMAT_VideoInfo, {}, false, false},
    };
    for (const PartialCase& c : cases) {
        CMediaType partial = MakeType(c.Major, c.Sub, c.Format, c.Bytes);
        EXPECT_EQ(partial.IsPartiallySpecified(), c.Partial) << c.Name;
        // The call is not symmetric: the complete type is the object and the one with open members
        // is the argument.
        EXPECT_EQ(complete.MatchesPartial(partial), c.Matches) << c.Name;
    }
}

TEST(CMediaTypeTest, FormatBlockOperations) {
    CMediaType mt;
    BYTE* block = mt.AllocFormatBuffer(6);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(mt.FormatLength(), 6u);
    EXPECT_EQ(FormatBytes(mt), std::vector<BYTE>(6, 0));
    for (BYTE i = 0; i < 6; ++i) {
        block[i] = static_cast<BYTE>(i + 1);
    }
    // Resizing may move the block, so the pointer in block must not be used from here on.
    ASSERT_NE(mt.ReallocFormatBuffer(9), nullptr);
    // Growing from 6 to 9 bytes keeps the old content and fills the three new bytes with zero;
    // shrinking to 2 below keeps the first two.
    EXPECT_EQ(FormatBytes(mt), (std::vector<BYTE>{1, 2, 3, 4, 5, 6, 0, 0, 0}));
    ASSERT_NE(mt.ReallocFormatBuffer(2), nullptr);
    EXPECT_EQ(FormatBytes(mt), (std::vector<BYTE>{1, 2}));

    const BYTE bytes[] = {0xAA, 0xBB, 0xCC};
    EXPECT_TRUE(mt.SetFormat(bytes, 3));
    EXPECT_EQ(FormatBytes(mt), (std::vector<BYTE>{0xAA, 0xBB, 0xCC}));
    EXPECT_FALSE(mt.SetFormat(nullptr, 4));  // nothing to copy: the old block stays
    EXPECT_EQ(FormatBytes(mt), (std::vector<BYTE>{0xAA, 0xBB, 0xCC}));
    // A null source with length zero is a valid request for no format, unlike the null source with
    // a length above, and removes the block.
    EXPECT_TRUE(mt.SetFormat(nullptr, 0));
    EXPECT_EQ(mt.Format(), nullptr);
    EXPECT_EQ(mt.FormatLength(), 0u);

    mt.AllocFormatBuffer(4);
    mt.ResetFormatBuffer();
    EXPECT_EQ(mt.Format(), nullptr);
    EXPECT_EQ(mt.FormatLength(), 0u);
}

TEST(MediaTypeFunctionsTest, CopyCreateAndDeleteInTaskMemory) {
    CountedUnknown unk;
    CMediaType source = MakeType(MEDIATYPE_Video, kSubtypeA, FORMAT_VideoInfo, {1, 2, 3});
    source.pUnk = &unk;
    unk.AddRef();

    AM_MEDIA_TYPE target;
    ASSERT_EQ(CopyMediaType(&target, &source), S_OK);
    EXPECT_TRUE(MediaTypesEqual(target, source));
    EXPECT_NE(target.pbFormat, source.pbFormat);
    EXPECT_EQ(unk.Count, 2);
    FreeMediaType(target);
    EXPECT_EQ(unk.Count, 1);

    // Here the record itself is allocated too, so it needs DeleteMediaType, where FreeMediaType
    // would release only its contents.
    AM_MEDIA_TYPE* created = CreateMediaType(&source);
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(MediaTypesEqual(*created, source));
    EXPECT_EQ(unk.Count, 2);
    DeleteMediaType(created);
    EXPECT_EQ(unk.Count, 1);
    DeleteMediaType(nullptr);

    EXPECT_EQ(CopyMediaType(nullptr, &source), E_POINTER);
    EXPECT_EQ(CopyMediaType(&target, nullptr), E_POINTER);
    EXPECT_EQ(CreateMediaType(nullptr), nullptr);
    // The reference is dropped by hand on the next line. With pUnk still set, the destructor of
    // source would release it again and take the count below zero.
    source.pUnk = nullptr;
    unk.Release();
}

// A record that claims a format length but holds no block is copied as having no format, and
// compares equal only to another without a block.
TEST(MediaTypeFunctionsTest, LengthWithoutBlockIsReadAsNoFormat) {
    // Assigning to the plain struct copies only the members, and the temporary frees its own block
    // afterwards. It works here because no format bytes are given.
    AM_MEDIA_TYPE broken = MakeType(MEDIATYPE_Video, kSubtypeA, FORMAT_VideoInfo);
    broken.cbFormat = 64;
    broken.pbFormat = nullptr;
    AM_MEDIA_TYPE copy;
    ASSERT_EQ(CopyMediaType(&copy, &broken), S_OK);
    EXPECT_EQ(copy.cbFormat, 0u);
    EXPECT_EQ(copy.pbFormat, nullptr);
    CMediaType deep(broken);
    EXPECT_EQ(deep.FormatLength(), 0u);
    CMediaType withBlock = MakeType(MEDIATYPE_Video, kSubtypeA, FORMAT_VideoInfo);
    withBlock.AllocFormatBuffer(64);
    // Both records claim 64 bytes, so a comparison that trusted the length would read through the
    // null pointer.
    EXPECT_FALSE(MediaTypesEqual(broken, withBlock));
    FreeMediaType(copy);
}

}  // namespace

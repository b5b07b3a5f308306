// The AC-3 byte swap, the AAC access-unit splitter and the unit durations.
#include "realmedia/splitter/AudioPackets.h"
#include "tests/support/CaseName.h"
#include "realmedia/writer/RMWriter.h"

#include <gtest/gtest.h>

namespace {

using rmtest::AacPayload;
using rmtest::Bytes;
using rmtest::Filler;

TEST(Ac3Swap, ExchangesEveryWordAndLeavesAnOddLastByte) {
    const Bytes stored{0x0B, 0x77, 0x12, 0x34, 0x56};
    Bytes bytes = stored;
    SwapBytePairs(bytes.data(), bytes.size());
    EXPECT_EQ(bytes, (Bytes{0x77, 0x0B, 0x34, 0x12, 0x56}));
    SwapBytePairs(bytes.data(), bytes.size());
    EXPECT_EQ(bytes, stored) << "swapping twice restores the bytes";

    Bytes one{0xAA};
    SwapBytePairs(one.data(), one.size());
    EXPECT_EQ(one, Bytes{0xAA});
    SwapBytePairs(nullptr, 4);  // nothing to swap, nothing touched
}

// The units' bytes as SplitAacUnits finds them in the payload.
std::vector<Bytes> UnitBytes(const Bytes& payload) {
    std::vector<Bytes> units;
    for (const AacUnit& unit : SplitAacUnits(payload.data(), payload.size())) {
        EXPECT_LE(unit.Offset + unit.Size, payload.size());
        units.emplace_back(payload.begin() + static_cast<ptrdiff_t>(unit.Offset),
                           payload.begin() + static_cast<ptrdiff_t>(unit.Offset + unit.Size));
    }
    return units;
}

TEST(AacSplit, CutsThePayloadAtItsUnitSizesWithoutReadingTheHeaderField) {
    const std::vector<Bytes> units{Filler(256, 1), Filler(128, 2)};
    // Header field 0x0020, sizes 0x0100 and 0x0080, then 384 bytes.
    const Bytes payload = AacPayload(units, 0x0020);
    ASSERT_EQ(payload.size(), 6u + 384u);
    EXPECT_EQ(UnitBytes(payload), units);
    // Whatever the header field says.
    EXPECT_EQ(UnitBytes(AacPayload(units, 0xFFFF)), units);
    EXPECT_EQ(UnitBytes(AacPayload(units, 0x0000)), units);
}

TEST(AacSplit, ManySmallUnits) {
    std::vector<Bytes> units;
    for (uint32_t i = 0; i < 20; ++i) {
        units.push_back(Filler(3 + i, i + 1));
    }
    EXPECT_EQ(UnitBytes(AacPayload(units)), units);
}

struct AacEdgeCase {
    std::string Name;
    Bytes Payload;
    std::vector<Bytes> Units;
};

class AacSplitEdges : public ::testing::TestWithParam<AacEdgeCase> {};

TEST_P(AacSplitEdges, NeverReadsOutsideThePayload) {
    EXPECT_EQ(UnitBytes(GetParam().Payload), GetParam().Units);
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Prefix(Bytes bytes, size_t count) {
    bytes.resize(count);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AacSplitEdges,
    ::testing::Values(
        AacEdgeCase{"EmptyPayload", {}, {}}, AacEdgeCase{"HeaderFieldOnly", {0x00, 0x10}, {}},
        // Three bytes: the one after the header field cannot hold a size.
        AacEdgeCase{"OneByteAfterTheHeaderField", {0x00, 0x10, 0x05}, {}},
        AacEdgeCase{"SizeWithoutUnitBytes", AacPayload({}, 0x10, std::vector<WORD>{0x0004}), {}},
        // The second size claims more than is left: that unit is dropped, the first goes out.
        AacEdgeCase{"OverrunningUnitIsDropped",
                    Concat(AacPayload({}, 0x20, std::vector<WORD>{4, 100}), Filler(10, 5)),
                    {Prefix(Filler(10, 5), 4)}},
        AacEdgeCase{"UnitOneByteTooLong",
                    Concat(AacPayload({}, 0x20, std::vector<WORD>{4, 7}), Filler(10, 5)),
                    {Prefix(Filler(10, 5), 4)}},
        // The first unit overruns: it and every unit after it are dropped.
        AacEdgeCase{"OverrunFirstUnitDropsAll",
                    Concat(AacPayload({}, 0x20, std::vector<WORD>{50}), Filler(10, 5)),
                    {}},
        // Sizes of 0 are read until the payload ends; each is an empty unit.
        AacEdgeCase{"ZeroSizes", Bytes{0x00, 0x10, 0x00, 0x00, 0x00, 0x00}, {{}, {}}}),
    CaseName());

struct DurationCase {
    std::string Name;
    DWORD SampleRate;
    size_t ConfigSize;
    REFERENCE_TIME Expected;
};

class AacDuration : public ::testing::TestWithParam<DurationCase> {};

TEST_P(AacDuration, Is1024SamplesDoubledForLongConfigurations) {
    EXPECT_EQ(AacUnitDuration(GetParam().SampleRate, GetParam().ConfigSize), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Rates, AacDuration,
                         ::testing::Values(DurationCase{"R22050", 22050, 2, 464399},
                                           DurationCase{"R22050Sbr", 22050, 5, 928798},
                                           DurationCase{"R24000", 24000, 2, 426666},
                                           DurationCase{"R24000Sbr", 24000, 3, 853332},
                                           DurationCase{"R32000", 32000, 0, 320000},
                                           DurationCase{"R32000Sbr", 32000, 5, 640000},
                                           DurationCase{"R44100", 44100, 2, 232199},
                                           DurationCase{"R44100Sbr", 44100, 5, 464398},
                                           DurationCase{"R48000", 48000, 2, 213333},
                                           DurationCase{"R48000Sbr", 48000, 4, 426666},
                                           DurationCase{"RateZeroHasNoDuration", 0, 2, 0}),
                         CaseName());

}  // namespace

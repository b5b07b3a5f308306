/*
 * Checks how a buffered reader over an asynchronous source seeks, caches and reports ends and
 * failures. Most tests open a known byte pattern through a shared fixture, then compare the
 * delivered bytes with a kept copy and the source's call log with the expected fetches. The log is
 * what tells a cached answer from a fetched one. The expected fetches are windows of 2048 bytes
 * that start at the first byte needed and are cut at the end of the source. Separate tests cover
 * construction from sources with odd lengths and positions beyond 4 GiB.
 */
#include "splitter/BaseSplitterFile.h"
#include "tests/support/CaseName.h"
#include "tests/support/MemoryAsyncReader.h"
#include "tests/support/SparseAsyncReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>

namespace {

using Call = MemoryAsyncReader::SyncReadCall;

// With i * 7 alone the pattern would repeat every 256 bytes; the i / 256 term shifts each block by
// one. Offset 0 holds 0 and offset 2048 holds 8, so bytes taken from the wrong window show up. The
// pattern repeats after 65536 bytes.
std::vector<BYTE> Counting(size_t size) {
    std::vector<BYTE> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<BYTE>(i * 7 + i / 256);
    }
    return bytes;
}

// A reader over `size` counting bytes, opened and ready.
class ReaderTest : public ::testing::Test {
protected:
    void Open(std::vector<BYTE> bytes) {
        // The copy has to be taken before the move below, which hands the bytes to the source.
        Data = bytes;
        Source = MemoryAsyncReader::Create(std::move(bytes));
        // Starts as a failure, so a constructor that forgot to set the result would not pass.
        HRESULT hr = E_UNEXPECTED;
        File = std::make_unique<CBaseSplitterFile>(Source.Get(), hr);
        ASSERT_EQ(hr, S_OK);
    }
    void Open(size_t size) { Open(Counting(size)); }

    std::vector<BYTE> Data;
    ComRef<MemoryAsyncReader> Source;
    std::unique_ptr<CBaseSplitterFile> File;
};

// Total and Available are what the source claims, whatever its 1000 real bytes; LengthResult is
// what its length query returns. Only a positive total that is fully available is accepted.
struct LengthCase {
    const char* Name;
    LONGLONG Total;
    LONGLONG Available;
    HRESULT LengthResult;
    HRESULT Expected;
};

class ReaderConstruction : public ::testing::TestWithParam<LengthCase> {};

TEST_P(ReaderConstruction, RefusesSourcesWhoseLengthIsNotKnownAndWhole) {
    const LengthCase& c = GetParam();
    auto source = MemoryAsyncReader::Create(Counting(1000));
    source->SetReportedLength(c.Total, c.Available);
    source->FailLength(c.LengthResult);
    // No case expects S_FALSE, so a result left untouched by the constructor fails the test.
    HRESULT hr = S_FALSE;
    {
        // The inner block ends the reader's life before the last reference count is checked. The
        // count is 2 for refused sources as well, so the destructor has a reference to release in
        // every case.
        CBaseSplitterFile file(source.Get(), hr);
        EXPECT_EQ(hr, c.Expected);
        EXPECT_EQ(source->RefCount(), 2u) << "the reader holds one reference";
        if (hr == S_OK) {
            EXPECT_EQ(file.TotalLength(), c.Total);
            EXPECT_EQ(file.BytesLeft(), c.Total);
        }
    }
    EXPECT_EQ(source->RefCount(), 1u) << "the destructor releases it";
}

INSTANTIATE_TEST_SUITE_P(Lengths, ReaderConstruction,
                         ::testing::Values(LengthCase{"Whole", 1000, 1000, S_OK, S_OK},
                                           LengthCase{"StillArriving", 1000, 600, S_OK, E_FAIL},
                                           LengthCase{"Empty", 0, 0, S_OK, E_FAIL},
                                           LengthCase{"EmptyButAvailable", 0, 1000, S_OK, E_FAIL},
                                           LengthCase{"Negative", -1, -1, S_OK, E_FAIL},
                                           LengthCase{"LengthFails", 1000, 1000, E_UNEXPECTED,
                                                      E_FAIL}),
                         CaseName());

TEST(ReaderConstructionNull, NullReaderIsUnexpectedAndReadsSayNoInterface) {
    HRESULT hr = S_OK;
    // The object still exists after a failed construction, so a later read has to answer with an
    // error of its own and not touch the missing source.
    CBaseSplitterFile file(nullptr, hr);
    EXPECT_EQ(hr, E_UNEXPECTED);
    BYTE b = 0;
    EXPECT_EQ(file.Read(&b, 1), E_NOINTERFACE);
}

TEST_F(ReaderTest, SeekClampsToTheSource) {
    Open(100);
    File->Seek(-5);
    EXPECT_EQ(File->Tell(), 0);
    EXPECT_EQ(File->BytesLeft(), 100);
    File->Seek(110);
    EXPECT_EQ(File->Tell(), 100);
    EXPECT_EQ(File->BytesLeft(), 0);
    EXPECT_EQ(Source->CallCount(), 0u) << "Seek reads nothing";
}

TEST_F(ReaderTest, ReadPastTheEndDeliversWhatThereIsAndSaysSFalse) {
    Open(100);
    // Four of the 100 bytes remain, so the request for 10 is cut to 4 before it reaches the
    // source, and S_FALSE marks the short delivery.
    File->Seek(96);
    BYTE buffer[10] = {};
    EXPECT_EQ(File->Read(buffer, 10), S_FALSE);
    EXPECT_EQ(File->Tell(), 100);
    EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 4),
              std::vector<BYTE>(Data.begin() + 96, Data.end()));
    EXPECT_EQ(Source->Calls(), (std::vector<Call>{{96, 4, S_OK}}));
}

TEST_F(ReaderTest, LargeReadGoesStraightThroughAndOnlyItsTailIsCached) {
    Open(20000);
    // The fetches start at the position itself, unaligned: 3000, then 5048, then 7096. Two full
    // windows cover 4096 of the 5000 bytes, and the remaining 904 come from the third.
    File->Seek(3000);
    std::vector<BYTE> buffer(5000);
    ASSERT_EQ(File->Read(buffer.data(), 5000), S_OK);
    EXPECT_EQ(buffer, std::vector<BYTE>(Data.begin() + 3000, Data.begin() + 8000));
    EXPECT_EQ(Source->Calls(),
              (std::vector<Call>{{3000, 2048, S_OK}, {5048, 2048, S_OK}, {7096, 2048, S_OK}}));
    // 904 of the last window were delivered; the following bytes come from the cache.
    std::vector<BYTE> next(100);
    ASSERT_EQ(File->Read(next.data(), 100), S_OK);
    EXPECT_EQ(next, std::vector<BYTE>(Data.begin() + 8000, Data.begin() + 8100));
    EXPECT_EQ(Source->CallCount(), 3u);
}

TEST_F(ReaderTest, CacheWindowIsShortNearTheEnd) {
    Open(5000);
    // The first 2048 bytes end at 4048, where 452 are still wanted. Only 952 bytes remain in the
    // source, so the window is cut to that.
    File->Seek(2000);
    std::vector<BYTE> buffer(2500);
    ASSERT_EQ(File->Read(buffer.data(), 2500), S_OK);
    EXPECT_EQ(Source->Calls(), (std::vector<Call>{{2000, 2048, S_OK}, {4048, 952, S_OK}}));
    EXPECT_EQ(buffer, std::vector<BYTE>(Data.begin() + 2000, Data.begin() + 4500));
}

TEST_F(ReaderTest, ReadRunningPastTheWindowFetchesFromTheFirstUncachedByte) {
    Open(10000);
    BYTE small[10];
    ASSERT_EQ(File->Read(small, 10), S_OK);  // window 0..2048
    // Of the 100 bytes at 2000, 48 are in the window and 52 are not. The second fetch must
    // therefore start at 2048, not at 2000.
    File->Seek(2000);
    std::vector<BYTE> buffer(100);
    ASSERT_EQ(File->Read(buffer.data(), 100), S_OK);
    EXPECT_EQ(buffer, std::vector<BYTE>(Data.begin() + 2000, Data.begin() + 2100));
    EXPECT_EQ(Source->Calls(), (std::vector<Call>{{0, 2048, S_OK}, {2048, 2048, S_OK}}));
}

TEST_F(ReaderTest, CacheSurvivesSeek) {
    Open(10000);
    BYTE bytes[8];
    ASSERT_EQ(File->Read(bytes, 8), S_OK);
    // Both 1500 and 3 lie inside the window that the first read fetched at 0, so one call to the
    // source serves all three reads, backwards as well as forwards.
    File->Seek(1500);
    ASSERT_EQ(File->Read(bytes, 8), S_OK);
    EXPECT_EQ(bytes[0], Data[1500]);
    File->Seek(3);
    ASSERT_EQ(File->Read(bytes, 8), S_OK);
    EXPECT_EQ(bytes[0], Data[3]);
    EXPECT_EQ(Source->CallCount(), 1u);
    // Outside the window: a new window starting exactly at the position, not aligned.
    File->Seek(4001);
    ASSERT_EQ(File->Read(bytes, 8), S_OK);
    EXPECT_EQ(Source->Calls().back(), (Call{4001, 2048, S_OK}));
}

TEST_F(ReaderTest, TypedReadsAreBigEndian) {
    // Seven bytes feed one read of each width: 0x00000102 is 258, 0xFFFE is 65534, and 0x7F is the
    // last. The next read finds nothing and gives S_FALSE.
    Open(std::vector<BYTE>{0x00, 0x00, 0x01, 0x02, 0xFF, 0xFE, 0x7F});
    DWORD u32 = 0;
    WORD u16 = 0;
    BYTE u8 = 0;
    ASSERT_EQ(File->ReadU32BE(u32), S_OK);
    ASSERT_EQ(File->ReadU16BE(u16), S_OK);
    ASSERT_EQ(File->ReadU8(u8), S_OK);
    EXPECT_EQ(u32, 258u);
    EXPECT_EQ(u16, 65534u);
    EXPECT_EQ(u8, 0x7F);
    EXPECT_EQ(File->ReadU8(u8), S_FALSE);
}

TEST_F(ReaderTest, PeekDoesNotMoveTheLogicalPosition) {
    Open(std::vector<BYTE>{0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02});
    EXPECT_EQ(File->PeekU32BE(), 0xDEADBEEFu);
    EXPECT_EQ(File->Tell(), 0);
    EXPECT_EQ(File->BytesLeft(), 6);
    DWORD value = 0;
    ASSERT_EQ(File->ReadU32BE(value), S_OK);
    EXPECT_EQ(value, 0xDEADBEEFu);
    EXPECT_EQ(File->Tell(), 4);
    // Two bytes before the end there is nothing to peek at.
    EXPECT_EQ(File->PeekU32BE(), 0u);
    EXPECT_EQ(File->Tell(), 4);
    // The peek that found too few bytes must not have used them up: both can still be read.
    WORD last = 0;
    ASSERT_EQ(File->ReadU16BE(last), S_OK);
    EXPECT_EQ(last, 0x0102);
}

TEST_F(ReaderTest, NullBufferIsRefusedEvenForZeroBytes) {
    Open(10);
    BYTE b = 0;
    // The pointer is checked before the count, so null fails even when nothing would be written,
    // while a valid buffer with a count of zero succeeds without a call to the source.
    EXPECT_EQ(File->Read(nullptr, 0), E_POINTER);
    EXPECT_EQ(File->Read(&b, 0), S_OK);
    EXPECT_EQ(Source->CallCount(), 0u);
}

// The count picks the path: 16 is less than a window and goes through the cache, while 3000 is
// more than 2048 and starts with a direct read. S_FALSE is a COM success code, so it checks that
// anything but S_OK stops the read.
struct FailureCase {
    const char* Name;
    LONGLONG Count;  // bytes asked for at position 3000
    HRESULT Failure;
};

class ReaderFailure : public ReaderTest, public ::testing::WithParamInterface<FailureCase> {};

// A failed call that scribbled over the buffer must leave nothing the cache would serve later.
TEST_P(ReaderFailure, UpstreamFailureIsReturnedUnchangedAndNotCached) {
    const FailureCase& c = GetParam();
    Open(10000);
    BYTE head[8];
    ASSERT_EQ(File->Read(head, 8), S_OK);  // a window at 0 is cached
    // Calls are counted from 0. The read above used call 0 for its window, so the failure hits the
    // first fetch at 3000.
    Source->FailSyncRead(1, c.Failure, true);
    File->Seek(3000);
    std::vector<BYTE> buffer(static_cast<size_t>(c.Count));
    EXPECT_EQ(File->Read(buffer.data(), c.Count), c.Failure);

    // Position 0 would show damage to the window cached before the failure, and 3000 would show
    // bytes kept from the failed call. Both reads must succeed, as only the one call was set to
    // fail.
    for (LONGLONG at : {LONGLONG{0}, LONGLONG{3000}}) {
        File->Seek(at);
        ASSERT_EQ(File->Read(buffer.data(), c.Count), S_OK);
        EXPECT_EQ(buffer, std::vector<BYTE>(Data.begin() + at, Data.begin() + at + c.Count))
            << "at " << at;
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, ReaderFailure,
                         ::testing::Values(FailureCase{"CacheFill", 16, E_FAIL},
                                           FailureCase{"DirectRead", 3000, E_UNEXPECTED},
                                           FailureCase{"FillEndsEarly", 16, S_FALSE}),
                         CaseName());

TEST_F(ReaderTest, ShortUpstreamReadEndsTheReadAndIsNotServedLater) {
    Open(10000);
    // The first call delivers just 10 bytes of its window, fewer than the 16 asked for. The read
    // after seeking back must fetch again, which makes two calls, and not rely on the incomplete
    // window.
    Source->ShortenSyncRead(0, 10);
    BYTE buffer[16];
    EXPECT_EQ(File->Read(buffer, 16), S_FALSE);
    File->Seek(0);
    ASSERT_EQ(File->Read(buffer, 16), S_OK);
    EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 16),
              std::vector<BYTE>(Data.begin(), Data.begin() + 16));
    EXPECT_EQ(Source->CallCount(), 2u);
}

}  // namespace

namespace {

TEST(ReaderBeyond4GiB, PositionsTheCacheAndTheEndKeepAll64Bits) {
    // A source of a little more than 4 GiB, counting bytes across the 4 GiB mark and at its end.
    constexpr LONGLONG k4GiB = LONGLONG{1} << 32;
    const LONGLONG size = k4GiB + 5000;
    // The pattern starts 2048 bytes below the mark and its 7048 bytes run exactly to the end of
    // the source, 5000 above the mark.
    const LONGLONG placedAt = k4GiB - 2048;
    const std::vector<BYTE> placed = Counting(7048);
    auto source = SparseAsyncReader::Create({.Size = size, .Pieces = {{placedAt, placed}}});
    HRESULT hr = E_UNEXPECTED;
    CBaseSplitterFile file(source.Get(), hr);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(file.TotalLength(), size);
    // Reads at an absolute position and checks the result, the bytes and the new position.
    // Positions must not lie below placedAt, as the expected bytes are found at the distance from
    // it. At size - 4 a count of 10 delivers 4. The 0xAA fill makes bytes that were not written
    // stand out.
    const auto expectBytes = [&](LONGLONG at, LONGLONG count, HRESULT result) {
        std::vector<BYTE> got(static_cast<size_t>(count), 0xAA);
        file.Seek(at);
        EXPECT_EQ(file.ReadBytes(got.data(), count), result) << at;
        const auto from = placed.begin() + static_cast<std::ptrdiff_t>(at - placedAt);
        const LONGLONG delivered = std::min(count, size - at);
        EXPECT_TRUE(std::equal(from, from + static_cast<std::ptrdiff_t>(delivered), got.begin()))
            << at;
        EXPECT_EQ(file.Tell(), at + delivered);
    };

    expectBytes(k4GiB - 10, 20, S_OK);
    // Inside the windows those reads left, across the mark and beyond it: no read of the source.
    uint64_t before = source->BytesRead();
    // The read at 10 below the mark left a window reaching to 2038 above it, so 500 to 600 is
    // already cached.
    expectBytes(k4GiB + 500, 100, S_OK);
    EXPECT_EQ(source->BytesRead(), before);
    // This lies outside that window and starts a new one at 3000 above the mark, cut to the last
    // 2000 bytes, which then also serves the read at 3500.
    expectBytes(k4GiB + 3000, 10, S_OK);
    before = source->BytesRead();
    expectBytes(k4GiB + 3500, 100, S_OK);
    EXPECT_EQ(source->BytesRead(), before);
    // Straight through and past the window, then the end of the source.
    expectBytes(k4GiB - 2000, 5000, S_OK);
    expectBytes(size - 4, 10, S_FALSE);
    // Cut to 32 bits this target would be 5010, a valid position near the start, so the clamp has
    // to compare all 64 bits.
    file.Seek(size + 10);
    EXPECT_EQ(file.Tell(), size);
    EXPECT_EQ(file.BytesLeft(), 0);
    // Two bytes of the value lie below the mark and two above. Its first byte is at 2048 - 2 =
    // 2046 in the placed pattern, and 4998 bytes are left after it.
    file.Seek(k4GiB - 2);
    DWORD value = 0;
    ASSERT_EQ(file.ReadU32BE(value), S_OK);
    const size_t i = 2046;
    EXPECT_EQ(value, (DWORD{placed[i]} << 24) | (DWORD{placed[i + 1]} << 16) |
                         (DWORD{placed[i + 2]} << 8) | placed[i + 3]);
    EXPECT_EQ(file.BytesLeft(), size - k4GiB - 2);
}

}  // namespace

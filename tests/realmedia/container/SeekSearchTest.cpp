// The search of the data for the start of a run, on its own (no filter, no threads): on every file
// of the table it lands where the whole index does, for targets spread over the file, and reads
// the same packets of the start's chunk as a run from the whole index's entry would; where the
// table says so it leaves the target to the scan. What it reads is bounded, whatever the size.
#include "realmedia/container/RMSeekSearch.h"
#include "tests/support/SeekFiles.h"
#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using namespace rmsplittest;
using rmtest::FirstChunkRun;

struct Opened {
    ComRef<MemoryAsyncReader> Reader;
    std::unique_ptr<CRMFile> File;
    RMSeekLayout Layout;
};

Opened Open(const Bytes& bytes) {
    Opened o;
    o.Reader = MemoryAsyncReader::Create(bytes);
    HRESULT hr = E_FAIL;
    o.File = std::make_unique<CRMFile>(o.Reader.Get(), hr);
    EXPECT_TRUE(SUCCEEDED(hr));
    const std::optional<RMSeekLayout> layout = RMSeekLayoutOf(*o.File);
    EXPECT_TRUE(layout);
    if (layout) {
        o.Layout = *layout;
    }
    return o;
}

// What the search read from the reader: the bytes its SyncRead calls asked for.
LONGLONG BytesAskedFor(const MemoryAsyncReader& reader) {
    const auto calls = reader.Calls();
    return std::accumulate(calls.begin(), calls.end(), LONGLONG{0},
                           [](LONGLONG sum, const auto& call) { return sum + call.Length; });
}

class SeekSearch : public ::testing::TestWithParam<SeekFile> {};

TEST_P(SeekSearch, LandsWhereTheWholeIndexDoesOrLeavesTheTargetToTheScan) {
    const SeekFile& c = GetParam();
    const std::optional<Bytes> bytes = c.Make();
    ASSERT_TRUE(bytes) << "the file could not be made";
    const WholeScan whole = ScanOnThisThread(*bytes);
    ASSERT_FALSE(whole.Entries.empty());
    Opened o = Open(*bytes);
    ASSERT_TRUE(o.File);
    size_t found = 0;
    for (DWORD target : TargetsOf(c, whole)) {
        SCOPED_TRACE("target " + std::to_string(target) + " ms");
        o.Reader->ClearCalls();
        const RMSeekResult result = SearchRMSeekPoint(*o.File, o.Layout, target);
        EXPECT_LE(BytesAskedFor(*o.Reader.Get()), kRMSeekMaxBytes);
        if (c.Expect == SearchExpect::Finds) {
            ASSERT_EQ(result.Outcome, RMSeekOutcome::Found);
        } else if (c.Expect == SearchExpect::FallsBack) {
            EXPECT_NE(result.Outcome, RMSeekOutcome::Found);
        }
        if (result.Outcome != RMSeekOutcome::Found) {
            EXPECT_NE(result.Outcome, RMSeekOutcome::Interrupted);
            continue;
        }
        ++found;
        const DemuxStart want = whole.StartAt(REFERENCE_TIME{target} * 10000);
        const DemuxStart got = DemuxStartAt(result.Point);
        ASSERT_EQ(got.Chunk, want.Chunk);
        EXPECT_EQ(got.ResumePos, want.ResumePos);
        EXPECT_EQ(FirstChunkRun(*o.File, got), FirstChunkRun(*o.File, want))
            << "the searched run reads its chunk as the index's run does";
    }
    if (c.Expect == SearchExpect::MayFind) {
        EXPECT_GT(found, 0u) << "the damage leaves most targets to the search";
    }
}

INSTANTIATE_TEST_SUITE_P(Files, SeekSearch, ::testing::ValuesIn(SeekFiles()), CaseName());

// The same file at two sizes: the search reads about the same (and never more than its bound) to
// land where the whole index does, at targets spread over each.
TEST(SeekSearchCost, TheBytesReadStayBoundedAsTheFileGrows) {
    LONGLONG most[2] = {0, 0};
    const DWORD rounds[2] = {1500, 12000};  // 60 s (9 MB) and 480 s (73 MB)
    for (int size = 0; size < 2; ++size) {
        const Bytes bytes = WriterFile({.Rounds = rounds[size]});
        const WholeScan whole = ScanOnThisThread(bytes);
        Opened o = Open(bytes);
        for (DWORD target : SpreadTargets(whole)) {
            SCOPED_TRACE(std::to_string(bytes.size()) + " bytes, target " + std::to_string(target) +
                         " ms");
            o.Reader->ClearCalls();
            const LONGLONG before = o.File->BytesFetched();
            const RMSeekResult result = SearchRMSeekPoint(*o.File, o.Layout, target);
            ASSERT_EQ(result.Outcome, RMSeekOutcome::Found);
            EXPECT_EQ(DemuxStartAt(result.Point).ResumePos,
                      whole.StartAt(REFERENCE_TIME{target} * 10000).ResumePos);
            const LONGLONG read = BytesAskedFor(*o.Reader.Get());
            EXPECT_EQ(read, o.File->BytesFetched() - before);
            most[size] = std::max(most[size], read);
        }
    }
    std::printf("most bytes one search read: %lld (9 MB file), %lld (73 MB file)\n",
                static_cast<long long>(most[0]), static_cast<long long>(most[1]));
    EXPECT_LE(most[0], kRMSeekMaxBytes);
    EXPECT_LE(most[1], kRMSeekMaxBytes);
}

TEST(SeekSearchInterruption, AnInterruptionEndsTheSearchBeforeItsNextRead) {
    const Bytes bytes = WriterFile({});
    Opened o = Open(bytes);
    for (int asks : {1, 4, 20}) {
        SCOPED_TRACE("interrupted at ask " + std::to_string(asks));
        int asked = 0;
        size_t readsThen = 0;
        const RMSeekResult result = SearchRMSeekPoint(*o.File, o.Layout, 9000, [&] {
            if (++asked < asks) {
                return false;
            }
            readsThen = o.Reader->CallCount();
            return true;
        });
        EXPECT_EQ(result.Outcome, RMSeekOutcome::Interrupted);
        EXPECT_EQ(asked, asks);
        EXPECT_EQ(o.Reader->CallCount(), readsThen) << "nothing read after the interruption";
    }
}

}  // namespace

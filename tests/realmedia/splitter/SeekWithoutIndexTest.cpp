// A seek on a just-opened file without an index, in the in-process graph: on every file of the
// table each pin receives exactly the samples of the run that the whole index places (the same
// file with its scan ended before the seek), for targets spread over the file. Where the table
// says the search of the data decides, the run's start came from it; where it says the search
// leaves the target to the scan, the run waited for the scan and still landed there.
#include "realmedia/splitter/RMSplitter.h"
#include "tests/support/SeekFiles.h"
#include "tests/support/CaseName.h"
#include "tests/support/Watchdog.h"
#include "host/graph/Graph.h"
#include "tests/support/GraphWait.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace rmsplittest;

constexpr DWORD kScanWaitMs = static_cast<DWORD>(kGraphWait.count());

// The filter, telling how it placed its last run.
class PlacingSplitter : public CRMSplitter {
public:
    explicit PlacingSplitter(HRESULT* phr) : CRMSplitter(nullptr, phr) {}
    using CRMSplitter::RunStartFrom;
    void ScanToTheEnd() {
        if (Scan) {
            Scan->Begin();
        }
        EXPECT_TRUE(WaitForIndexScan(kScanWaitMs));
    }
    std::atomic<int> LastFrom{-1};

protected:
    void RunStartFound(RunStartFrom from) override { LastFrom = static_cast<int>(from); }
};

using From = PlacingSplitter::RunStartFrom;

struct Played {
    std::vector<std::vector<SinkEvent>> Samples;  // per pin
    int From = -1;
};

// Opens the file, seeks while stopped and runs to the end: the first run starts at `target`.
// With `wholeIndex` the scan has read the whole file first.
Played PlayFrom(const Bytes& bytes, REFERENCE_TIME target, bool wholeIndex) {
    Played played;
    HRESULT hr = S_OK;
    auto filter = ComRef<PlacingSplitter>::Adopt(new PlacingSplitter(&hr));
    filter->NonDelegatingAddRef();
    auto reader = MemoryAsyncReader::Create(bytes);
    Graph graph;
    EXPECT_EQ(graph.AddFilter(filter.Get()), S_OK);
    EXPECT_EQ(graph.ConnectSource(reader.Get()), S_OK);
    EXPECT_EQ(graph.ConnectOutputs({.Sink = {.Mode = SinkMode::Digest}}), S_OK);
    if (wholeIndex) {
        filter->ScanToTheEnd();
    }
    EXPECT_EQ(graph.SeekTo(target), S_OK);
    EXPECT_EQ(graph.Run(), S_OK);
    EXPECT_TRUE(graph.WaitForEndOfStream(kGraphWait));
    for (SinkFilter* sink : graph.Sinks()) {
        played.Samples.push_back(OfKind(sink->Events(), SinkEventKind::Sample));
    }
    played.From = filter->LastFrom;
    return played;
}

// A few of the targets, spread over the list.
std::vector<DWORD> Some(const std::vector<DWORD>& targets) {
    std::vector<DWORD> some;
    for (size_t i = 0; i < targets.size(); i += std::max<size_t>(1, targets.size() / 4)) {
        some.push_back(targets[i]);
    }
    return some;
}

class SeekWithoutIndex : public ::testing::TestWithParam<SeekFile> {};

TEST_P(SeekWithoutIndex, EveryPinGetsTheSamplesOfTheRunTheWholeIndexPlaces) {
    const SeekFile& c = GetParam();
    const std::optional<Bytes> bytes = c.Make();
    ASSERT_TRUE(bytes) << "the file could not be made";
    const WholeScan whole = ScanOnThisThread(*bytes);
    Watchdog dog;
    for (DWORD target : Some(TargetsOf(c, whole))) {
        SCOPED_TRACE("target " + std::to_string(target) + " ms");
        dog.Progress("a run placed by the whole index, to " + std::to_string(target) + " ms");
        const Played expected = PlayFrom(*bytes, REFERENCE_TIME{target} * 10000, true);
        EXPECT_EQ(expected.From, static_cast<int>(From::ScanEntries));
        dog.Progress("a run on a just-opened file, to " + std::to_string(target) + " ms");
        const Played got = PlayFrom(*bytes, REFERENCE_TIME{target} * 10000, false);
        if (c.Expect == SearchExpect::Finds) {
            EXPECT_EQ(got.From, static_cast<int>(From::Search));
        } else if (c.Expect == SearchExpect::FallsBack) {
            EXPECT_EQ(got.From, static_cast<int>(From::ScanWait));
        }
        size_t samples = 0;
        for (const auto& pin : expected.Samples) {
            samples += pin.size();
        }
        EXPECT_GT(samples, 0u);
        ASSERT_EQ(got.Samples.size(), expected.Samples.size());
        for (size_t pin = 0; pin < got.Samples.size(); ++pin) {
            EXPECT_EQ(got.Samples[pin], expected.Samples[pin]) << "pin " << pin;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, SeekWithoutIndex, ::testing::ValuesIn(SeekFiles()), CaseName());

}  // namespace

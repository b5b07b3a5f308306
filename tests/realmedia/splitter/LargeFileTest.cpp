// The splitter on files beyond 4 GiB, sparse layouts served by SparseAsyncReader: a seek lands on
// the video key frame at or before its target (where ffmpeg's rule puts it), before and after
// the 4 GiB mark, through the file's index (whose 32-bit offsets wrapped) or the one the scan
// builds, and plays on with the samples a run from the start gives.
#include "realmedia/splitter/RMSplitter.h"
#include "tests/support/CaseName.h"
#include "tests/support/LargeRMFile.h"
#include "tests/support/SparseAsyncReader.h"
#include "tests/support/Watchdog.h"
#include "host/graph/Graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using rmtest::LargeLayout;
using rmtest::LargeRMFile;
using rmtest::LargeRMPacket;

constexpr std::chrono::milliseconds kLargeWait{60000};
constexpr REFERENCE_TIME kMs = 10000;

// A sample as a pin delivered it, at its time in the file.
struct Sample {
    REFERENCE_TIME Start = 0;
    bool Sync = false;
    LONG Length = 0;
    std::string Md5;

    bool operator==(const Sample&) const = default;
    friend void PrintTo(const Sample& s, std::ostream* os) {
        *os << s.Start / kMs << " ms" << (s.Sync ? " sync" : "") << ", " << s.Length << " bytes";
    }
};

struct Played {
    std::map<int, std::vector<Sample>> Pins;  // 0 video, 1 audio
    std::vector<RMIndexEntry> Index;          // the container's, once any scan has ended
};

// Connects the file to a new splitter, seeks while stopped when `startMs` is given (as rmsplit
// dump --start does), and runs it to the end of every pin.
Played RunFile(const LargeRMFile& file, std::optional<DWORD> startMs) {
    Played run;
    HRESULT hr = S_OK;
    CUnknown* unknown = CRMSplitter::CreateInstance(nullptr, &hr);
    EXPECT_EQ(hr, S_OK);
    ComRef<IBaseFilter> filter;
    EXPECT_EQ(unknown->NonDelegatingQueryInterface(IID_IBaseFilter,
                                                   reinterpret_cast<void**>(filter.Out())),
              S_OK);
    auto* splitter = static_cast<CRMSplitter*>(unknown);
    ComRef<SparseAsyncReader> reader = SparseAsyncReader::Create(file.File);
    Graph graph;
    EXPECT_EQ(graph.AddFilter(filter.Get()), S_OK);
    EXPECT_EQ(graph.ConnectSource(reader.Get()), S_OK);
    EXPECT_EQ(graph.ConnectOutputs({.Sink = {.Mode = SinkMode::Digest}}), S_OK);
    EXPECT_EQ(graph.ConnectedPins(), (std::vector<int>{0, 1}));
    if (startMs) {
        EXPECT_EQ(graph.SeekTo(REFERENCE_TIME{*startMs} * kMs), S_OK);
    }
    EXPECT_EQ(graph.Run(), S_OK);
    EXPECT_TRUE(graph.WaitForEndOfStream(kLargeWait));
    for (int pin : graph.ConnectedPins()) {
        REFERENCE_TIME segment = 0;
        for (const SinkEvent& e : graph.Sink(pin)->Events()) {
            if (e.Kind == SinkEventKind::Segment) {
                segment = e.Start;
            } else if (e.Kind == SinkEventKind::Sample) {
                run.Pins[pin].push_back({e.Start + segment, e.IsSyncPoint, e.Length, e.Md5});
            }
        }
    }
    EXPECT_TRUE(splitter->WaitForIndexScan(static_cast<DWORD>(kLargeWait.count())));
    run.Index = splitter->Container()->IndexEntries;
    graph.Teardown();
    return run;
}

// The samples of `from` at or after `ms`: in these files, those of the packets from the key
// frame at `ms` on (the audio 50 ms before it lies before it in the file).
std::map<int, std::vector<Sample>> From(const std::map<int, std::vector<Sample>>& from, DWORD ms) {
    std::map<int, std::vector<Sample>> out;
    for (const auto& [pin, samples] : from) {
        for (const Sample& s : samples) {
            if (s.Start >= REFERENCE_TIME{ms} * kMs) {
                out[pin].push_back(s);
            }
        }
    }
    return out;
}

// The times and key frames of the file's packets from `first` on, per pin: what a run from
// there must deliver.
std::map<int, std::vector<std::pair<REFERENCE_TIME, bool>>> PacketTimes(const LargeRMFile& file,
                                                                        LONGLONG first) {
    std::map<int, std::vector<std::pair<REFERENCE_TIME, bool>>> out;
    for (const LargeRMPacket& p : file.Packets) {
        if (p.Offset >= first) {
            out[p.Stream].emplace_back(REFERENCE_TIME{p.TimestampMs} * kMs, p.Key);
        }
    }
    return out;
}

std::map<int, std::vector<std::pair<REFERENCE_TIME, bool>>> TimesOf(const Played& run) {
    std::map<int, std::vector<std::pair<REFERENCE_TIME, bool>>> out;
    for (const auto& [pin, samples] : run.Pins) {
        for (const Sample& s : samples) {
            out[pin].emplace_back(s.Start, s.Sync);
        }
    }
    return out;
}

struct LayoutCase {
    std::string Name;
    rmtest::LargeRMParams Params;
    friend void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.Name; }
};

class LargeFileSeek : public ::testing::TestWithParam<LayoutCase> {
protected:
    void SetUp() override { File = rmtest::BuildLargeRMFile(GetParam().Params); }

    // Where a run from the start of the second stretch reads: a key frame beyond 4 GiB.
    void ExpectSecondStretchBeyond4GiB() {
        const LargeRMPacket& key = rmtest::KeyFrameAtOrBefore(File, File.SecondStretchMs);
        ASSERT_EQ(key.Offset, File.SecondStretch);
        ASSERT_GT(key.Offset, rmtest::k4GiB);
    }

    // The index the run used, the file's or the scan's: one entry per key frame, at its
    // position, 4 GiB and more in the file included.
    void ExpectIndexOfEveryKeyFrame(const Played& run) {
        std::vector<std::pair<DWORD, LONGLONG>> want, got;
        for (const LargeRMPacket& p : File.Packets) {
            if (p.Stream == 0 && p.Key) {
                want.emplace_back(p.TimestampMs, p.Offset);
            }
        }
        for (const RMIndexEntry& e : run.Index) {
            got.emplace_back(e.TimestampMs, e.FileOffset);
        }
        EXPECT_EQ(got, want);
    }

    // Each seek starts on the key frame at or before its target, with the samples `reference`
    // (a run from an earlier key frame) delivers from there.
    void ExpectSeeksLand(std::initializer_list<DWORD> targets, const Played& reference) {
        for (DWORD target : targets) {
            SCOPED_TRACE("seek to " + std::to_string(target) + " ms");
            const LargeRMPacket& key = rmtest::KeyFrameAtOrBefore(File, target);
            const Played seek = RunFile(File, target);
            ASSERT_FALSE(seek.Pins.at(0).empty());
            EXPECT_EQ(seek.Pins.at(0).front().Start, REFERENCE_TIME{key.TimestampMs} * kMs);
            EXPECT_EQ(seek.Pins, From(reference.Pins, key.TimestampMs));
        }
    }

    Watchdog Dog{std::chrono::seconds(300)};
    LargeRMFile File;
};

// Both stretches through two data chunks with skipped chunks between them: every seek is
// checked against a run from the start.
class SkippedChunksSeek : public LargeFileSeek {};

TEST_P(SkippedChunksSeek, LandsOnTheKeyFrameAtOrBeforeItsTargetWithTheSamplesOfAWholeRun) {
    ExpectSecondStretchBeyond4GiB();
    const Played whole = RunFile(File, std::nullopt);
    ASSERT_EQ(TimesOf(whole), PacketTimes(File, 0)) << "a run from the start plays every packet";
    ExpectIndexOfEveryKeyFrame(whole);
    const DWORD second = File.SecondStretchMs;
    // Inside the first stretch, at the end of the first, on a key frame beyond 4 GiB, between
    // two of them, after the last.
    ExpectSeeksLand({DWORD{1730}, second - 1, second + 1000, second + 1730, File.LastMs + 5000},
                    whole);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SkippedChunksSeek,
    ::testing::Values(LayoutCase{"ThroughTheScan", {.Layout = LargeLayout::SkippedChunks}},
                      LayoutCase{"ThroughAWrappedIndex",
                                 {.Layout = LargeLayout::SkippedChunks, .Index = true}}),
    CaseName());

// One data chunk across the 4 GiB mark: its middle is 4 GiB of packets no pin takes, so runs
// start in the second stretch (a run from the start would read all of it). A run from the
// first key frame there gives every packet of the stretch; the other seeks are checked
// against it.
class WrappedChunkSeek : public LargeFileSeek {};

TEST_P(WrappedChunkSeek, LandsOnTheKeyFrameAtOrBeforeItsTargetBeyond4GiB) {
    ExpectSecondStretchBeyond4GiB();
    const Played stretch = RunFile(File, File.SecondStretchMs);
    ASSERT_EQ(TimesOf(stretch), PacketTimes(File, File.SecondStretch));
    ExpectIndexOfEveryKeyFrame(stretch);
    const DWORD second = File.SecondStretchMs;
    ExpectSeeksLand({second + 1000, second + 1730, File.LastMs + 5000}, stretch);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, WrappedChunkSeek,
    ::testing::Values(LayoutCase{"ThroughTheScan", {.Layout = LargeLayout::WrappedChunk}},
                      LayoutCase{"ThroughTheScanWithFfmpegsSize",
                                 {.Layout = LargeLayout::WrappedChunk, .SizeExcess = 10}},
                      LayoutCase{"ThroughAWrappedIndex",
                                 {.Layout = LargeLayout::WrappedChunk, .Index = true}}),
    CaseName());

}  // namespace

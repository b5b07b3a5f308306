// A file without an index played in the in-process graph while its index scan is held at a
// chosen packet by a HoldingAsyncReader: the streaming thread's reads are never held, so the
// scan's are. Shared by the scan tests and the lost-wakeup tests of the wait for the scan.
#pragma once

#include "realmedia/container/RMIndexScan.h"
#include "realmedia/splitter/RMSplitter.h"
#include "tests/support/TestStreams.h"
#include "tests/support/WholeIndex.h"
#include "tests/support/HoldingAsyncReader.h"
#include "tests/support/MemoryAsyncReader.h"
#include "tests/support/Watchdog.h"
#include "host/graph/Graph.h"
#include "tests/support/GraphWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace rmsplittest {

constexpr DWORD kScanWaitMs = static_cast<DWORD>(kGraphWait.count());
constexpr DWORD kScanRounds = 200;      // video at i * 100 ms, audio 50 ms later
constexpr DWORD kPropsMs = 60000;       // a cut download's properties: longer than the data
constexpr DWORD kLastPacketMs = 19950;  // the last audio packet

// The filter with the test's seams: the streaming thread is exempt from holds, the waits for the
// scan and its end, and the scan's wait for its turn, call hooks, and the search of the data can
// be told to decide nothing, so that every seek the scan has not passed waits for it. Set the
// hooks before the scan begins (before the first run).
class ScanSplitter : public CRMSplitter {
public:
    explicit ScanSplitter(HRESULT* phr) : CRMSplitter(nullptr, phr) {
        ScanWaitingForTurn = [this] {
            if (OnWaitingForTurn) {
                OnWaitingForTurn();
            }
        };
    }
    // The scan calls OnWaitingForTurn: it ends before that goes.
    ~ScanSplitter() override {
        ExitStreamingThread();
        Scan.reset();
    }
    bool InitDemux() override {
        if (Holder) {
            Holder->ExemptThisThread();
        }
        return CRMSplitter::InitDemux();
    }
    // As the first run would, for a filter outside a graph.
    void BeginScan() { Scan->Begin(); }
    HoldingAsyncReader* Holder = nullptr;  // not owned
    std::function<void()> OnWaitingForIndex;
    std::function<void()> OnEndingIndexScan;
    bool SearchTheData = true;               // set before the graph runs
    std::function<void()> OnWaitingForTurn;  // on the scan thread

protected:
    RMSeekResult SearchData(REFERENCE_TIME rt) override {
        return SearchTheData ? CRMSplitter::SearchData(rt) : RMSeekResult{};
    }
    void WaitingForIndex() override {
        if (OnWaitingForIndex) {
            OnWaitingForIndex();
        }
    }
    void EndingIndexScan() override {
        if (OnEndingIndexScan) {
            OnEndingIndexScan();
        }
    }
};

// Video stream 0 (a key frame every fifth packet) and audio stream 1, interleaved, each packet
// larger than the reader's cache, so that the scan reads every header with a SyncRead of its
// own, at the packet's offset.
inline rmtest::RMWriter ScanFile() {
    rmtest::RMWriter w;
    w.FileHeader().Properties({.DurationMs = kPropsMs});
    w.MediaProperties(VideoStream(0, {.FourCC = "RV20"}));
    w.MediaProperties(AudioStream(1, {.CodecId = "cook"}));
    std::vector<rmtest::PacketParams> packets;
    for (DWORD i = 0; i < kScanRounds; ++i) {
        packets.push_back(WholeFrame(0, i * 100, rmtest::Filler(3000, i), i % 5 == 0));
        packets.push_back(AudioPacket(1, i * 100 + 50, rmtest::Filler(3000, i + 7)));
    }
    w.Data({.Packets = packets});
    return w;
}

// Where a run to `targetMs` starts with the whole index: the latest video key frame at or
// before it, as a time in ms.
inline DWORD KeyFrameAtOrBefore(const rmtest::RMWriter& w, DWORD targetMs) {
    DWORD found = 0;
    for (const rmtest::WrittenPacket& p : w.Packets()) {
        if (p.StreamNumber == 0 && (p.Flags & 2) && p.TimestampMs <= targetMs) {
            found = p.TimestampMs;
        }
    }
    return found;
}

// The graph with the splitter over the held file, every pin connected to a recording sink.
class HeldScanTest : public ::testing::Test {
protected:
    void Open(const rmtest::RMWriter& w, size_t holdAtPacket) {
        Reader = HoldingAsyncReader::Create(w.Build());
        // The read that brings the packet's header begins a few bytes before it.
        HoldOffset =
            static_cast<LONGLONG>(w.Packets()[holdAtPacket].Offset) - RMPacketCursor::kLookBehind;
        Reader->HoldAt(HoldOffset);
        HRESULT hr = S_OK;
        Filter = ComRef<ScanSplitter>::Adopt(new ScanSplitter(&hr));
        Filter->NonDelegatingAddRef();
        Filter->Holder = Reader.Get();
        ASSERT_EQ(hr, S_OK);
        ASSERT_EQ(G.AddFilter(Filter.Get()), S_OK);
        ASSERT_EQ(G.ConnectSource(Reader.Get()), S_OK);
        ASSERT_EQ(G.ConnectOutputs(), S_OK);
    }
    REFERENCE_TIME Duration() {
        LONGLONG d = -1;
        EXPECT_EQ(Filter->GetDuration(&d), S_OK);
        return d;
    }
    // The first sample the video sink received since the last Clear.
    std::optional<SinkEvent> FirstVideoSample() {
        const auto samples = OfKind(G.Sink(0)->Events(), SinkEventKind::Sample);
        return samples.empty() ? std::nullopt : std::optional(samples.front());
    }
    // For the tests that hold the streaming thread's reads too: lets every held read go, then
    // ends the graph (and with it the scan) before the hooks' state goes.
    void ReleaseAllAndTeardown() {
        Dog.Progress("the teardown");
        Reader->ReleaseHold();
        Reader->ReleaseExemptHold();
        G.Teardown();
    }

    Watchdog Dog;
    Graph G;
    ComRef<HoldingAsyncReader> Reader;
    ComRef<ScanSplitter> Filter;
    LONGLONG HoldOffset = 0;
};

}  // namespace rmsplittest

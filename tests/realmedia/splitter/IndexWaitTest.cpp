// Lost wakeups in the streaming thread's wait for the index scan: a run whose start the scan has
// not yet decided (and a search of the data could not: here it is told to decide nothing) sleeps
// until the scan passes that start, the scan ends, or a command (a new seek, Stop's exit)
// arrives. Each wake is given while the thread sleeps and, for the scan's
// own wakes, in the window between its last look at the scan and its sleep, through the
// WaitingForIndex seam. A lost wake leaves the run asleep: the wait for its samples fails after
// its limit, or the watchdog ends the program.
#include "tests/realmedia/splitter/ScanFixture.h"
#include "tests/support/CaseName.h"
#include "tests/support/GraphWait.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace rmsplittest;

constexpr REFERENCE_TIME kMs = 10000;
constexpr size_t kHeldPacket = 200;   // video at 10 000 ms
constexpr size_t kLaterPacket = 320;  // video at 16 000 ms

enum class Wake { ScanPasses, ScanEnds, NewSeek, Stop };
enum class Window { Sleeping, Closing };

struct WaitCase {
    std::string Name;
    Wake By;
    Window At;
    DWORD TargetMs;  // the seek the run waits for
};

class IndexWait : public HeldScanTest, public ::testing::WithParamInterface<WaitCase> {
protected:
    // Gives the wake; for the scan's wakes, returns once the scan has given it.
    void GiveWake(const rmtest::RMWriter& w) {
        switch (GetParam().By) {
            case Wake::ScanPasses:
                Reader->MoveHold(static_cast<LONGLONG>(w.Packets()[kLaterPacket].Offset));
                EXPECT_TRUE(Reader->WaitUntilHeld(kGraphWait));
                break;
            case Wake::ScanEnds:
                Reader->ReleaseHold();
                EXPECT_TRUE(Filter->WaitForIndexScan(kScanWaitMs));
                break;
            case Wake::NewSeek:
                EXPECT_EQ(G.SeekTo(5300 * kMs), S_OK);
                break;
            case Wake::Stop:
                EXPECT_EQ(G.Stop(), S_OK);
                break;
        }
    }
};

TEST_P(IndexWait, TheWakeEndsTheWaitForTheScan) {
    const WaitCase& c = GetParam();
    const rmtest::RMWriter w = ScanFile();
    ASSERT_NO_FATAL_FAILURE(Open(w, kHeldPacket));
    Filter->SearchTheData = false;
    CAMEvent waiting(TRUE);
    std::atomic<bool> firstWait{true};
    Filter->OnWaitingForIndex = [&] {
        if (!firstWait.exchange(false)) {
            return;
        }
        if (c.At == Window::Closing) {
            GiveWake(w);  // before the thread sleeps: the wake must be kept
        }
        waiting.Set();
    };
    ASSERT_EQ(G.Run(), S_OK);
    ASSERT_TRUE(Reader->WaitUntilHeld(kGraphWait));
    ASSERT_TRUE(G.WaitForEndOfStream(kGraphWait));
    G.ClearSinks();
    ASSERT_EQ(G.SeekTo(REFERENCE_TIME{c.TargetMs} * kMs), S_OK);
    Dog.Progress("the wait for the scan");
    ASSERT_TRUE(waiting.Wait(kScanWaitMs));
    if (c.At == Window::Sleeping) {
        GiveWake(w);
    }
    Dog.Progress("the run after the wake");
    if (c.By == Wake::Stop) {
        EXPECT_EQ(G.Sink(0)->Counts().Samples, 0u) << "the waiting run sent nothing";
        Reader->ReleaseHold();
        ASSERT_TRUE(Filter->WaitForIndexScan(kScanWaitMs)) << "the scan survives Stop";
        return;
    }
    ASSERT_TRUE(G.WaitForEndOfStream(kGraphWait)) << "the wake was lost";
    const DWORD target = c.By == Wake::NewSeek ? 5300 : c.TargetMs;
    const auto first = FirstVideoSample();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Start,
              (REFERENCE_TIME{KeyFrameAtOrBefore(w, target)} - REFERENCE_TIME{target}) * kMs);
    Reader->ReleaseHold();
}

INSTANTIATE_TEST_SUITE_P(
    Wakes, IndexWait,
    ::testing::Values(WaitCase{"ScanPassesWhileSleeping", Wake::ScanPasses, Window::Sleeping,
                               13700},
                      WaitCase{"ScanPassesInTheWindow", Wake::ScanPasses, Window::Closing, 13700},
                      WaitCase{"ScanEndsWhileSleeping", Wake::ScanEnds, Window::Sleeping, 50000},
                      WaitCase{"ScanEndsInTheWindow", Wake::ScanEnds, Window::Closing, 50000},
                      WaitCase{"NewSeekWhileSleeping", Wake::NewSeek, Window::Sleeping, 13700},
                      WaitCase{"StopWhileSleeping", Wake::Stop, Window::Sleeping, 13700}),
    CaseName());

}  // namespace

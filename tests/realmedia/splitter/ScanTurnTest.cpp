// Lost wakeups in the index scan's wait for its turn to read: the scan sleeps while the
// streaming thread claims the source, until the streaming thread yields it (a wait of its own, or
// its end) or the scan is cancelled. Each wake is given while the scan sleeps and, through its
// WaitingForTurn seam, in the window between its last look at the turn and its sleep; the turn
// also changes while a read of the scan is under way. Here the test claims and yields the turn
// as the streaming thread would, except for the streaming thread's exit, which is the filter's
// own. A lost wake leaves the scan asleep: the wait for its end fails after its limit, or the
// watchdog ends the program.
#include "realmedia/splitter/IndexScan.h"
#include "tests/realmedia/splitter/ScanFixture.h"
#include "tests/support/CaseName.h"
#include "tests/support/GraphWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using namespace rmsplittest;

constexpr REFERENCE_TIME kMs = 10000;
constexpr size_t kHeldPacket = 100;  // a read of the scan, held while the turn changes

enum class Window { Sleeping, Closing };

// A scan of the scan file over a holding reader, the guest of a turn of the test's own.
class ScanTurnTest : public ::testing::Test {
protected:
    void SetUp() override {
        Bytes = Written.Build();
        Reader = HoldingAsyncReader::Create(Bytes);
        HRESULT hr = E_FAIL;
        File = std::make_unique<CRMFile>(Reader.Get(), hr);
        ASSERT_TRUE(SUCCEEDED(hr));
        Scan = std::make_unique<CIndexScan>(*File, Turn,
                                            CIndexScan::Owner{[] {},
                                                              [this](DWORD largestMs) {
                                                                  Largest = largestMs;
                                                                  Finished.Set();
                                                              },
                                                              [this] { WaitingForTurn(); }});
        ReadsBefore = Reader->OtherReads();  // the container's own, opening the file
    }
    void TearDown() override {
        Dog.Progress("the teardown");
        Reader->ReleaseHold();
        Scan.reset();
    }
    // On the scan thread: the scan found the turn claimed.
    void WaitingForTurn() {
        Waiting.Set();
        if (++Waits == 1 && InWindow) {
            InWindow();
        }
    }
    size_t ScanReads() const { return Reader->OtherReads() - ReadsBefore; }
    // The scan ran to the end and found what a whole scan finds.
    void ExpectWholeScan() {
        Dog.Progress("the rest of the scan");
        ASSERT_TRUE(Scan->WaitUntilEnded(kScanWaitMs)) << "the wake was lost";
        ASSERT_TRUE(Finished.Check()) << "ended without reading the whole data";
        EXPECT_EQ(Largest, kLastPacketMs);
        EXPECT_TRUE(SameEntries(File->IndexEntries, ScanOnThisThread(Bytes).Entries));
    }

    Watchdog Dog;
    const rmtest::RMWriter Written = ScanFile();
    std::vector<BYTE> Bytes;
    ComRef<HoldingAsyncReader> Reader;
    std::unique_ptr<CRMFile> File;
    SourceTurn Turn;
    std::unique_ptr<CIndexScan> Scan;
    size_t ReadsBefore = 0;
    std::atomic<DWORD> Largest{0};
    CAMEvent Finished{TRUE};
    CAMEvent Waiting{TRUE};
    std::atomic<int> Waits{0};
    std::function<void()> InWindow;  // run in the first wait's window; set before Begin
    CAMEvent Given{TRUE};
};

enum class Wake { TurnComes, Cancel };

struct WakeCase {
    std::string Name;
    Wake By;
    Window At;
};

class TurnWakes : public ScanTurnTest, public ::testing::WithParamInterface<WakeCase> {
protected:
    // Gives the wake from the test's thread.
    void GiveWake() {
        if (GetParam().By == Wake::TurnComes) {
            Turn.Cede();
        } else {
            Scan->RequestCancel();
        }
    }
};

// The source is claimed from before the scan begins, so the scan's first read already waits;
// the turn coming must let it read the whole data, a cancel must end it at once without a read.
TEST_P(TurnWakes, TheWakeEndsTheWaitForTheTurn) {
    const WakeCase& c = GetParam();
    if (c.At == Window::Closing) {
        // The scan thread is held in its window until the test thread has given the wake.
        InWindow = [this] { EXPECT_TRUE(Given.Wait(kScanWaitMs)); };
    }
    Turn.Claim();
    Scan->Begin();
    Dog.Progress("the scan's first wait for its turn");
    ASSERT_TRUE(Waiting.Wait(kScanWaitMs));
    EXPECT_EQ(ScanReads(), 0u) << "a read while the source was claimed";
    GiveWake();
    Given.Set();
    if (c.By == Wake::TurnComes) {
        ExpectWholeScan();
        EXPECT_EQ(Waits.load(), 1);
        return;
    }
    Dog.Progress("the cancel");
    Scan->Cancel();
    EXPECT_TRUE(Scan->WaitUntilEnded(0));
    EXPECT_FALSE(Finished.Check()) << "a cancelled scan changes no duration";
    EXPECT_EQ(ScanReads(), 0u);
    EXPECT_TRUE(File->IndexEntries.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Wakes, TurnWakes,
    ::testing::Values(WakeCase{"TurnComesWhileSleeping", Wake::TurnComes, Window::Sleeping},
                      WakeCase{"TurnComesInTheWindow", Wake::TurnComes, Window::Closing},
                      WakeCase{"CancelWhileSleeping", Wake::Cancel, Window::Sleeping},
                      WakeCase{"CancelInTheWindow", Wake::Cancel, Window::Closing}),
    CaseName());

struct ReadCase {
    std::string Name;
    bool YieldedAgain;  // the turn comes back before the read ends
};

class TurnDuringARead : public ScanTurnTest, public ::testing::WithParamInterface<ReadCase> {};

// The streaming thread claims the source while a read of the scan is under way (held here, as a
// slow device would hold it): the scan ends that read, and makes no other until the turn comes
// back; when it has come back by the end of the read, the scan reads on without sleeping.
TEST_P(TurnDuringARead, TheScanEndsItsReadAndWaitsUntilTheTurnComesBack) {
    Reader->HoldAt(static_cast<LONGLONG>(Written.Packets()[kHeldPacket].Offset));
    Scan->Begin();
    Dog.Progress("the held read");
    ASSERT_TRUE(Reader->WaitUntilHeld(kGraphWait));
    Turn.Claim();
    if (GetParam().YieldedAgain) {
        Turn.Cede();
    }
    const size_t reads = ScanReads();
    Reader->ReleaseHold();
    if (GetParam().YieldedAgain) {
        ExpectWholeScan();
        EXPECT_EQ(Waits.load(), 0) << "the scan slept although the source was free";
        return;
    }
    Dog.Progress("the wait after the held read");
    ASSERT_TRUE(Waiting.Wait(kScanWaitMs));
    EXPECT_EQ(ScanReads(), reads) << "a read while the source was claimed";
    Turn.Cede();
    ExpectWholeScan();
}

INSTANTIATE_TEST_SUITE_P(Reads, TurnDuringARead,
                         ::testing::Values(ReadCase{"Claimed", false},
                                           ReadCase{"ClaimedAndYielded", true}),
                         CaseName());

// The filter's own streaming thread holds the source (its read held) while the scan waits for
// its turn; Stop ends the thread, whose end must give the scan its turn, while the scan sleeps or
// in its window.
class ExitWakes : public HeldScanTest, public ::testing::WithParamInterface<Window> {
protected:
    void TearDown() override { ReleaseAllAndTeardown(); }
    // Once the streaming thread's read is held, stops the graph on a thread of its own, lets the
    // streaming thread go and returns once Stop has.
    void StopWhileTheStreamingThreadReads() {
        ASSERT_TRUE(Reader->WaitUntilExemptHeld(kGraphWait));
        std::thread stopper([this] { EXPECT_EQ(G.Stop(), S_OK); });
        Reader->ReleaseExemptHold();
        stopper.join();
    }

    CAMEvent Waiting{TRUE};
    std::atomic<bool> FirstWait{true};
};

TEST_P(ExitWakes, TheStreamingThreadsEndGivesTheScanItsTurn) {
    const rmtest::RMWriter w = ScanFile();
    ASSERT_NO_FATAL_FAILURE(Open(w, 0));
    Reader->ReleaseHold();  // the scan's reads are not held here
    Reader->HoldExemptAt(static_cast<LONGLONG>(w.Packets()[300].Offset));
    const Window window = GetParam();
    Filter->OnWaitingForTurn = [this, window] {
        if (!FirstWait.exchange(false)) {
            return;
        }
        Waiting.Set();
        if (window == Window::Closing) {
            StopWhileTheStreamingThreadReads();  // before the scan sleeps: the wake is kept
        }
    };
    ASSERT_EQ(G.Run(), S_OK);
    Dog.Progress("the scan's wait for its turn");
    ASSERT_TRUE(Waiting.Wait(kScanWaitMs));
    if (window == Window::Sleeping) {
        Dog.Progress("the stop");
        StopWhileTheStreamingThreadReads();
    }
    Dog.Progress("the scan after the streaming thread's end");
    ASSERT_TRUE(Filter->WaitForIndexScan(kScanWaitMs)) << "the wake was lost";
    EXPECT_EQ(Duration(), kLastPacketMs * kMs);
    EXPECT_TRUE(
        SameEntries(Filter->Container()->IndexEntries, ScanOnThisThread(w.Build()).Entries));
}

INSTANTIATE_TEST_SUITE_P(Wakes, ExitWakes, ::testing::Values(Window::Sleeping, Window::Closing),
                         [](const ::testing::TestParamInfo<Window>& param) {
                             return param.param == Window::Sleeping ? "WhileSleeping"
                                                                    : "InTheWindow";
                         });

}  // namespace

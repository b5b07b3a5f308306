// Sinks that behave as renderers: samples held while paused and, while running, until the
// graph's clock reaches their time; released at once by a flush or Stop. Times are checked only
// as lower bounds on the clock the sinks use, never as durations of the machine.

#include "tests/host/GraphFixture.h"
#include "host/graph/SteadyClock.h"
#include "tests/support/GraphWait.h"

#include <future>
#include <mutex>

namespace {

constexpr REFERENCE_TIME kMillisecond = 10000;
// A run start so far ahead that every sample of a running sink is still held.
constexpr REFERENCE_TIME kFarAhead = 1000LL * 10000000;

class RendererSinkTest : public GraphFixture {
protected:
    // Renderer sinks on both pins, pin 0 noting the clock's time whenever it lets a sample go.
    void ConnectRenderers(bool withClock) {
        OutputPlan plan;
        plan.Sink.Renderer = true;
        plan.Pins[0].Sink = plan.Sink;
        plan.Pins[0].Sink->OnSample = [this](const SinkEvent&, const BYTE*, LONG) {
            std::lock_guard<std::mutex> lock(ReleasedLock);
            Released.push_back(SteadyClock::Now());
        };
        Connect(plan);
        if (withClock) {
            TheGraph.SetClock(Clock.Get());
        }
        ASSERT_EQ(TheGraph.Pause(), S_OK);
    }

    std::future<HRESULT> PushAsync(SinkEvent sample) {
        return std::async(std::launch::async, [this, sample] { return Filter->Push(0, sample); });
    }

    static bool Finished(std::future<HRESULT>& push) {
        return push.wait_for(kGraphWait) == std::future_status::ready;
    }

    std::vector<REFERENCE_TIME> ReleaseTimes() {
        std::lock_guard<std::mutex> lock(ReleasedLock);
        return Released;
    }

    SinkFilter* Sink() { return TheGraph.Sink(0); }

    ComRef<SteadyClock> Clock = SteadyClock::Create();
    std::mutex ReleasedLock;
    std::vector<REFERENCE_TIME> Released;
};

TEST_F(RendererSinkTest, RunningLetsEachSampleGoNoEarlierThanItsTimeOnTheClock) {
    ConnectRenderers(true);
    // Starting a little ahead, so that even the sample at 0 has to wait.
    const REFERENCE_TIME runStart = SteadyClock::Now() + 20 * kMillisecond;
    ASSERT_EQ(TheGraph.Run(runStart), S_OK);
    const std::vector<REFERENCE_TIME> starts = {0, 15 * kMillisecond, 5 * kMillisecond,
                                                40 * kMillisecond, -30 * kMillisecond};
    for (REFERENCE_TIME start : starts) {
        ASSERT_EQ(Filter->Push(0, SinkEvent::TimedSample(start, start + 1, Bytes(4))), S_OK);
    }
    const std::vector<REFERENCE_TIME> released = ReleaseTimes();
    ASSERT_EQ(released.size(), starts.size());
    for (size_t i = 0; i < starts.size(); ++i) {
        EXPECT_GE(released[i], runStart + starts[i]) << "sample " << i << " went early";
    }
    EXPECT_FALSE(Sink()->Holding());
}

TEST_F(RendererSinkTest, WithoutATimeOrAClockASampleIsDueWhenTheSinkRuns) {
    ConnectRenderers(false);
    ASSERT_EQ(TheGraph.Run(kFarAhead), S_OK);
    EXPECT_EQ(Filter->Push(0, SinkEvent::TimedSample(kFarAhead, kFarAhead + 1, Bytes(4))), S_OK);
    TheGraph.SetClock(Clock.Get());
    ASSERT_EQ(TheGraph.Run(kFarAhead), S_OK);
    EXPECT_EQ(Filter->Push(0, SinkEvent::UntimedSample(Bytes(4))), S_OK);
    EXPECT_EQ(Sink()->Counts().Samples, 2u);
}

TEST_F(RendererSinkTest, PausedHoldsTheFirstSampleUntilTheGraphRuns) {
    ConnectRenderers(true);
    std::future<HRESULT> push = PushAsync(SinkEvent::TimedSample(0, 1, Bytes(4)));
    ASSERT_TRUE(Sink()->WaitForCue(kGraphWait));
    EXPECT_TRUE(Sink()->Holding());
    EXPECT_EQ(Sink()->Counts().Samples, 1u);
    const REFERENCE_TIME runStart = SteadyClock::Now();
    ASSERT_EQ(TheGraph.Run(runStart), S_OK);
    ASSERT_TRUE(Finished(push));
    EXPECT_EQ(push.get(), S_OK);
    ASSERT_EQ(ReleaseTimes().size(), 1u);
    EXPECT_GE(ReleaseTimes()[0], runStart) << "let go while the graph was paused";
}

TEST_F(RendererSinkTest, PausingARunningSinkHoldsItsSampleAgain) {
    ConnectRenderers(true);
    ASSERT_EQ(TheGraph.Run(SteadyClock::Now() + kFarAhead), S_OK);
    std::future<HRESULT> push = PushAsync(SinkEvent::TimedSample(0, 1, Bytes(4)));
    ASSERT_TRUE(Sink()->WaitForCue(kGraphWait));
    ASSERT_EQ(TheGraph.Pause(), S_OK);
    // Run again with the sample due at once: only this run lets it go.
    const REFERENCE_TIME runStart = SteadyClock::Now();
    ASSERT_EQ(TheGraph.Run(runStart), S_OK);
    ASSERT_TRUE(Finished(push));
    EXPECT_EQ(push.get(), S_OK);
    EXPECT_GE(ReleaseTimes().at(0), runStart);
}

struct ReleaseCase {
    const char* Name;
    bool Running;  // held on the clock, a run start far ahead; else held by the pause
    bool Flush;    // released by a flush; else by Stop
    HRESULT Result;
};

class RendererSinkRelease : public RendererSinkTest,
                            public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(RendererSinkRelease, AHeldSampleGoesAtOnceWithTheResultOfWhatReleasedIt) {
    const ReleaseCase& c = GetParam();
    ConnectRenderers(true);
    if (c.Running) {
        ASSERT_EQ(TheGraph.Run(SteadyClock::Now() + kFarAhead), S_OK);
    }
    std::future<HRESULT> push = PushAsync(SinkEvent::TimedSample(0, 1, Bytes(4)));
    ASSERT_TRUE(Sink()->WaitForCue(kGraphWait));
    if (c.Flush) {
        ASSERT_EQ(Filter->BeginFlush(0), S_OK);
    } else {
        ASSERT_EQ(TheGraph.Stop(), S_OK);
    }
    ASSERT_TRUE(Finished(push)) << "the held sample was not let go";
    EXPECT_EQ(push.get(), c.Result);
    EXPECT_FALSE(Sink()->Holding());
    EXPECT_TRUE(ReleaseTimes().empty()) << "a refused sample is not presented";
    if (c.Flush) {
        ASSERT_EQ(Filter->EndFlush(0), S_OK);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RendererSinkRelease,
    ::testing::Values(ReleaseCase{"PausedFlush", false, true, S_FALSE},
                      ReleaseCase{"PausedStop", false, false, VFW_E_WRONG_STATE},
                      ReleaseCase{"RunningFlush", true, true, S_FALSE},
                      ReleaseCase{"RunningStop", true, false, VFW_E_WRONG_STATE}),
    CaseName());

TEST_F(RendererSinkTest, CuedByAHeldSampleOrAnEndOfStreamUntilAFlushOrStop) {
    ConnectRenderers(true);
    const std::chrono::milliseconds now{0};
    EXPECT_FALSE(Sink()->WaitForCue(now)) << "nothing received yet";
    ASSERT_EQ(Filter->EndOfStream(0), S_OK);
    EXPECT_TRUE(Sink()->WaitForCue(now));
    ASSERT_EQ(Filter->BeginFlush(0), S_OK);
    ASSERT_EQ(Filter->EndFlush(0), S_OK);
    EXPECT_FALSE(Sink()->WaitForCue(now)) << "a flush discards the end of stream";
    std::future<HRESULT> push = PushAsync(SinkEvent::TimedSample(0, 1, Bytes(4)));
    EXPECT_TRUE(Sink()->WaitForCue(kGraphWait));
    ASSERT_EQ(TheGraph.Stop(), S_OK);
    ASSERT_TRUE(Finished(push));
    EXPECT_FALSE(Sink()->WaitForCue(now));
    EXPECT_FALSE(TheGraph.Sink(1)->WaitForCue(now)) << "the other pin had nothing";
}

TEST_F(RendererSinkTest, TheEndOfStreamCallbackRunsOncePerEnd) {
    int ends = 0;
    OutputPlan plan;
    plan.Sink.OnEndOfStream = [&ends] { ++ends; };
    Connect(plan);
    ASSERT_EQ(TheGraph.Pause(), S_OK);
    ASSERT_EQ(Filter->EndOfStream(0), S_OK);
    ASSERT_EQ(Filter->EndOfStream(1), S_OK);
    ASSERT_EQ(Filter->EndOfStream(0), S_OK);
    EXPECT_EQ(ends, 3);
}

}  // namespace

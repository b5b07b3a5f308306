// State changes in the order a graph manager makes them, and IMediaSeeking calls passed through
// the filter and its pins.

#include "tests/host/GraphFixture.h"

namespace {

using GraphControlTest = GraphFixture;

TEST_F(GraphControlTest, StateChangesReachTheSinksBeforeTheFilterAndTheSourceAfter) {
    Connect();
    ASSERT_EQ(TheGraph.Pause(), S_OK);
    ASSERT_EQ(TheGraph.Run(), S_OK);
    ASSERT_EQ(TheGraph.Stop(), S_OK);
    // What the filter saw around it at each of its own changes: downstream already there,
    // upstream not yet.
    const std::vector<StateChange> expected = {
        {State_Paused, {State_Paused, State_Paused}, {State_Stopped}},
        {State_Running, {State_Running, State_Running}, {State_Paused}},
        {State_Stopped, {State_Stopped, State_Stopped}, {State_Running}},
    };
    EXPECT_EQ(Filter->StateChanges(), expected);
    FILTER_STATE state;
    ASSERT_EQ(TheGraph.Source()->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
}

TEST_F(GraphControlTest, RunFromStoppedPausesEveryFilterFirst) {
    Connect();
    ASSERT_EQ(TheGraph.Run(), S_OK);
    // The allocators were committed by the pause inside Run.
    EXPECT_EQ(Filter->Push(0, SinkEvent::UntimedSample(Bytes(4))), S_OK);
    for (SinkFilter* sink : TheGraph.Sinks()) {
        FILTER_STATE state;
        ASSERT_EQ(sink->GetState(0, &state), S_OK);
        EXPECT_EQ(state, State_Running);
    }
}

TEST_F(GraphControlTest, SeeksThroughEveryConnectedPinInPinOrder) {
    OutputPlan plan;
    plan.Pins[0].Connect = false;
    ComRef<PushFilter> three = PushFilter::Create({{{VideoA}}, {{VideoA}}, {{Audio}}});
    ASSERT_EQ(TheGraph.AddFilter(three.Get()), S_OK);
    ASSERT_EQ(TheGraph.ConnectOutputs(plan), S_OK);

    LONGLONG current = 5000;
    LONGLONG stop = 9000;
    ASSERT_EQ(TheGraph.SeekThroughPins(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                       AM_SEEKING_RelativePositioning),
              S_OK);
    ASSERT_EQ(TheGraph.SeekTo(77), S_OK);
    ASSERT_EQ(TheGraph.SeekTo(1, 2), S_OK);
    // Each pin had the caller's values, though the first wrote back into its own copy.
    const std::vector<SeekCall> expected = {
        {1, "SetPositions", 5000, AM_SEEKING_AbsolutePositioning, 9000,
         AM_SEEKING_RelativePositioning},
        {2, "SetPositions", 5000, AM_SEEKING_AbsolutePositioning, 9000,
         AM_SEEKING_RelativePositioning},
        {1, "SetPositions", 77, AM_SEEKING_AbsolutePositioning, -1, AM_SEEKING_NoPositioning},
        {2, "SetPositions", 77, AM_SEEKING_AbsolutePositioning, -1, AM_SEEKING_NoPositioning},
        {1, "SetPositions", 1, AM_SEEKING_AbsolutePositioning, 2, AM_SEEKING_AbsolutePositioning},
        {2, "SetPositions", 1, AM_SEEKING_AbsolutePositioning, 2, AM_SEEKING_AbsolutePositioning},
    };
    EXPECT_EQ(three->SeekCalls(), expected);
    EXPECT_EQ(current, 5000);  // the caller's own variables are left alone
}

TEST_F(GraphControlTest, SeeksThroughTheFilterAndAnyPin) {
    Connect({.Pins = {{1, PinPlan{.Connect = false}}}});
    LONGLONG current = 42;
    ASSERT_EQ(TheGraph.SeekThroughFilter(&current, AM_SEEKING_AbsolutePositioning, nullptr, 0),
              S_OK);
    EXPECT_EQ(current, -7);  // written back by the filter, as asked

    // The seeking interface of an unconnected pin is reachable too.
    ComRef<IMediaSeeking> pin = TheGraph.PinSeeking(1);
    ASSERT_TRUE(pin);
    LONGLONG duration = 0;
    EXPECT_EQ(pin->GetDuration(&duration), S_OK);
    EXPECT_EQ(duration, PushFilter::kDuration);
    EXPECT_EQ(pin->SetPositions(nullptr, 0, nullptr, 0), S_OK);

    ASSERT_TRUE(TheGraph.FilterSeeking());
    EXPECT_FALSE(TheGraph.PinSeeking(2));  // the input pin has none
    EXPECT_FALSE(TheGraph.PinSeeking(3));  // no such pin
    EXPECT_EQ(
        Filter->SeekCalls(),
        (std::vector<SeekCall>{{-1, "SetPositions", 42, AM_SEEKING_AbsolutePositioning, -1, 0},
                               {1, "SetPositions", -1, 0, -1, 0}}));
}

TEST_F(GraphControlTest, SeekingWithoutSeekingInterfacesIsReported) {
    ComRef<SinkFilter> plain = SinkFilter::Create();
    ASSERT_EQ(TheGraph.AddFilter(plain.Get()), S_OK);
    EXPECT_EQ(TheGraph.SeekThroughFilter(nullptr, 0, nullptr, 0), E_NOINTERFACE);
    EXPECT_EQ(TheGraph.SeekTo(0), VFW_E_NOT_CONNECTED);  // no connected output pin
    EXPECT_FALSE(TheGraph.FilterSeeking());
}

TEST_F(GraphControlTest, PinsAreCountedInEnumerationOrder) {
    Connect();
    EXPECT_EQ(TheGraph.PinCount(), 3);
    EXPECT_EQ(TheGraph.Pin(0).Get(), Filter->OutputPin(0));
    EXPECT_EQ(TheGraph.Pin(1).Get(), Filter->OutputPin(1));
    EXPECT_EQ(TheGraph.Pin(2).Get(), Filter->InputPin());
    EXPECT_FALSE(TheGraph.Pin(3));
    EXPECT_FALSE(TheGraph.Pin(-1));
}

}  // namespace

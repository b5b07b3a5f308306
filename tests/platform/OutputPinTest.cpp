// CBaseOutputPin: allocator negotiation, activation and delivery to the connected IMemInputPin.
#include "platform/BasePin.h"
#include "tests/platform/PlatformDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Connects a TestOutputPin to a TestMemInputPin on a second filter and checks what passes between
// them. During Connect the output pin gets an allocator and requirements from the peer, has
// DecideBufferSize set the sizes, and announces the choice through NotifyAllocator; if that fails
// it tries an allocator of its own. Pausing the output filter then commits the allocator, samples
// go to the peer through Deliver, and stopping decommits it. Both filters write to one Log, and
// the tests set the answers of the doubles before connecting.
class OutputPinTest : public ::testing::Test {
protected:
    // The filters own the pins, so Out and In are plain pointers. InRefs is taken before any
    // connection, as the count the input filter must return to once a connection is undone.
    void SetUp() override {
        OutFilter = TestFilter::Create(&Log);
        InFilter = TestFilter::Create(&Log);
        Out = OutFilter->Add<TestOutputPin>(L"out");
        In = InFilter->Add<TestMemInputPin>(L"in");
        InRefs = RefCount(InFilter.Get());
    }
    // The filter is stopped first because a pin refuses to disconnect while its filter is active.
    // Each end holds a reference to its peer, so both must let go. Results are ignored, as some
    // tests end unconnected.
    void TearDown() override {
        OutFilter->Stop();
        Out->Disconnect();
        In->Disconnect();
    }
    // A null type leaves the choice to the pins: Out offers a single type and In accepts
    // everything.
    HRESULT Connect() { return Out->Connect(In, nullptr); }

    CallLog Log;
    ComRef<TestFilter> OutFilter, InFilter;
    TestOutputPin* Out = nullptr;
    TestMemInputPin* In = nullptr;
    ULONG InRefs = 0;
};

TEST_F(OutputPinTest, ThePeersAllocatorIsSizedFromItsRequirements) {
    // These values reach DecideBufferSize, where the double replaces the count and size with 3 and
    // 256 but keeps alignment and prefix. The allocator therefore ends up with 3, 256, 16 and 8.
    In->Requirements = {4, 1000, 16, 8};
    ASSERT_EQ(Connect(), S_OK);
    ASSERT_EQ(Out->Asked.size(), 1u);
    EXPECT_EQ(Out->Asked[0].cBuffers, 4);
    EXPECT_EQ(Out->Asked[0].cbBuffer, 1000);
    EXPECT_EQ(Out->Asked[0].cbAlign, 16);
    EXPECT_EQ(Out->Asked[0].cbPrefix, 8);
    EXPECT_EQ(Out->Offered[0], In->OwnAllocator.Get());
    EXPECT_EQ(Out->Allocator(), In->OwnAllocator.Get());
    EXPECT_EQ(In->Notified.Get(), In->OwnAllocator.Get());
    // The flag starts as TRUE in the double, so FALSE must have come from the NotifyAllocator
    // call.
    EXPECT_FALSE(In->NotifiedReadOnly);
    EXPECT_EQ(Out->ConnectedInput(), static_cast<IMemInputPin*>(In));

    ALLOCATOR_PROPERTIES props = {};
    ASSERT_EQ(In->OwnAllocator->GetProperties(&props), S_OK);
    EXPECT_EQ(props.cBuffers, 3);  // what DecideBufferSize asked for
    EXPECT_EQ(props.cbBuffer, 256);
    EXPECT_EQ(props.cbAlign, 16);
    EXPECT_EQ(props.cbPrefix, 8);
}

TEST_F(OutputPinTest, RequirementsThatCannotBeHadAreZeroWithAlignmentOne) {
    // The double fills every field with 77 before failing, so the expected values show that these
    // leftovers are dropped. Alignment becomes 1 because an allocator refuses 0.
    In->RequirementsResult = E_NOTIMPL;
    ASSERT_EQ(Connect(), S_OK);
    ASSERT_EQ(Out->Asked.size(), 1u);
    EXPECT_EQ(Out->Asked[0].cBuffers, 0);
    EXPECT_EQ(Out->Asked[0].cbBuffer, 0);
    EXPECT_EQ(Out->Asked[0].cbAlign, 1);
    EXPECT_EQ(Out->Asked[0].cbPrefix, 0);
}

struct FallbackCase {
    const char* Name;
    HRESULT PeerGetAllocator;
    bool PeerRefusesItsOwn;
    bool SizingFails;  // DecideBufferSize fails for every allocator
    HRESULT Result;
    size_t Sizings;
    bool OwnAllocatorUsed;
};

TEST_F(OutputPinTest, OurAllocatorIsTheFallback) {
    // Sizings counts the DecideBufferSize calls. A peer without an allocator leaves one call, for
    // our own. A peer that refuses its own is sized once, turns it down in NotifyAllocator, and
    // ours is sized second. When sizing itself fails, both attempts are made and the last error,
    // E_ABORT, is returned.
    const FallbackCase cases[] = {
        {"PeerHasNone", VFW_E_NO_ALLOCATOR, false, false, S_OK, 1, true},
        {"PeerRefusesItsOwn", S_OK, true, false, S_OK, 2, true},
        {"NothingWorks", S_OK, false, true, E_ABORT, 2, false},
    };
    for (const FallbackCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each round starts unconnected and with empty records, so the counts below belong to this
        // case alone.
        Out->Disconnect();
        In->Disconnect();
        Out->Asked.clear();
        Out->Offered.clear();
        In->Notified.Reset();
        In->GetAllocatorResult = c.PeerGetAllocator;
        In->RefuseOwnAllocator = c.PeerRefusesItsOwn;
        Out->DecideResult = c.SizingFails ? E_ABORT : S_OK;

        // The complete type reports the failure itself rather than "no acceptable types".
        CMediaType mt;
        ASSERT_EQ(Out->GetMediaType(0, &mt), S_OK);
        EXPECT_EQ(Out->Connect(In, &mt), c.Result);
        EXPECT_EQ(Out->Asked.size(), c.Sizings);
        if (c.OwnAllocatorUsed) {
            ASSERT_NE(Out->Allocator(), nullptr);
            EXPECT_NE(Out->Allocator(), In->OwnAllocator.Get());
            EXPECT_EQ(In->Notified.Get(), Out->Allocator());
        } else {
            // A failed connection must be undone at both ends, including the reference taken on
            // the input filter.
            EXPECT_EQ(Out->Allocator(), nullptr);
            EXPECT_EQ(Out->ConnectedInput(), nullptr);
            EXPECT_FALSE(Out->IsConnected());
            EXPECT_FALSE(In->IsConnected());
            EXPECT_EQ(RefCount(InFilter.Get()), InRefs);
        }
    }
}

TEST_F(OutputPinTest, PeerWithoutMemInputPinIsRefused) {
    TestPin* plain = InFilter->Add<TestPin>(L"plain", PINDIR_INPUT);
    // The pin agrees to every type, so the refusal can only come from its lack of IMemInputPin.
    plain->AcceptAll = true;
    CMediaType mt;
    ASSERT_EQ(Out->GetMediaType(0, &mt), S_OK);
    EXPECT_EQ(Out->Connect(plain, &mt), E_NOINTERFACE);
    EXPECT_FALSE(Out->IsConnected());
    EXPECT_EQ(Out->ConnectedInput(), nullptr);
}

TEST_F(OutputPinTest, ActivationCommitsAndDeactivationDecommits) {
    IMediaSample* sample = nullptr;
    EXPECT_EQ(Out->Active(), VFW_E_NO_ALLOCATOR);
    EXPECT_EQ(Out->GetDeliveryBuffer(&sample, nullptr, nullptr, 0), E_NOINTERFACE);
    ASSERT_EQ(Connect(), S_OK);
    // Connecting settles the allocator but does not commit it; that waits for activation.
    EXPECT_EQ(Out->GetDeliveryBuffer(&sample, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);

    ASSERT_EQ(OutFilter->Pause(), S_OK);  // Active on the connected pin
    ASSERT_EQ(Out->GetDeliveryBuffer(&sample, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(sample->GetSize(), 256);
    EXPECT_EQ(Out->Deliver(sample), S_OK);
    ASSERT_EQ(In->Received.size(), 1u);
    EXPECT_EQ(In->Received[0], sample);
    // The peer took its own reference in Receive, so the sample outlives this release.
    sample->Release();

    ASSERT_EQ(OutFilter->Stop(), S_OK);  // Inactive
    EXPECT_EQ(Out->GetDeliveryBuffer(&sample, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    // The pointer still held the old sample before the call, so null shows that a failed request
    // clears it.
    EXPECT_EQ(sample, nullptr);
}

TEST_F(OutputPinTest, StreamCallsReachThePeerOnlyWhenConnected) {
    EXPECT_EQ(Out->DeliverEndOfStream(), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(Out->DeliverBeginFlush(), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(Out->DeliverEndFlush(), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(Out->DeliverNewSegment(1, 2, 1.0), VFW_E_NOT_CONNECTED);
    // The null sample gives the same error as the other calls, so the connection is checked before
    // the sample is used.
    EXPECT_EQ(Out->Deliver(nullptr), VFW_E_NOT_CONNECTED);
    ASSERT_EQ(Connect(), S_OK);
    // Drops the entries made while connecting, so the comparison below covers only the four stream
    // calls and their order.
    Log.clear();
    EXPECT_EQ(Out->DeliverNewSegment(10, 20, 2.0), S_OK);
    EXPECT_EQ(Out->DeliverBeginFlush(), S_OK);
    EXPECT_EQ(Out->DeliverEndFlush(), S_OK);
    EXPECT_EQ(Out->DeliverEndOfStream(), S_OK);
    EXPECT_EQ(Log, (CallLog{"in.NewSegment", "in.BeginFlush", "in.EndFlush", "in.EndOfStream"}));
    EXPECT_EQ(In->SegmentStart(), 10);
    EXPECT_EQ(In->SegmentStop(), 20);
    EXPECT_EQ(In->SegmentRate(), 2.0);
    // An output pin takes no stream calls itself.
    EXPECT_EQ(Out->EndOfStream(), E_UNEXPECTED);
    EXPECT_EQ(Out->BeginFlush(), E_UNEXPECTED);
    EXPECT_EQ(Out->EndFlush(), E_UNEXPECTED);
}

TEST_F(OutputPinTest, DisconnectLetsGoOfAllocatorAndPeer) {
    ASSERT_EQ(Connect(), S_OK);
    // Takes a reference of its own, so the allocator can still be counted after the pin has let
    // go.
    ComRef<IMemAllocator> allocator = ComRef<IMemAllocator>::Share(Out->Allocator());
    const ULONG held = RefCount(allocator.Get());
    EXPECT_EQ(Out->Disconnect(), S_OK);
    // The input double keeps its references to the allocator when it disconnects, so the drop of
    // exactly one checked below belongs to the output pin.
    EXPECT_EQ(In->Disconnect(), S_OK);
    EXPECT_EQ(Out->Allocator(), nullptr);
    EXPECT_EQ(Out->ConnectedInput(), nullptr);
    EXPECT_EQ(RefCount(allocator.Get()), held - 1);  // the pin's own reference
    EXPECT_EQ(RefCount(InFilter.Get()), InRefs);
}

}  // namespace

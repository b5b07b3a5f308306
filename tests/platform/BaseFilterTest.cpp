// CBaseFilter: state changes and their effect on the pins, the clock, pin lookup, filter
// information and setup.
#include "platform/BaseFilter.h"
#include "tests/platform/PlatformDoubles.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

// A filter of three pins: the first and the last connected (to pins of a peer filter), the
// middle one not.
class BaseFilterTest : public ::testing::Test {
protected:
    // Connects p0 and p2 to input pins of the peer and leaves p1 free, so a "p1." entry in the log
    // would mean that an unconnected pin was called. The peer is created without a log and adds
    // nothing to it. The log is cleared at the end, so each test sees only the calls it causes
    // itself.
    void SetUp() override {
        Filter = TestFilter::Create(&Log);
        Peer = TestFilter::Create();
        for (const wchar_t* name : {L"p0", L"p1", L"p2"}) {
            Pins.push_back(Filter->Add<TestPin>(name, PINDIR_OUTPUT));
            Pins.back()->AcceptAll = true;
        }
        for (int i : {0, 2}) {
            TestPin* in = Peer->Add<TestPin>(L"in", PINDIR_INPUT);
            in->AcceptAll = true;
            ASSERT_EQ(Pins[static_cast<size_t>(i)]->Connect(in, &kType), S_OK);
        }
        Log.clear();
    }
    // Stops the filter before its connections are broken. The peer's end is disconnected first,
    // because GetConnected is the way to reach it and the pin's own Disconnect gives that up.
    void TearDown() override {
        Filter->Stop();
        for (TestPin* pin : Pins) {
            if (IPin* peer = pin->GetConnected()) {
                peer->Disconnect();
            }
            pin->Disconnect();
        }
    }

    const CMediaType kType = MakeType(MEDIATYPE_Video, kSubtypeA, FORMAT_VideoInfo);
    // Declared before Filter, whose pins write to it: members are destroyed in reverse order, so
    // the log outlives the filter.
    CallLog Log;
    ComRef<TestFilter> Filter, Peer;
    std::vector<TestPin*> Pins;
};

FILTER_STATE StateOf(IBaseFilter* filter) {
    // Starts as running, so a GetState that wrote nothing would fail the checks for stopped and
    // paused.
    FILTER_STATE state = State_Running;
    EXPECT_EQ(filter->GetState(0, &state), S_OK);
    return state;
}

TEST_F(BaseFilterTest, StateChangesReachEveryConnectedPinInOrder) {
    EXPECT_EQ(StateOf(Filter.Get()), State_Stopped);
    ASSERT_EQ(Filter->Pause(), S_OK);
    EXPECT_EQ(StateOf(Filter.Get()), State_Paused);
    EXPECT_EQ(Log, (CallLog{"p0.Active", "p2.Active"}));
    Log.clear();
    ASSERT_EQ(Filter->Pause(), S_OK);  // not from stopped: nothing to activate
    EXPECT_TRUE(Log.empty());

    // From paused, the pins get Run alone; they are already active and Active is not repeated.
    ASSERT_EQ(Filter->Run(12345), S_OK);
    EXPECT_EQ(StateOf(Filter.Get()), State_Running);
    EXPECT_EQ(Log, (CallLog{"p0.Run", "p2.Run"}));
    EXPECT_EQ(Pins[0]->RunStart, 12345);
    Log.clear();

    ASSERT_EQ(Filter->Stop(), S_OK);
    EXPECT_EQ(StateOf(Filter.Get()), State_Stopped);
    EXPECT_EQ(Log, (CallLog{"p0.Inactive", "p2.Inactive"}));
    Log.clear();
    ASSERT_EQ(Filter->Stop(), S_OK);  // already stopped
    EXPECT_TRUE(Log.empty());

    // Run from stopped pauses first.
    ASSERT_EQ(Filter->Run(7), S_OK);
    EXPECT_EQ(Log, (CallLog{"p0.Active", "p2.Active", "p0.Run", "p2.Run"}));
}

TEST_F(BaseFilterTest, FirstFailureIsReturnedAndEveryPinIsStillCalled) {
    // The two codes are swapped between Run and Stop. Run must give p0's E_FAIL and Stop p0's
    // E_ABORT, so neither the last error nor one fixed code would pass.
    Pins[0]->InactiveResult = E_ABORT;
    Pins[2]->InactiveResult = E_FAIL;
    Pins[0]->RunResult = E_FAIL;
    Pins[2]->RunResult = E_ABORT;
    ASSERT_EQ(Filter->Pause(), S_OK);
    Log.clear();
    EXPECT_EQ(Filter->Run(0), E_FAIL);
    EXPECT_EQ(Log, (CallLog{"p0.Run", "p2.Run"}));
    Log.clear();
    EXPECT_EQ(Filter->Stop(), E_ABORT);
    EXPECT_EQ(Log, (CallLog{"p0.Inactive", "p2.Inactive"}));
    // A failing pin does not hold the filter back: it counts as stopped although Stop returned an
    // error.
    EXPECT_EQ(StateOf(Filter.Get()), State_Stopped);
}

// A Pause that fails leaves no pin active behind: a stopped filter's Stop would not reach it.
TEST_F(BaseFilterTest, FailedPauseDeactivatesThePinsAndStaysStopped) {
    Pins[0]->ActiveResult = E_OUTOFMEMORY;
    Pins[2]->ActiveResult = E_ABORT;
    EXPECT_EQ(Filter->Pause(), E_OUTOFMEMORY);
    EXPECT_EQ(StateOf(Filter.Get()), State_Stopped);
    // The failure of p0 does not keep p2 from being tried, and afterwards both get Inactive,
    // including pins whose Active failed.
    EXPECT_EQ(Log, (CallLog{"p0.Active", "p2.Active", "p0.Inactive", "p2.Inactive"}));
    Log.clear();
    EXPECT_EQ(Filter->Run(0), E_OUTOFMEMORY);  // Run's own pause fails the same way
    EXPECT_EQ(StateOf(Filter.Get()), State_Stopped);
}

// Run pauses through the filter's own Pause, so a derived filter's Pause takes part.
TEST(BaseFilterRunTest, RunFromStoppedCallsTheOverriddenPause) {
    class CountingPause : public CBaseFilter {
    public:
        CountingPause() : CBaseFilter("CountingPause", nullptr, &Lock, kTestFilterClsid) {}
        // With no pins there is nothing that could fail, so the results depend on the filter's own
        // state changes alone.
        int GetPinCount() override { return 0; }
        CBasePin* GetPin(int) override { return nullptr; }
        STDMETHODIMP Pause() override {
            ++Pauses;
            return CBaseFilter::Pause();
        }
        CCritSec Lock;
        int Pauses = 0;
    };
    auto* filter = new CountingPause;
    // Takes the reference whose release at the end of the test destroys the filter; nothing else
    // deletes it.
    filter->NonDelegatingAddRef();
    EXPECT_EQ(filter->Run(0), S_OK);
    EXPECT_EQ(filter->Pauses, 1);
    EXPECT_EQ(filter->Run(0), S_OK);  // running already: no second pause
    EXPECT_EQ(filter->Pauses, 1);
    filter->NonDelegatingRelease();
}

// A clock whose time the test sets; it counts its references.
class TestClock : public IReferenceClock {
public:
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Only counts and never deletes, since the clock lives on the test's stack. Count starts at 0
    // and so equals the references others hold.
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++Count); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--Count); }
    STDMETHODIMP GetTime(REFERENCE_TIME* time) override {
        *time = Now;
        return S_OK;
    }
    STDMETHODIMP AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Unadvise(DWORD_PTR) override { return E_NOTIMPL; }
    LONG Count = 0;
    REFERENCE_TIME Now = 0;
};

TEST_F(BaseFilterTest, StreamTimeIsClockTimeSinceTheRunStarted) {
    REFERENCE_TIME t = 0;
    EXPECT_EQ(Filter->StreamTime(t), VFW_E_NO_CLOCK);
    TestClock clock;
    ASSERT_EQ(Filter->SetSyncSource(&clock), S_OK);
    // One reference for the filter. GetSyncSource then adds a second, which belongs to the caller
    // and is released below.
    EXPECT_EQ(clock.Count, 1);
    IReferenceClock* got = nullptr;
    ASSERT_EQ(Filter->GetSyncSource(&got), S_OK);
    EXPECT_EQ(got, &clock);
    EXPECT_EQ(clock.Count, 2);
    got->Release();
    ASSERT_EQ(Filter->Run(1000), S_OK);
    // Stream time is the clock's time less the start passed to Run: 1500 - 1000 = 500.
    clock.Now = 1500;
    ASSERT_EQ(Filter->StreamTime(t), S_OK);
    EXPECT_EQ(t, 500);
    // Has to happen before the test ends: the fixture's filter outlives the local clock and would
    // otherwise keep a pointer to it. Having no clock is not an error for GetSyncSource, which
    // then returns S_OK and null.
    ASSERT_EQ(Filter->SetSyncSource(nullptr), S_OK);
    EXPECT_EQ(clock.Count, 0);
    ASSERT_EQ(Filter->GetSyncSource(&got), S_OK);
    EXPECT_EQ(got, nullptr);
}

TEST_F(BaseFilterTest, FindPinByName) {
    IPin* pin = nullptr;
    ASSERT_EQ(Filter->FindPin(L"p1", &pin), S_OK);
    EXPECT_EQ(pin, static_cast<IPin*>(Pins[1]));
    // FindPin hands its caller a reference.
    pin->Release();
    // A junk value, to show that a failed search sets the pointer to null and does not merely
    // leave it alone.
    pin = reinterpret_cast<IPin*>(0x1);
    EXPECT_EQ(Filter->FindPin(L"nope", &pin), VFW_E_NOT_FOUND);
    EXPECT_EQ(pin, nullptr);
    EXPECT_EQ(Filter->FindPin(nullptr, &pin), E_POINTER);
    EXPECT_EQ(Filter->FindPin(L"p1", nullptr), E_POINTER);
}

// A graph that does nothing but count its references.
class TestGraph : public IFilterGraph {
public:
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++Count); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--Count); }
    STDMETHODIMP AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
    STDMETHODIMP FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
    STDMETHODIMP ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP Reconnect(IPin*) override { return E_NOTIMPL; }
    STDMETHODIMP Disconnect(IPin*) override { return E_NOTIMPL; }
    STDMETHODIMP SetDefaultSyncSource() override { return E_NOTIMPL; }
    LONG Count = 0;
};

TEST_F(BaseFilterTest, JoiningAGraphNamesTheFilter) {
    FILTER_INFO info;
    ASSERT_EQ(Filter->QueryFilterInfo(&info), S_OK);
    EXPECT_EQ(std::wstring(info.achName), L"");
    EXPECT_EQ(info.pGraph, nullptr);

    TestGraph graph;
    // Longer than the name field. The copy is cut to MAX_FILTER_NAME - 1 characters, 127 of the
    // 200, which leaves room for the terminator.
    const std::wstring longName(200, L'n');
    ASSERT_EQ(Filter->JoinFilterGraph(&graph, longName.c_str()), S_OK);
    EXPECT_EQ(graph.Count, 0);  // the graph owns the filter, not the other way round
    EXPECT_EQ(Filter->GetFilterGraph(), &graph);
    ASSERT_EQ(Filter->QueryFilterInfo(&info), S_OK);
    EXPECT_EQ(std::wstring(info.achName), longName.substr(0, MAX_FILTER_NAME - 1));
    EXPECT_EQ(info.pGraph, &graph);
    EXPECT_EQ(graph.Count, 1);  // the caller's reference
    info.pGraph->Release();

    // Leaving clears both the graph pointer and the name. The filter holds no reference that would
    // keep the graph alive, so it must leave before the graph is destroyed.
    ASSERT_EQ(Filter->JoinFilterGraph(nullptr, nullptr), S_OK);
    ASSERT_EQ(Filter->QueryFilterInfo(&info), S_OK);
    EXPECT_EQ(info.pGraph, nullptr);
    EXPECT_EQ(std::wstring(info.achName), L"");
    EXPECT_EQ(Filter->QueryFilterInfo(nullptr), E_POINTER);
    EXPECT_EQ(Filter->NotifyEvent(EC_LENGTH_CHANGED, 0, 0), E_NOTIMPL) << "no event sink";
}

// A graph with an event sink that records what it is told.
class EventGraph : public TestGraph, public IMediaEventSink {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IMediaEventSink)) {
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IMediaEventSink*>(this);
        AddRef();
        return S_OK;
    }
    // Overrides the method for both bases, so references taken through either interface land in
    // the same Count.
    STDMETHODIMP_(ULONG) AddRef() override { return TestGraph::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return TestGraph::Release(); }
    STDMETHODIMP Notify(LONG code, LONG_PTR p1, LONG_PTR p2) override {
        Posted.push_back({code, p1, p2});
        return S_OK;
    }
    std::vector<std::tuple<LONG, LONG_PTR, LONG_PTR>> Posted;
};

TEST_F(BaseFilterTest, EventsGoToTheSinkOfTheGraphJoinedWithoutAReferenceToIt) {
    EventGraph graph;
    EXPECT_EQ(Filter->NotifyEvent(EC_LENGTH_CHANGED, 0, 0), E_NOTIMPL) << "in no graph";
    ASSERT_EQ(Filter->JoinFilterGraph(&graph, L"f"), S_OK);
    // Asking the graph for its sink raises the count to 1, and the filter gives that reference
    // back at once. Keeping it would tie the graph to its own filter in a cycle.
    EXPECT_EQ(graph.Count, 0) << "the sink's reference is not kept";
    EXPECT_EQ(Filter->NotifyEvent(EC_LENGTH_CHANGED, 1, 2), S_OK);
    ASSERT_EQ(Filter->JoinFilterGraph(nullptr, nullptr), S_OK);
    EXPECT_EQ(Filter->NotifyEvent(EC_LENGTH_CHANGED, 0, 0), E_NOTIMPL) << "the graph was left";
    using Event = std::tuple<LONG, LONG_PTR, LONG_PTR>;
    // Only the event sent while joined arrives, with its parameters unchanged; those sent before
    // and after are refused, not queued.
    EXPECT_EQ(graph.Posted, (std::vector<Event>{{EC_LENGTH_CHANGED, 1, 2}}));
}

TEST_F(BaseFilterTest, ClassIdAndSetup) {
    CLSID clsid = {};
    ASSERT_EQ(Filter->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, kTestFilterClsid);
    EXPECT_EQ(Filter->GetClassID(nullptr), E_POINTER);
    // No setup data: the filter registers nothing itself.
    EXPECT_EQ(Filter->Register(), S_FALSE);
    EXPECT_EQ(Filter->Unregister(), S_FALSE);
    // Junk again: even an unimplemented query has to null its output.
    LPWSTR vendor = reinterpret_cast<LPWSTR>(0x1);
    EXPECT_EQ(Filter->QueryVendorInfo(&vendor), E_NOTIMPL);
    EXPECT_EQ(vendor, nullptr);
    EXPECT_EQ(Filter->GetState(0, nullptr), E_POINTER);
}

}  // namespace

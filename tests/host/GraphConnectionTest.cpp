// Connecting a filter into the in-process graph: the pull source on its input, sinks on its
// outputs with the chosen types, and a teardown that leaves no object behind.

#include "tests/host/GraphFixture.h"

#include <array>
#include <cstdio>
#include <string>

namespace {

// Gives the pin at the other end of the connection, holding the reference ConnectedTo hands out.
// The result is ignored on purpose: on an unconnected pin the call fails and the null ComRef is
// the answer, which tests check with EXPECT_FALSE.
ComRef<IPin> PeerOf(IPin* pin) {
    ComRef<IPin> peer;
    pin->ConnectedTo(peer.Out());
    return peer;
}

// A pin without a connection fails the expectation here, but the test goes on with whatever the
// type then holds.
CMediaType ConnectionType(IPin* pin) {
    CMediaType type;
    EXPECT_EQ(pin->ConnectionMediaType(&type), S_OK);
    return type;
}

using GraphConnectionTest = GraphFixture;

TEST_F(GraphConnectionTest, SourceConnectsToTheInputPinAndOffersTheReader) {
    Connect();
    ASSERT_NE(TheGraph.Source(), nullptr);
    EXPECT_EQ(PeerOf(Filter->InputPin()).Get(), TheGraph.Source()->OutputPin());

    const CMediaType type = ConnectionType(Filter->InputPin());
    EXPECT_EQ(type.majortype, MEDIATYPE_Stream);
    EXPECT_EQ(type.subtype, kTestSubtype);

    // Reads through the pin's IAsyncReader reach the memory reader.
    ASSERT_NE(Filter->Reader(), nullptr);
    std::array<BYTE, 4> buffer{};
    EXPECT_EQ(Filter->Reader()->SyncRead(10, 4, buffer.data()), S_OK);
    // Bytes(64) counts up from 1, so the byte at offset n is n + 1: offset 10 holds 11.
    EXPECT_EQ(buffer, (std::array<BYTE, 4>{11, 12, 13, 14}));
    LONGLONG total = 0, available = 0;
    EXPECT_EQ(Filter->Reader()->Length(&total, &available), S_OK);
    EXPECT_EQ(total, 64);
    // The list is the reader's whole history, so this also shows that connecting read nothing.
    EXPECT_EQ(Reader->Calls(), (std::vector<MemoryAsyncReader::SyncReadCall>{{10, 4, S_OK}}));
}

TEST_F(GraphConnectionTest, SourcePinFollowsTheQueryInterfaceRules) {
    // This source stands outside TheGraph, so Teardown does not release it. Its references, and
    // those it holds on Reader, must be gone when the test body ends, since the fixture then
    // expects a count of 1.
    ComRef<SourceFilter> source = SourceFilter::Create(Reader.Get(), kTestSubtype);
    IPin* pin = source->OutputPin();

    ComRef<IAsyncReader> reader;
    ASSERT_EQ(pin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(reader.Out())), S_OK);
    ComRef<IPin> back;
    ASSERT_EQ(reader->QueryInterface(IID_IPin, reinterpret_cast<void**>(back.Out())), S_OK);
    EXPECT_EQ(back.Get(), pin);

    // COM identity: the pin and its reader are one object, so IUnknown must be the same pointer
    // whichever interface is asked.
    ComRef<IUnknown> fromPin, fromReader;
    pin->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(fromPin.Out()));
    reader->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(fromReader.Out()));
    EXPECT_EQ(fromPin.Get(), fromReader.Get());

    // The pin's flush is the output pin's (nothing flows in); the reader's goes to the reader.
    EXPECT_EQ(pin->BeginFlush(), E_UNEXPECTED);
    // Compared with a direct call, so the test does not depend on which code the memory reader
    // returns.
    EXPECT_EQ(reader->BeginFlush(), Reader->BeginFlush());
}

TEST_F(GraphConnectionTest, SourceOffersOneStreamTypeWithItsSubtype) {
    ComRef<SourceFilter> source = SourceFilter::Create(Reader.Get(), kTestSubtype);
    ComRef<IEnumMediaTypes> types;
    ASSERT_EQ(source->OutputPin()->EnumMediaTypes(types.Out()), S_OK);
    AM_MEDIA_TYPE* offered[2] = {};
    ULONG fetched = 0;
    // Asking for two types where one exists gives S_FALSE and a count of 1, which proves that the
    // list ends there.
    EXPECT_EQ(types->Next(2, offered, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(offered[0]->majortype, MEDIATYPE_Stream);
    EXPECT_EQ(offered[0]->subtype, kTestSubtype);
    // Next passes ownership of the type to the caller, both the structure and its format block.
    DeleteMediaType(offered[0]);
}

TEST_F(GraphConnectionTest, EveryOutputPinGetsASinkWithItsFirstType) {
    Connect();
    // Two outputs and the input. The outputs are enumerated first, so the indexes 0 and 1 below
    // are the output pins.
    EXPECT_EQ(TheGraph.PinCount(), 3);
    EXPECT_EQ(TheGraph.ConnectedPins(), (std::vector<int>{0, 1}));
    ASSERT_EQ(TheGraph.Sinks().size(), 2u);
    EXPECT_EQ(PeerOf(Filter->OutputPin(0)).Get(), TheGraph.Sink(0)->InputPin());
    EXPECT_EQ(PeerOf(Filter->OutputPin(1)).Get(), TheGraph.Sink(1)->InputPin());

    EXPECT_EQ(TheGraph.Sink(0)->Events(), (std::vector{SinkEvent::Connected(VideoA)}));
    const std::vector<SinkEvent> audio = TheGraph.Sink(1)->Events();
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(audio[0], SinkEvent::Connected(Audio));
    // The format block travelled whole.
    ASSERT_EQ(audio[0].MediaType.FormatLength(), 5u);
    // Index 4 is the last of the bytes {1, 2, 3, 4, 5}; the length assertion before it keeps the
    // access in bounds.
    EXPECT_EQ(audio[0].MediaType.Format()[4], 5);
    EXPECT_TRUE(TheGraph.Sink(0)->UsesOwnAllocator());
}

TEST_F(GraphConnectionTest, PlanChoosesTheTypeAndLeavesPinsUnconnected) {
    OutputPlan plan;
    // Pin 0 offers {VideoA, VideoB}, so index 1 picks VideoB.
    plan.Pins[0].TypeIndex = 1;
    plan.Pins[1].Connect = false;
    Connect(plan);
    EXPECT_EQ(TheGraph.ConnectedPins(), (std::vector<int>{0}));
    EXPECT_EQ(TheGraph.Sink(1), nullptr);
    EXPECT_FALSE(PeerOf(Filter->OutputPin(1)));
    EXPECT_EQ(TheGraph.Sink(0)->Events(), (std::vector{SinkEvent::Connected(VideoB)}));

    // A second call connects what is still open and leaves the rest alone.
    ASSERT_EQ(TheGraph.ConnectOutputs(), S_OK);
    EXPECT_EQ(TheGraph.ConnectedPins(), (std::vector<int>{0, 1}));
    // Still the one Connected event of the first call: pin 0 was not connected a second time.
    EXPECT_EQ(TheGraph.Sink(0)->Events().size(), 1u);
}

TEST_F(GraphConnectionTest, PerPinSinkConfigurationOverridesTheDefault) {
    OutputPlan plan;
    plan.Sink.Mode = SinkMode::CountOnly;
    plan.Pins[1].Sink = SinkConfig{.Mode = SinkMode::Digest, .Name = L"Audio sink"};
    Connect(plan);
    EXPECT_EQ(TheGraph.Sink(0)->Config().Mode, SinkMode::CountOnly);
    EXPECT_EQ(TheGraph.Sink(1)->Config().Mode, SinkMode::Digest);
    PIN_INFO info{};
    ASSERT_EQ(TheGraph.Sink(1)->InputPin()->QueryPinInfo(&info), S_OK);
    // QueryPinInfo adds a reference to the filter it returns. Kept, it would hold the sink alive
    // past the teardown and fail the fixture's object count.
    info.pFilter->Release();
    EXPECT_EQ(std::wstring(info.achName), L"Audio sink");
}

// One output connection that must fail. Pin is the output the plan spoils, either by TypeIndex or,
// with SinkAcceptsOtherType, by a sink that takes a type the pin does not offer.
struct RefusedCase {
    const char* Name;
    int Pin;
    ULONG TypeIndex;
    bool SinkAcceptsOtherType;
    HRESULT Expected;
};

class GraphRefusalTest : public GraphFixture, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(GraphRefusalTest, FailedOutputConnectionIsReportedAndLeavesThePinFree) {
    const RefusedCase& c = GetParam();
    OutputPlan plan;
    plan.Pins[c.Pin].TypeIndex = c.TypeIndex;
    if (c.SinkAcceptsOtherType) {
        // Used for pin 1, which offers Audio alone, so a sink that accepts VideoB has to refuse
        // it.
        plan.Pins[c.Pin].Sink = SinkConfig{.Accept = VideoB};
    }
    // The steps of Connect are written out here because Connect asserts that the outputs succeed.
    ASSERT_EQ(TheGraph.AddFilter(Filter.Get()), S_OK);
    ASSERT_EQ(TheGraph.ConnectSource(Reader.Get(), kTestSubtype), S_OK);
    EXPECT_EQ(TheGraph.ConnectOutputs(plan), c.Expected);
    EXPECT_EQ(TheGraph.Sink(c.Pin), nullptr);
    EXPECT_FALSE(PeerOf(Filter->OutputPin(c.Pin)));
    // Pins before the failing one stay connected; it stopped there.
    EXPECT_EQ(TheGraph.ConnectedPins().size(), static_cast<size_t>(c.Pin));
    // Holds in both cases: pin 1 is either the one that failed or comes after failing pin 0 and
    // was not reached.
    EXPECT_EQ(TheGraph.Sink(1), nullptr);
}

// Pin 0 has types 0 and 1, so index 2 is the first one out of range. Failing at pin 0 leaves no
// output connected, failing at pin 1 leaves one.
INSTANTIATE_TEST_SUITE_P(Cases, GraphRefusalTest,
                         ::testing::Values(RefusedCase{"TypeIndexBeyondTheOfferedTypes", 0, 2,
                                                       false, VFW_E_NO_ACCEPTABLE_TYPES},
                                           RefusedCase{"SinkRefusesTheType", 1, 0, true,
                                                       VFW_E_TYPE_NOT_ACCEPTED}),
                         CaseName());

TEST_F(GraphConnectionTest, ConnectSourceNeedsAFilterWithAnInputPin) {
    EXPECT_EQ(TheGraph.ConnectSource(Reader.Get()), E_UNEXPECTED);  // no filter yet
    // A source filter under test: it has no input pin.
    ComRef<SourceFilter> other = SourceFilter::Create(Reader.Get());
    ASSERT_EQ(TheGraph.AddFilter(other.Get()), S_OK);
    ComRef<SinkFilter> sink = SinkFilter::Create();
    EXPECT_EQ(TheGraph.AddFilter(sink.Get()), E_UNEXPECTED);  // one filter per graph
    // The refused sink filter did not replace the source filter, which has no input pin to find. A
    // sink filter in its place would have one.
    EXPECT_EQ(TheGraph.ConnectSource(Reader.Get()), VFW_E_NOT_FOUND);
    // The same filter still lacks an input pin, so E_POINTER shows that the null reader is noticed
    // before the pin search.
    EXPECT_EQ(TheGraph.ConnectSource(nullptr), E_POINTER);
    EXPECT_EQ(TheGraph.Source(), nullptr);
}

TEST_F(GraphConnectionTest, ConnectSourceFileReportsAMissingFile) {
    ASSERT_EQ(TheGraph.AddFilter(Filter.Get()), S_OK);
    EXPECT_EQ(TheGraph.ConnectSourceFile("/nonexistent/file.rm"), kFileNotFound);
    EXPECT_EQ(TheGraph.Source(), nullptr);
}

TEST_F(GraphConnectionTest, ConnectSourceFileReadsTheFile) {
    ASSERT_EQ(TheGraph.AddFilter(Filter.Get()), S_OK);
    const std::string path = std::string(RMS_BINARY_DIR) + "/graph_source_file.bin";
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite("RMF!", 1, 4, file);
        // Closing flushes the four buffered bytes; the source opened next could otherwise find the
        // file empty.
        std::fclose(file);
    }
    ASSERT_EQ(TheGraph.ConnectSourceFile(path), S_OK);
    std::array<BYTE, 4> buffer{};
    EXPECT_EQ(Filter->Reader()->SyncRead(0, 4, buffer.data()), S_OK);
    EXPECT_EQ(buffer, (std::array<BYTE, 4>{'R', 'M', 'F', '!'}));
    // The graph lets go of its source before the file is removed. The fixture's own teardown then
    // finds nothing left to do.
    TheGraph.Teardown();
    std::remove(path.c_str());
}

TEST_F(GraphConnectionTest, ReconnectingTheSourceReplacesItAndDropsTheSinks) {
    Connect();
    // An own reference keeps the replaced source alive, so its pin can still be asked for a peer
    // and its address cannot be reused by the new source, which would spoil the comparison below.
    ComRef<SourceFilter> first = ComRef<SourceFilter>::Share(TheGraph.Source());
    // Starts at 100 where the fixture's Reader starts at 1, so the first byte read tells which
    // source answers.
    ComRef<MemoryAsyncReader> second = MemoryAsyncReader::Create(Bytes(8, 100));
    ASSERT_EQ(TheGraph.ConnectSource(second.Get(), kTestSubtype), S_OK);
    EXPECT_NE(TheGraph.Source(), first.Get());
    EXPECT_FALSE(PeerOf(first->OutputPin()));
    EXPECT_TRUE(TheGraph.Sinks().empty());
    EXPECT_FALSE(PeerOf(Filter->OutputPin(0)));
    BYTE byte = 0;
    EXPECT_EQ(Filter->Reader()->SyncRead(0, 1, &byte), S_OK);
    EXPECT_EQ(byte, 100);
    // The graph refers to the second reader until it is torn down. The fixture checks the count of
    // its own Reader, so this one is checked here.
    TheGraph.Teardown();
    EXPECT_EQ(second->RefCount(), 1u);
    // The old source has to go before the fixture counts live objects.
    first.Reset();
}

TEST_F(GraphConnectionTest, TeardownDisconnectsEveryPinAndReleasesEverything) {
    Connect();
    // Pausing commits the allocators, without which the push below could get no sample. It also
    // means the teardown starts from a paused graph and has to stop the filter itself.
    ASSERT_EQ(TheGraph.Pause(), S_OK);
    ASSERT_EQ(Filter->Push(0, SinkEvent::UntimedSample(Bytes(10))), S_OK);
    TheGraph.Teardown();
    EXPECT_EQ(TheGraph.Source(), nullptr);
    EXPECT_EQ(TheGraph.Filter(), nullptr);
    EXPECT_TRUE(TheGraph.Sinks().empty());
    EXPECT_TRUE(Filter->IsStopped());
    // The fixture still holds its own reference to the filter, so the pins can be examined after
    // the graph has dropped it.
    for (IPin* pin : {Filter->OutputPin(0), Filter->OutputPin(1), Filter->InputPin()}) {
        EXPECT_FALSE(PeerOf(pin));
    }
    EXPECT_EQ(Filter->Reader(), nullptr);
    TheGraph.Teardown();  // twice is harmless
    // The fixture checks that no COM object and no reader reference is left.
}

}  // namespace

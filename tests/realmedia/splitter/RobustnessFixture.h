// Helpers of the robustness tests: a RealMedia splitter in the in-process graph over any reader,
// played to its end with a sink on every pin.
#pragma once

#include "realmedia/splitter/RMSplitter.h"
#include "host/ComRef.h"
#include "tests/support/MemoryAsyncReader.h"
#include "host/graph/Graph.h"
#include "tests/support/GraphWait.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rmrobust {

inline ComRef<CRMSplitter> NewSplitter() {
    HRESULT hr = E_FAIL;
    auto* filter = static_cast<CRMSplitter*>(CRMSplitter::CreateInstance(nullptr, &hr));
    EXPECT_TRUE(filter != nullptr && SUCCEEDED(hr));
    return ComRef<CRMSplitter>::Share(filter);
}

inline std::wstring PinName(IPin* pin) {
    PIN_INFO info{};
    if (FAILED(pin->QueryPinInfo(&info))) {
        return {};
    }
    if (info.pFilter) {
        info.pFilter->Release();
    }
    return info.achName;
}

// What one playback from the start to the end of the stream left in every sink, by pin.
struct Playback {
    HRESULT Connected = E_FAIL;  // the source connection's result
    bool Ended = false;          // every sink had its end of stream
    std::vector<std::wstring> Names;
    std::vector<std::vector<SinkEvent>> Events;
    std::vector<ALLOCATOR_PROPERTIES> Allocators;
};

// Connects `reader`, a RecordAll sink on every output pin, runs to the end of the stream, stops
// and tears down.
inline Playback PlayToEnd(IAsyncReader* reader, const OutputPlan& plan = {}) {
    Playback played;
    ComRef<CRMSplitter> filter = NewSplitter();
    Graph graph;
    EXPECT_EQ(graph.AddFilter(filter.Get()), S_OK);
    played.Connected = graph.ConnectSource(reader);
    if (played.Connected != S_OK) {
        return played;
    }
    EXPECT_EQ(graph.ConnectOutputs(plan), S_OK);
    for (int pin : graph.ConnectedPins()) {
        played.Names.push_back(PinName(graph.Pin(pin).Get()));
    }
    EXPECT_EQ(graph.Run(), S_OK);
    played.Ended = graph.WaitForEndOfStream(kGraphWait);
    for (SinkFilter* sink : graph.Sinks()) {
        played.Allocators.push_back(sink->AllocatorProperties());
    }
    EXPECT_EQ(graph.Stop(), S_OK);
    for (SinkFilter* sink : graph.Sinks()) {
        played.Events.push_back(sink->Events());
    }
    return played;
}

inline Playback PlayToEnd(const std::vector<BYTE>& file, const OutputPlan& plan = {}) {
    ComRef<MemoryAsyncReader> reader = MemoryAsyncReader::Create(file);
    return PlayToEnd(reader.Get(), plan);
}

}  // namespace rmrobust

// The whole filter over any byte string: open it as the source, connect every output pin, play
// to the end, seek to a few positions (each run must end again), stop and tear down. A source
// that is refused must leave the filter with its input pin alone; every run must end with an end
// of stream on every pin; nothing may keep a reference to the source afterwards. Only the first
// kLongestSource bytes are the source (scripts/fuzz-lib.sh gives libFuzzer the same -max_len).
#include "fuzz/support/FuzzCheck.h"
#include "realmedia/splitter/RMSplitter.h"
#include "host/ComRef.h"
#include "tests/support/MemoryAsyncReader.h"
#include "host/graph/Graph.h"
#include "tests/support/GraphWait.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr REFERENCE_TIME kSecond = 10000000;
// A playback and four seeks cost time with every packet: past this, an input costs more than it
// explores, and inputs of old corpora that are longer cost no more than this.
constexpr size_t kLongestSource = 64 * 1024;

ComRef<CRMSplitter> NewSplitter() {
    HRESULT hr = E_FAIL;
    auto* filter = static_cast<CRMSplitter*>(CRMSplitter::CreateInstance(nullptr, &hr));
    FUZZ_CHECK(filter != nullptr && SUCCEEDED(hr));
    return ComRef<CRMSplitter>::Share(filter);
}

// Seek targets: the middle, a quarter, the start, and past the end.
std::vector<REFERENCE_TIME> SeekTargets(Graph& graph) {
    LONGLONG duration = 0;
    ComRef<IMediaSeeking> seeking = graph.FilterSeeking();
    FUZZ_CHECK(seeking && seeking->GetDuration(&duration) == S_OK);
    return {duration / 2, duration / 4, 0, duration + kSecond};
}

void Play(Graph& graph) {
    OutputPlan plan;
    plan.Sink.Mode = SinkMode::CountOnly;
    FUZZ_CHECK(graph.ConnectOutputs(plan) == S_OK);
    FUZZ_CHECK(!graph.Sinks().empty());
    FUZZ_CHECK(graph.Run() == S_OK);
    uint64_t runs = 1;
    FUZZ_CHECK(graph.WaitForEndOfStream(kGraphWait, runs));
    ComRef<IMediaSeeking> seeking = graph.FilterSeeking();
    for (REFERENCE_TIME target : SeekTargets(graph)) {
        // A seek to where the filter already is changes nothing and starts no run.
        LONGLONG current = 0;
        FUZZ_CHECK(seeking->GetPositions(&current, nullptr) == S_OK);
        FUZZ_CHECK(graph.SeekTo(target) == S_OK);
        if (target != current) {
            FUZZ_CHECK(graph.WaitForEndOfStream(kGraphWait, ++runs));
        }
    }
    FUZZ_CHECK(graph.Stop() == S_OK);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ComRef<MemoryAsyncReader> reader =
        MemoryAsyncReader::Create(std::vector<BYTE>(data, data + std::min(size, kLongestSource)));
    {
        ComRef<CRMSplitter> filter = NewSplitter();
        Graph graph;
        FUZZ_CHECK(graph.AddFilter(filter.Get()) == S_OK);
        if (graph.ConnectSource(reader.Get()) == S_OK) {
            Play(graph);
        } else {
            FUZZ_CHECK(filter->GetPinCount() == 1);
        }
        graph.Teardown();
    }
    FUZZ_CHECK(reader->RefCount() == 1);
    return 0;
}

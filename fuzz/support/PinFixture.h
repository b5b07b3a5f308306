// One RealMedia output pin in a graph of its own, connected in any media type to a sink that
// counts samples and shows each to a check. The harness stands where the streaming thread and
// the seeking thread stand: it queues packets with EnqueuePacket, passes new segments and
// flushes, and the pin's own delivery thread does the rest, as in playback.
#pragma once

#include "fuzz/support/PinScript.h"
#include "realmedia/splitter/RealMediaSplitterOutputPin.h"
#include "splitter/BaseSplitter.h"
#include "host/ComRef.h"
#include "tests/support/MemoryAsyncReader.h"
#include "host/graph/Graph.h"

#include <memory>

namespace rmfuzz {

// A splitter with one RealMedia pin offered in one given type, whatever its source holds. Its
// streaming thread has nothing to demultiplex and only answers commands.
class SinglePinSplitter : public CBaseSplitter {
public:
    static ComRef<SinglePinSplitter> Create(const CMediaType& type);

    HRESULT CreateOutputPins(IAsyncReader* reader) override;
    bool InitDemux() override { return false; }
    void SeekDemux(REFERENCE_TIME) override {}
    bool RunDemux() override { return true; }

    // The pin, once the source is connected; owned by the filter.
    CRealMediaSplitterOutputPin* Pin() const { return OutputPin; }

private:
    SinglePinSplitter(const CMediaType& type, HRESULT* phr);

    const CMediaType Type;
    CRealMediaSplitterOutputPin* OutputPin = nullptr;
};

class PinFixture {
public:
    // Connects and pauses the graph; Ready() tells whether that worked. `onSample` sees every
    // sample on the delivery thread.
    PinFixture(const CMediaType& type, SampleCallback onSample);
    ~PinFixture();  // stops and tears the graph down
    PinFixture(const PinFixture&) = delete;
    PinFixture& operator=(const PinFixture&) = delete;

    bool Ready() const { return Pin != nullptr; }
    // The pin's EnqueuePacket: S_OK when it took the packet.
    HRESULT Queue(std::unique_ptr<Packet> packet);
    // As a seek does: begin the flush, then end it.
    void Flush();
    void NewSegment(REFERENCE_TIME start);
    // Queues the end of the stream and waits until the sink has it. False when the pin refused
    // it or the wait expired: the caller decides which of these is a finding.
    HRESULT QueueEndOfStream();
    bool WaitForEndOfStream();

private:
    ComRef<SinglePinSplitter> Filter;
    ComRef<MemoryAsyncReader> Reader;
    Graph Connected;
    CRealMediaSplitterOutputPin* Pin = nullptr;
};

// Plays a script's steps into the pin: packets with the script's times and flags, flushes and
// new segments. `onQueued` is told of every packet the pin accepted, before it was queued.
// Returns false when the pin stopped taking packets (a failed delivery).
using QueuedCallback = std::function<void(const Packet& packet)>;
bool PlaySteps(PinFixture& fixture, const std::vector<PinStep>& steps,
               const QueuedCallback& onQueued = {});

}  // namespace rmfuzz

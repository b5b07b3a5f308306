/*
 * Builds a graph around one output pin and plays scripted steps into it. The constructor adds the
 * filter, connects source and sink and pauses the graph, and it sets Pin only when all of that
 * succeeded. Queue, Flush, NewSegment and QueueEndOfStream use Pin unchecked, so Ready() must be
 * true before they are called. PlaySteps turns each step into such a call and carries the running
 * start time from packet to packet.
 */
#include "fuzz/support/PinFixture.h"

#include "tests/support/GraphWait.h"

#include <new>

namespace rmfuzz {

namespace {

// {0F0A77E5-3C9D-4F0B-A1E2-51A4C0DE0F01}: the harnesses' own filter.
constexpr CLSID kSinglePinSplitterClsid = {
    0x0f0a77e5, 0x3c9d, 0x4f0b, {0xa1, 0xe2, 0x51, 0xa4, 0xc0, 0xde, 0x0f, 0x01}};

constexpr REFERENCE_TIME kFrameStep = 400000;  // 40 ms

}  // namespace

ComRef<SinglePinSplitter> SinglePinSplitter::Create(const CMediaType& type) {
    HRESULT hr = S_OK;
    // Share takes the reference that the result owns. If the constructor reported a failure
    // through hr, this local reference is released on return and the caller gets an empty ComRef.
    ComRef<SinglePinSplitter> filter =
        ComRef<SinglePinSplitter>::Share(new SinglePinSplitter(type, &hr));
    return SUCCEEDED(hr) ? filter : ComRef<SinglePinSplitter>();
}

SinglePinSplitter::SinglePinSplitter(const CMediaType& type, HRESULT* phr)
    : CBaseSplitter(nullptr, phr, kSinglePinSplitterClsid), Type(type) {}

HRESULT SinglePinSplitter::CreateOutputPins(IAsyncReader*) {
    HRESULT hr = S_OK;
    auto pin = std::make_unique<CRealMediaSplitterOutputPin>(std::vector<CMediaType>{Type},
                                                             L"Output", this, FilterLock(), &hr);
    if (FAILED(hr)) {
        return hr;
    }
    // Taken before the move, which leaves pin empty; the raw pointer owns nothing.
    OutputPin = pin.get();
    return AddOutputPin(0, std::move(pin));
}

PinFixture::PinFixture(const CMediaType& type, SampleCallback onSample)
    : Filter(SinglePinSplitter::Create(type)), Reader(MemoryAsyncReader::Create({0})) {
    if (!Filter || Connected.AddFilter(Filter.Get()) != S_OK ||
        Connected.ConnectSource(Reader.Get()) != S_OK) {
        return;
    }
    OutputPlan plan;
    plan.Sink.Mode = SinkMode::CountOnly;
    plan.Sink.OnSample = std::move(onSample);
    if (Connected.ConnectOutputs(plan) != S_OK || Connected.Sinks().size() != 1 ||
        Connected.Pause() != S_OK) {
        return;
    }
    Pin = Filter->Pin();
}

PinFixture::~PinFixture() {
    Connected.Teardown();
}

HRESULT PinFixture::Queue(std::unique_ptr<Packet> packet) {
    return Pin->EnqueuePacket(std::move(packet));
}

void PinFixture::Flush() {
    Pin->DeliverBeginFlush();
    Pin->DeliverEndFlush();
}

void PinFixture::NewSegment(REFERENCE_TIME start) {
    Pin->DeliverNewSegment(start, start + kFrameStep, 1.0);
}

HRESULT PinFixture::QueueEndOfStream() {
    return Pin->EnqueuePacket(nullptr);
}

bool PinFixture::WaitForEndOfStream() {
    return Connected.WaitForEndOfStream(kGraphWait);
}

bool PlaySteps(PinFixture& fixture, const std::vector<PinStep>& steps,
               const QueuedCallback& onQueued) {
    REFERENCE_TIME last = 0;
    for (const PinStep& step : steps) {
        if (step.Kind == StepKind::Flush) {
            fixture.Flush();
            continue;
        }
        if (step.Kind == StepKind::NewSegment) {
            // Widened before multiplying: in 32 bits the product would wrap from 429497 ms on.
            fixture.NewSegment(static_cast<REFERENCE_TIME>(uint64_t{step.Ms} * 10000));
            continue;
        }
        auto packet = std::make_unique<Packet>();
        packet->AssignBytes(step.Payload.size(), step.Payload.data());
        packet->Track = 0;
        packet->SyncPoint = (step.Flags & kStepSyncPoint) != 0;
        packet->Discontinuity = (step.Flags & kStepDiscontinuity) != 0;
        switch (step.Time) {
            case TimeCode::Same:
                break;
            case TimeCode::Next:
                // Times are in 100 ns units: after a Given step of 1000 ms (10000000), Next starts
                // at 10400000. Flushes, new segments and packets without a time leave last as it
                // is, so a later Same or Next still counts from there.
                last += kFrameStep;
                break;
            case TimeCode::Given:
                last = static_cast<REFERENCE_TIME>(uint64_t{step.Ms} * 10000);
                break;
            case TimeCode::None:
                break;
        }
        packet->StartTime = step.Time == TimeCode::None ? InvalidTime : last;
        packet->StopTime = packet->StartTime + 1;
        // Must come before Queue, which takes the packet away; the callback therefore also sees a
        // packet that the pin then refuses.
        if (onQueued) {
            onQueued(*packet);
        }
        if (fixture.Queue(std::move(packet)) != S_OK) {
            return false;
        }
    }
    return true;
}

}  // namespace rmfuzz

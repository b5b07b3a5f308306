// A trivial push-style filter for testing the in-process graph: output pins that deliver
// exactly what a test tells them to (segments, samples described as SinkEvents, flushes, end of
// stream) on the calling thread, and an input pin that takes an IAsyncReader from upstream. It
// records the IMediaSeeking calls made on it and on its pins, and the states of its neighbours
// at each of its own state changes (to check the order a graph manager uses).
//
// Pins: the output pins first, then the input pin ("In"), as a splitter orders them.
// Lifetime: a COM object; Create hands out the first reference.
#pragma once

#include "platform/BaseFilter.h"
#include "platform/BasePin.h"
#include "host/ComRef.h"
#include "host/graph/SinkEvent.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class PushOutputPin;
class PushInputPin;

struct PushPinParams {
    std::vector<CMediaType> Types;  // offered in this order; the only ones accepted
    LONG BufferSize = 1000;         // asked of the allocator
    LONG Buffers = 1;
};

// One IMediaSeeking call: who received it (-1 the filter, else the output pin's number).
struct SeekCall {
    int Receiver = -1;
    std::string Operation;
    LONGLONG Current = 0;
    DWORD CurrentFlags = 0;
    LONGLONG Stop = 0;
    DWORD StopFlags = 0;
    bool operator==(const SeekCall&) const = default;
};

// The states seen when the filter itself changed state.
struct StateChange {
    FILTER_STATE To = State_Stopped;
    std::vector<FILTER_STATE> Downstream;  // each connected output's peer filter, in pin order
    std::vector<FILTER_STATE> Upstream;    // the input's peer filter, when connected
    bool operator==(const StateChange&) const = default;
};

class PushFilter : public CBaseFilter {
public:
    static constexpr LONGLONG kDuration = 123456789;

    static ComRef<PushFilter> Create(const std::vector<PushPinParams>& outputs);
    ~PushFilter() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;

    // Delivery through output pin `pin`, on the calling thread. Push takes a sample event (its
    // times, flags and bytes) and returns what Receive answered, or VFW_E_BUFFER_OVERFLOW when
    // the bytes do not fit the buffer the allocator gave.
    HRESULT Push(int pin, const SinkEvent& sample);
    HRESULT NewSegment(int pin, REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
    HRESULT EndOfStream(int pin);
    HRESULT BeginFlush(int pin);
    HRESULT EndFlush(int pin);

    IPin* OutputPin(int pin) const;
    IPin* InputPin() const;
    IAsyncReader* Reader() const;  // the upstream reader while connected; not AddRef'd

    std::vector<SeekCall> SeekCalls() const;
    std::vector<StateChange> StateChanges() const;

private:
    friend class PushOutputPin;
    class Seeking;
    explicit PushFilter(const std::vector<PushPinParams>& outputs);
    void RecordSeek(SeekCall call);
    void RecordState(FILTER_STATE to);

    CCritSec Lock;
    std::vector<std::unique_ptr<PushOutputPin>> Outputs;
    std::unique_ptr<PushInputPin> Input;
    std::unique_ptr<Seeking> FilterSeeking;
    mutable std::mutex RecordLock;
    std::vector<SeekCall> Seeks;
    std::vector<StateChange> States;
};

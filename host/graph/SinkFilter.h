// A sink filter for the in-process graph: one input pin ("In") that takes samples through
// IMemInputPin from our own CMemAllocator and records every call it receives, in order. It can
// be told to block in Receive until flushed, to fail Receive, to be slow, or to grant smaller
// buffers than asked for. Configured as a renderer, it holds each sample until it is due on the
// graph's clock, as a video or audio renderer does.
//
// Threads: Receive and EndOfStream arrive on the upstream filter's delivery threads, flushes,
// segments and state changes on the graph thread; everything here is thread safe (one mutex and
// one condition variable), and the waits return false when the limit their caller gives expires.
//
// Lifetime: a COM object (reference counted through CBaseFilter); Create hands out the first
// reference. The pin lives as long as the filter.
#pragma once

#include "platform/BaseFilter.h"
#include "platform/MediaType.h"
#include "host/ComRef.h"
#include "host/graph/SinkEvent.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class SinkInputPin;

enum class SinkMode {
    RecordAll,  // every call, samples with their bytes
    Digest,     // every call, samples with their size and MD5 but not their bytes
    CountOnly,  // every call except samples, which are only counted (SinkCounts)
};

// Called for every sample the sink accepts (S_OK), on the thread that delivers it, without the
// sink's lock held, after the sample was recorded and before Receive returns. `data` is valid
// only during the call.
using SampleCallback = std::function<void(const SinkEvent& sample, const BYTE* data, LONG length)>;

struct SinkConfig {
    SinkMode Mode = SinkMode::RecordAll;
    // When set, the pin accepts only this type (CMediaType ==); otherwise any type.
    std::optional<CMediaType> Accept;
    // The largest buffer our allocator grants (CMemAllocator::SetMaxBufferSize); 0: no limit.
    LONG MaxBufferSize = 0;
    SampleCallback OnSample;
    std::wstring Name = L"Sink";
    // Behaves as a renderer: a sample is held in Receive while the sink is paused, and while it
    // runs until the clock given by SetSyncSource reaches the run's start plus the sample's
    // start time (the upstream filter has already divided its times by the rate). Samples
    // without a start time, and every sample when there is no clock, are due as soon as the
    // sink runs. A flush or Stop releases a held sample at once.
    bool Renderer = false;
    // Called for every end of stream, on the thread that delivers it, without the sink's lock
    // held, after it was recorded.
    std::function<void()> OnEndOfStream;
    // Called as each Receive begins, before the sample is recorded or held, on the thread that
    // delivers it, without the sink's lock held: the moment the sample reached the sink.
    std::function<void()> OnArrival;
};

// Running totals, kept in every mode (and the only record of samples in CountOnly).
struct SinkCounts {
    uint64_t Samples = 0;                      // Receive calls
    uint64_t Bytes = 0;                        // their actual data lengths
    uint64_t Refused = 0;                      // Receive calls that returned anything but S_OK
    std::optional<REFERENCE_TIME> FirstStart;  // of the first sample with a start time
    std::optional<REFERENCE_TIME> LastStart;   // of the last sample with a start time
    uint64_t Segments = 0;
    uint64_t BeginFlushes = 0;
    uint64_t EndFlushes = 0;
    uint64_t EndOfStreams = 0;

    bool operator==(const SinkCounts&) const = default;
};

// How late a renderer sink's samples arrived: their arrival on the clock minus their due time
// (the run's start plus their start time), for the samples that arrived while the sink ran on a
// clock. Samples without a start time, and preroll samples, which a renderer does not present,
// are left out.
struct SinkLateness {
    uint64_t Samples = 0;         // measured
    uint64_t Late = 0;            // of them, those that arrived after their time
    REFERENCE_TIME Latest = 0;    // the last measured sample's; negative when it came early
    REFERENCE_TIME LatestAt = 0;  // when it arrived, on the clock
    REFERENCE_TIME Worst = 0;     // the largest
};

class SinkFilter : public CBaseFilter {
public:
    static ComRef<SinkFilter> Create(const SinkConfig& config = {});
    ~SinkFilter() override;

    // CBaseFilter: the one input pin. Stop also releases a blocked or held Receive (which then
    // returns VFW_E_WRONG_STATE); while stopped, Receive refuses samples with VFW_E_WRONG_STATE.
    // Pause and Run set the clock and the run's start a renderer sink holds its samples by.
    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;

    IPin* InputPin() const;  // not AddRef'd
    const SinkConfig& Config() const { return Configuration; }

    // The record.
    std::vector<SinkEvent> Events() const;
    std::vector<SinkEvent> TakeEvents();  // the events so far, which are then forgotten
    SinkCounts Counts() const;
    // A renderer sink's lateness (all zero for other sinks), with the counts of the same moment.
    SinkLateness Lateness(SinkCounts* counts = nullptr) const;
    void Clear();  // forgets events and counts
    // Waits until at least `count` end-of-stream calls arrived since creation or Clear.
    bool WaitForEndOfStream(std::chrono::milliseconds timeout, uint64_t count = 1) const;
    // Waits until `done` holds for the events (or the counts); it is evaluated under the lock,
    // after every recorded call.
    bool WaitForEvents(const std::function<bool(const std::vector<SinkEvent>&)>& done,
                       std::chrono::milliseconds timeout) const;
    bool WaitForCounts(const std::function<bool(const SinkCounts&)>& done,
                       std::chrono::milliseconds timeout) const;

    // Behaviours; each can be changed at any time from any thread. `after` counts the Receive
    // calls from now on that still behave normally.
    // Receive blocks until the next BeginFlush (then S_FALSE), Stop (VFW_E_WRONG_STATE) or
    // StopBlocking (then it goes on normally). Stays on until StopBlocking.
    void BlockReceives(uint64_t after = 0);
    void StopBlocking();
    // While blocking: lets `count` more Receive calls go on normally, a blocked one first, and
    // blocks again after them.
    void LetThrough(uint64_t count);
    // Waits until a Receive call is blocked.
    bool WaitForBlockedReceive(std::chrono::milliseconds timeout) const;
    // A renderer sink: whether a Receive is held until its sample is due, and a wait until the
    // sink is cued, that is holds a sample or has had an end of stream since it last flushed or
    // stopped (what a graph manager waits for before it runs a paused graph).
    bool Holding() const;
    bool WaitForCue(std::chrono::milliseconds timeout) const;
    // Receive returns `result` (recorded in the sample's event). Stays on until StopFailing.
    void FailReceives(HRESULT result, uint64_t after = 0);
    void StopFailing();
    // Each Receive takes at least this long (a flush or Stop cuts the wait short). A behaviour,
    // never a way to synchronise: tests wait on the record instead.
    void SetReceiveDelay(std::chrono::microseconds delay);

    // The allocator the upstream pin notified us of (ours, unless upstream chose its own), its
    // properties (all 0 when there is none), and whether it is ours.
    ALLOCATOR_PROPERTIES AllocatorProperties() const;
    bool UsesOwnAllocator() const;

private:
    friend class SinkInputPin;
    explicit SinkFilter(const SinkConfig& config);

    // Called by the pin.
    HRESULT OnReceive(IMediaSample* sample);
    void OnConnected(const AM_MEDIA_TYPE& mt);
    void OnSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
    void OnBeginFlush();
    void OnEndFlush();
    void OnEndOfStream();

    struct Behaviour;
    void Append(SinkEvent event);  // under Mutex
    HRESULT Admit(std::unique_lock<std::mutex>& lock, const SinkEvent& sample);
    bool Interrupted(uint64_t flushes, uint64_t stops) const;  // under Mutex
    void HoldUntilDue(std::unique_lock<std::mutex>& lock, const SinkEvent& sample, uint64_t flushes,
                      uint64_t stops);
    SinkEvent Capture(IMediaSample* sample, const BYTE*& data, LONG& length) const;
    void SetResult(uint64_t eventNumber, HRESULT result);  // under Mutex
    void MeasureLateness(const SinkEvent& sample);         // under Mutex

    const SinkConfig Configuration;
    CCritSec Lock;  // the filter's and the pin's lock (connection, state)
    std::unique_ptr<SinkInputPin> Pin;

    mutable std::mutex Mutex;  // guards everything below
    mutable std::condition_variable Changed;
    std::vector<SinkEvent> Record;
    uint64_t Forgotten = 0;  // events dropped from the front of Record by Clear or TakeEvents
    SinkCounts Totals;
    SinkLateness Lag;
    bool Flushing = false;
    uint64_t FlushGeneration = 0;  // counts BeginFlush calls
    uint64_t StopGeneration = 0;   // counts Stop calls
    int BlockedReceives = 0;
    std::unique_ptr<Behaviour> Behaviours;
    // What a renderer sink holds its samples by; set by Pause, Run and Stop.
    bool Playing = false;
    REFERENCE_TIME RunStart = 0;
    ComRef<IReferenceClock> RunClock;
    uint64_t RunGeneration = 0;  // counts Run calls
    int HeldReceives = 0;
    bool EndedSinceFlush = false;
};

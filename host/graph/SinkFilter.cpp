/*
 * Records what an input pin receives and decides what each Receive answers. The pin forwards its
 * stream calls here; a sample goes through Capture, is counted and appended, and then waits in
 * Admit, which turns failure, blocking, delay, clock, flush and Stop into one HRESULT. Record,
 * totals and behaviours sit under one mutex, and Admit's waits give it up, so flushes, Stop and
 * test threads can get in while a Receive is stuck. Changes that can end a wait notify the shared
 * condition variable. BeginFlush and Stop also advance generation counters, by which a waiting
 * Receive learns that it was interrupted.
 */
#include "host/graph/SinkFilter.h"

#include "platform/ReferenceTime.h"
#include "host/Md5.h"
#include "host/graph/SinkInputPin.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

namespace {

// {5B1E0A11-7A43-4C3E-9E0B-51A4C0DE0001}: a class identifier of the test graph's own.
constexpr CLSID kSinkFilterClsid = {
    0x5b1e0a11, 0x7a43, 0x4c3e, {0x9e, 0x0b, 0x51, 0xa4, 0xc0, 0xde, 0x00, 0x01}};

}  // namespace

// What Admit consults for each sample, guarded by the filter's mutex. BlockAfter and FailAfter
// count down as samples pass, so they hold what is left, not what was asked for.
struct SinkFilter::Behaviour {
    bool Block = false;
    uint64_t BlockAfter = 0;
    bool Fail = false;
    HRESULT FailResult = S_OK;
    uint64_t FailAfter = 0;
    std::chrono::microseconds Delay{0};
};

ComRef<SinkFilter> SinkFilter::Create(const SinkConfig& config) {
    return ComRef<SinkFilter>::Share(new SinkFilter(config));
}

SinkFilter::SinkFilter(const SinkConfig& config)
    : CBaseFilter("SinkFilter", nullptr, &Lock, kSinkFilterClsid),
      Configuration(config),
      Behaviours(std::make_unique<Behaviour>()) {
    HRESULT hr = S_OK;
    Pin = std::make_unique<SinkInputPin>(this, &Lock, &hr, Configuration.Name.c_str());
    assert(SUCCEEDED(hr));
}

// Defined here because the header only forward-declares SinkInputPin and Behaviour, and a
// unique_ptr needs the complete type to delete its object.
SinkFilter::~SinkFilter() = default;

int SinkFilter::GetPinCount() {
    return 1;
}

CBasePin* SinkFilter::GetPin(int n) {
    return n == 0 ? Pin.get() : nullptr;
}

STDMETHODIMP SinkFilter::Stop() {
    // The base class changes state before the generation moves. Admit checks IsStopped and reads
    // StopGeneration under one hold of the mutex, so a Receive either sees the stopped state or
    // holds the old generation and is woken. In the reverse order a Receive could slip in between,
    // take the new generation and wait on past this Stop.
    const HRESULT hr = CBaseFilter::Stop();
    {
        std::lock_guard<std::mutex> lock(Mutex);
        ++StopGeneration;
        Playing = false;
        EndedSinceFlush = false;
    }
    // notify_all, because threads with different conditions share this variable: a single wake-up
    // could go to one whose condition is still false.
    Changed.notify_all();
    return hr;
}

STDMETHODIMP SinkFilter::Pause() {
    const HRESULT hr = CBaseFilter::Pause();
    {
        std::lock_guard<std::mutex> lock(Mutex);
        // A sample already held goes back to waiting for Playing, and its due time is worked out
        // afresh after the next Run.
        Playing = false;
    }
    Changed.notify_all();
    return hr;
}

STDMETHODIMP SinkFilter::Run(REFERENCE_TIME tStart) {
    const HRESULT hr = CBaseFilter::Run(tStart);
    ComRef<IReferenceClock> clock;
    GetSyncSource(clock.Out());
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Playing = SUCCEEDED(hr);
        RunStart = tStart;
        RunClock = std::move(clock);
        // Wakes a held sample even when Playing was already true, since a new start time or clock
        // changes when it is due.
        ++RunGeneration;
    }
    Changed.notify_all();
    return hr;
}

IPin* SinkFilter::InputPin() const {
    return Pin.get();
}

std::vector<SinkEvent> SinkFilter::Events() const {
    std::lock_guard<std::mutex> lock(Mutex);
    return Record;
}

std::vector<SinkEvent> SinkFilter::TakeEvents() {
    std::lock_guard<std::mutex> lock(Mutex);
    // Keeps event numbers stable: the event at index i of Record has number Forgotten + i,
    // whatever was taken before.
    Forgotten += Record.size();
    return std::exchange(Record, {});
}

SinkCounts SinkFilter::Counts() const {
    std::lock_guard<std::mutex> lock(Mutex);
    return Totals;
}

SinkLateness SinkFilter::Lateness(SinkCounts* counts) const {
    std::lock_guard<std::mutex> lock(Mutex);
    if (counts) {
        *counts = Totals;
    }
    return Lag;
}

void SinkFilter::Clear() {
    std::lock_guard<std::mutex> lock(Mutex);
    Forgotten += Record.size();
    Record.clear();
    // Totals restart, but EndedSinceFlush, the generations and the behaviours stay, so WaitForCue
    // can still be satisfied by an end of stream from before the Clear.
    Totals = {};
    Lag = {};
}

bool SinkFilter::WaitForEndOfStream(std::chrono::milliseconds timeout, uint64_t count) const {
    return WaitForCounts([count](const SinkCounts& counts) { return counts.EndOfStreams >= count; },
                         timeout);
}

bool SinkFilter::WaitForEvents(const std::function<bool(const std::vector<SinkEvent>&)>& done,
                               std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(Mutex);
    return Changed.wait_for(lock, timeout, [&] { return done(Record); });
}

bool SinkFilter::WaitForCounts(const std::function<bool(const SinkCounts&)>& done,
                               std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(Mutex);
    // The result is the predicate's value at the end, so a condition that comes true just at the
    // limit still counts as success.
    return Changed.wait_for(lock, timeout, [&] { return done(Totals); });
}

void SinkFilter::BlockReceives(uint64_t after) {
    std::lock_guard<std::mutex> lock(Mutex);
    Behaviours->Block = true;
    Behaviours->BlockAfter = after;
}

void SinkFilter::StopBlocking() {
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Behaviours->Block = false;
    }
    Changed.notify_all();
}

void SinkFilter::LetThrough(uint64_t count) {
    {
        std::lock_guard<std::mutex> lock(Mutex);
        // Adds to the allowance left rather than replacing it, so two calls of LetThrough(1) admit
        // two samples.
        Behaviours->BlockAfter += count;
    }
    Changed.notify_all();
}

bool SinkFilter::WaitForBlockedReceive(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(Mutex);
    // The count is raised under the mutex, which the blocked thread gives up only by waiting; once
    // this returns true, that Receive had really reached its wait.
    return Changed.wait_for(lock, timeout, [this] { return BlockedReceives > 0; });
}

bool SinkFilter::Holding() const {
    std::lock_guard<std::mutex> lock(Mutex);
    return HeldReceives > 0;
}

bool SinkFilter::WaitForCue(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(Mutex);
    return Changed.wait_for(lock, timeout, [this] { return HeldReceives > 0 || EndedSinceFlush; });
}

void SinkFilter::FailReceives(HRESULT result, uint64_t after) {
    std::lock_guard<std::mutex> lock(Mutex);
    Behaviours->Fail = true;
    Behaviours->FailResult = result;
    Behaviours->FailAfter = after;
}

void SinkFilter::StopFailing() {
    std::lock_guard<std::mutex> lock(Mutex);
    Behaviours->Fail = false;
}

void SinkFilter::SetReceiveDelay(std::chrono::microseconds delay) {
    std::lock_guard<std::mutex> lock(Mutex);
    Behaviours->Delay = delay;
}

ALLOCATOR_PROPERTIES SinkFilter::AllocatorProperties() const {
    ALLOCATOR_PROPERTIES props{};
    if (IMemAllocator* allocator = Pin->NotifiedAllocator()) {
        if (FAILED(allocator->GetProperties(&props))) {
            // Drops anything a failing call may have written, so the caller gets zeros rather than
            // a partial answer.
            props = {};
        }
        // NotifiedAllocator returned a counted reference.
        allocator->Release();
    }
    return props;
}

bool SinkFilter::UsesOwnAllocator() const {
    return Pin->UsesOwnAllocator();
}

// Runs without the mutex: it touches the sample and the constant Configuration only, so copying or
// hashing a large buffer does not hold up other threads.
SinkEvent SinkFilter::Capture(IMediaSample* sample, const BYTE*& data, LONG& length) const {
    SinkEvent event;
    event.Kind = SinkEventKind::Sample;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    const HRESULT times = sample->GetTime(&start, &stop);
    if (times == S_OK) {
        event.Times = SampleTimes::StartStop;
        event.Start = start;
        event.Stop = stop;
    } else if (times == VFW_S_NO_STOP_TIME) {
        event.Times = SampleTimes::StartOnly;
        event.Start = start;
    }
    // Compared with S_OK because S_FALSE, the answer for no, is a success code too and would pass
    // SUCCEEDED.
    event.IsSyncPoint = sample->IsSyncPoint() == S_OK;
    event.IsDiscontinuity = sample->IsDiscontinuity() == S_OK;
    event.IsPreroll = sample->IsPreroll() == S_OK;
    event.Length = sample->GetActualDataLength();

    // Only bytes inside the buffer are looked at, whatever the length claims.
    BYTE* buffer = nullptr;
    data = nullptr;
    length = 0;
    if (SUCCEEDED(sample->GetPointer(&buffer)) && buffer) {
        data = buffer;
        // event.Length keeps the claimed value. A sample claiming 500 bytes in a 400-byte buffer
        // is recorded with Length 500 but 400 Bytes, and a negative claim gives 0 here.
        length = std::clamp<LONG>(event.Length, 0, std::max<LONG>(sample->GetSize(), 0));
    }
    if (Configuration.Mode == SinkMode::RecordAll && length > 0) {
        event.Bytes.assign(data, data + length);
    } else if (Configuration.Mode == SinkMode::Digest) {
        event.Md5 = Md5Hex(data, static_cast<size_t>(length));
    }
    return event;
}

void SinkFilter::Append(SinkEvent event) {
    if (event.Kind != SinkEventKind::Sample || Configuration.Mode != SinkMode::CountOnly) {
        Record.push_back(std::move(event));
    }
}

void SinkFilter::SetResult(uint64_t eventNumber, HRESULT result) {
    // The event may have been taken or cleared while Receive waited. Number 5 with Forgotten at 6
    // is gone, and its result is dropped; with Forgotten at 3 it is Record[2]. The first test also
    // keeps the unsigned subtraction from wrapping.
    if (eventNumber >= Forgotten && eventNumber - Forgotten < Record.size()) {
        Record[eventNumber - Forgotten].Result = result;
    }
}

bool SinkFilter::Interrupted(uint64_t flushes, uint64_t stops) const {
    return FlushGeneration != flushes || StopGeneration != stops;
}

// Called with the lock held and returns with it held; the waits release it in between. It gives no
// verdict: Admit compares the generations afterwards to tell a due sample from an interrupted one.
void SinkFilter::HoldUntilDue(std::unique_lock<std::mutex>& lock, const SinkEvent& sample,
                              uint64_t flushes, uint64_t stops) {
    // One timed wait per sample: the thread sleeps until the sample is due or a state change,
    // flush or Stop (each of which notifies) can have changed that.
    constexpr ReferenceDuration kLongestWait =
        std::chrono::hours(1);  // keeps far-off times from overflowing
    // A sample that is due at once raises and lowers this count without releasing the mutex, so
    // Holding and WaitForCue do not see it.
    ++HeldReceives;
    Changed.notify_all();
    while (!Interrupted(flushes, stops)) {
        // Comes before the clock checks, so a paused sink holds samples without a start time as
        // well.
        if (!Playing) {
            Changed.wait(lock, [&] { return Interrupted(flushes, stops) || Playing; });
            continue;
        }
        REFERENCE_TIME now = 0;
        REFERENCE_TIME due = 0;
        // A clock that cannot be read lets the sample go instead of holding it with no way to tell
        // when it is due.
        if (!RunClock || sample.Times == SampleTimes::None || FAILED(RunClock->GetTime(&now))) {
            break;
        }
        // With the run started at 10,000,000 and a sample start of 400,000, due is 10,400,000; at
        // clock time 10,100,000 the wait is 300,000 units of 100 ns, or 30 ms.
        if (__builtin_add_overflow(RunStart, sample.Start, &due)) {
            due = sample.Start < 0 ? now : INT64_MAX;  // beyond any clock's reach either way
        }
        if (now >= due) {
            break;
        }
        const uint64_t run = RunGeneration;
        const ReferenceDuration left =
            due - now > kLongestWait.count() ? kLongestWait : ReferenceDuration(due - now);
        // Why the wait ended does not matter: the loop reads the clock again, since the graph's
        // clock need not keep pace with the one that times this wait.
        Changed.wait_for(lock, left, [&] {
            return Interrupted(flushes, stops) || !Playing || RunGeneration != run;
        });
    }
    --HeldReceives;
}

// The order of the checks is the rule: stopped, flushing, failing, then the waits. Samples refused
// by the first two use up no allowance, and one that is told to fail is never blocked or delayed.
HRESULT SinkFilter::Admit(std::unique_lock<std::mutex>& lock, const SinkEvent& sample) {
    if (IsStopped()) {
        return VFW_E_WRONG_STATE;
    }
    if (Flushing) {
        return S_FALSE;
    }
    Behaviour& behaviour = *Behaviours;
    if (behaviour.Fail) {
        // After FailReceives(result, 2) two samples pass, taking FailAfter to 0, and the third and
        // later ones get the result.
        if (behaviour.FailAfter == 0) {
            return behaviour.FailResult;
        }
        --behaviour.FailAfter;
    }
    // Read before the first wait. A flush that has both begun and ended by the time the thread
    // wakes leaves Flushing false, and only the changed generation still shows it.
    const uint64_t flushes = FlushGeneration;
    const uint64_t stops = StopGeneration;
    const auto interrupted = [&] { return Interrupted(flushes, stops); };
    if (behaviour.Block) {
        if (behaviour.BlockAfter > 0) {
            --behaviour.BlockAfter;
        } else {
            ++BlockedReceives;
            Changed.notify_all();
            Changed.wait(lock, [&] {
                return interrupted() || !behaviour.Block || behaviour.BlockAfter > 0;
            });
            --BlockedReceives;
            // After LetThrough(2) the blocked call takes one, leaving 1, the next call takes the
            // other, and the one after that blocks. An interrupted call takes none.
            if (!interrupted() && behaviour.Block) {
                --behaviour.BlockAfter;  // let through by LetThrough
            }
        }
    }
    if (!interrupted() && behaviour.Delay.count() > 0) {
        Changed.wait_for(lock, behaviour.Delay, interrupted);
    }
    if (Configuration.Renderer) {
        HoldUntilDue(lock, sample, flushes, stops);
    }
    // Stop is tested first, so a sample interrupted by both a flush and a Stop answers
    // VFW_E_WRONG_STATE.
    if (StopGeneration != stops) {
        return VFW_E_WRONG_STATE;
    }
    return FlushGeneration != flushes ? S_FALSE : S_OK;
}

void SinkFilter::MeasureLateness(const SinkEvent& sample) {
    REFERENCE_TIME now = 0;
    REFERENCE_TIME due = 0;
    if (!Playing || !RunClock || sample.Times == SampleTimes::None || sample.IsPreroll ||
        FAILED(RunClock->GetTime(&now)) || __builtin_add_overflow(RunStart, sample.Start, &due)) {
        return;
    }
    const REFERENCE_TIME lateness = now - due;
    // The first measurement is taken as it is; compared with the initial 0, a run of early samples
    // would show a worst of 0 instead of a negative value.
    Lag.Worst = Lag.Samples == 0 ? lateness : std::max(Lag.Worst, lateness);
    Lag.Latest = lateness;
    Lag.LatestAt = now;
    ++Lag.Samples;
    Lag.Late += lateness > 0 ? 1 : 0;
}

HRESULT SinkFilter::OnReceive(IMediaSample* sample) {
    if (Configuration.OnArrival) {
        Configuration.OnArrival();
    }
    const BYTE* data = nullptr;
    LONG length = 0;
    SinkEvent event = Capture(sample, data, length);
    HRESULT result = S_OK;
    {
        std::unique_lock<std::mutex> lock(Mutex);
        ++Totals.Samples;
        Totals.Bytes += static_cast<uint64_t>(std::max<LONG>(event.Length, 0));
        if (event.Times != SampleTimes::None) {
            if (!Totals.FirstStart) {
                Totals.FirstStart = event.Start;
            }
            Totals.LastStart = event.Start;
        }
        if (Configuration.Renderer) {
            // Measured before Admit, so the sink's own holding or delay does not count as
            // lateness.
            MeasureLateness(event);
        }
        // Taken before Append, and as a number rather than an index, because events can be removed
        // while Admit waits.
        const uint64_t number = Forgotten + Record.size();
        Append(event);
        // Announced before Admit, so waiters can see a sample whose Receive is still blocked;
        // until Admit ends, its Result reads S_OK.
        Changed.notify_all();
        result = Admit(lock, event);
        if (result != S_OK) {
            ++Totals.Refused;
            SetResult(number, result);
            Changed.notify_all();
        }
    }
    // The mutex is released by now, so the callback may call back into the sink.
    if (result == S_OK && Configuration.OnSample) {
        Configuration.OnSample(event, data, length);
    }
    return result;
}

void SinkFilter::OnConnected(const AM_MEDIA_TYPE& mt) {
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Append(SinkEvent::Connected(mt));
    }
    Changed.notify_all();
}

void SinkFilter::OnSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    {
        std::lock_guard<std::mutex> lock(Mutex);
        ++Totals.Segments;
        Append(SinkEvent::NewSegment(start, stop, rate));
    }
    Changed.notify_all();
}

void SinkFilter::OnBeginFlush() {
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Flushing = true;
        EndedSinceFlush = false;
        // Flushing turns away samples that arrive from now on; the generation releases those
        // already waiting.
        ++FlushGeneration;
        ++Totals.BeginFlushes;
        Append(SinkEvent::FlushBegin());
    }
    Changed.notify_all();
}

void SinkFilter::OnEndFlush() {
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Flushing = false;
        ++Totals.EndFlushes;
        Append(SinkEvent::FlushEnd());
    }
    Changed.notify_all();
}

void SinkFilter::OnEndOfStream() {
    {
        std::lock_guard<std::mutex> lock(Mutex);
        ++Totals.EndOfStreams;
        EndedSinceFlush = true;
        Append(SinkEvent::Eos());
    }
    Changed.notify_all();
    if (Configuration.OnEndOfStream) {
        Configuration.OnEndOfStream();
    }
}

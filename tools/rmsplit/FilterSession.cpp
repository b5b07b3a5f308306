/*
 * Puts a new splitter into an in-process graph over one file and carries it from opening to the
 * end of a run. Open comes first; Prepare then connects the sinks before it sets rate and
 * positions, and Run or PauseUntilCued sets the data moving. Sink callbacks report back from other
 * threads: ends of stream are counted under EndLock and wake WaitForEnd, while the first sample is
 * published once through Arrived. Failed steps return an HRESULT or false and leave a one-line
 * message built by Reason, which relies on the Path that Open stored.
 */
#include "tools/rmsplit/FilterSession.h"

#include "realmedia/container/RMFile.h"
#include "realmedia/container/RealFileSignature.h"
#include "realmedia/splitter/RMSplitter.h"
#include "host/FileAsyncReader.h"
#include "host/graph/SteadyClock.h"
#include "tools/rmsplit/HResultNames.h"
#include "tools/rmsplit/TextFormat.h"

#include <algorithm>

namespace rmsplit {

namespace {

std::string Reason(const std::string& path, const std::string& what, HRESULT hr) {
    return path + ": " + what + " (" + HResultName(hr) + ")";
}

// The connection reports only that no type was agreed; a fresh splitter asked directly names
// the result of opening the source.
HRESULT SplitterResult(IAsyncReader* reader, HRESULT connection) {
    HRESULT hr = S_OK;
    CUnknown* made = CRMSplitter::CreateInstance(nullptr, &hr);
    if (!made) {
        return connection;
    }
    // A new CUnknown has a reference count of zero, so this takes the first reference. Without it,
    // a balanced AddRef and Release inside CreateOutputPins would destroy the object in mid-call;
    // the Release below destroys it at the intended point.
    made->NonDelegatingAddRef();
    const HRESULT opened = static_cast<CRMSplitter*>(made)->CreateOutputPins(reader);
    made->NonDelegatingRelease();
    // If the direct open succeeds, the connection's own failure is still the answer, so a refused
    // source does not turn into a success code.
    return FAILED(opened) ? opened : connection;
}

// Why the splitter refused a source that could be opened: the signature tells a file that is
// not RealMedia from one whose streams the filter cannot deliver.
std::string RefusalMessage(const std::string& path, IAsyncReader* reader, HRESULT hr) {
    LONGLONG total = 0;
    LONGLONG available = 0;
    reader->Length(&total, &available);
    // Tested before the signature, because an empty file has no bytes to recognise and would
    // otherwise be called "not a RealMedia file".
    if (total == 0) {
        return Reason(path, "empty file", hr);
    }
    const RealFileKind kind = SniffRealFile(reader);
    if (kind == RealFileKind::RealAudio) {
        return Reason(path, "a RealAudio file the filter cannot play", hr);
    }
    if (kind != RealFileKind::RealMedia) {
        return Reason(path, "not a RealMedia file", hr);
    }
    // Only the general E_FAIL is worth a closer look; a more specific result, such as
    // E_OUTOFMEMORY, already names the cause.
    if (hr != E_FAIL) {
        return Reason(path, "the filter cannot open it", hr);
    }
    // A file cut inside its headers has no stream header to deliver.
    HRESULT parsed = E_FAIL;
    const CRMFile file(reader, parsed);
    // Both lists must be empty after a successful parse. A file that does declare a stream or
    // subtitle track falls through to the last message instead.
    if (SUCCEEDED(parsed) && file.Streams.empty() && file.SubtitleTracks.empty()) {
        return Reason(path, "the file ends before any stream header", hr);
    }
    return Reason(path, "no stream the filter can deliver", hr);
}

// One number that grows with everything a sink receives.
uint64_t Progress(const std::vector<SinkFilter*>& sinks) {
    uint64_t total = 0;
    for (SinkFilter* sink : sinks) {
        const SinkCounts counts = sink->Counts();
        // Flushes and segments count as life too, not only samples. 10 samples and 1 segment give
        // 11, and an end of stream makes it 12; WaitForEnd only compares the sum with the previous
        // one.
        total += counts.Samples + counts.Segments + counts.BeginFlushes + counts.EndFlushes +
                 counts.EndOfStreams;
    }
    return total;
}

bool AllEnded(const std::vector<SinkFilter*>& sinks) {
    // With no sinks this is true, so WaitForEnd then returns at once instead of waiting for a
    // stall.
    return std::all_of(sinks.begin(), sinks.end(),
                       [](SinkFilter* sink) { return sink->Counts().EndOfStreams > 0; });
}

// A renderer sink holding a sample until its time is waiting, not stalled.
bool AnyHolding(const std::vector<SinkFilter*>& sinks) {
    return std::any_of(sinks.begin(), sinks.end(),
                       [](SinkFilter* sink) { return sink->Holding(); });
}

}  // namespace

std::string OpenFailureMessage(const std::string& path, HRESULT hr) {
    const char* what = hr == kFileNotFound       ? "file not found"
                       : hr == kFileAccessDenied ? "access denied"
                       : hr == E_INVALIDARG      ? "not a regular file"
                                                 : "cannot open";
    return Reason(path, what, hr);
}

FilterSession::FilterSession() = default;

FilterSession::~FilterSession() {
    // Done while all members still exist, since the sinks' callbacks use EndLock, EndSignal and
    // Source through this session.
    Running.Teardown();
}

HRESULT FilterSession::Open(const std::string& path, std::string& message) {
    Path = path;
    HRESULT hr = FileAsyncReader::Open(path, Source);
    if (FAILED(hr)) {
        message = OpenFailureMessage(path, hr);
        return hr;
    }
    // Starts as a failure, so creation counts as successful only when CreateInstance itself stores
    // a success code.
    hr = E_FAIL;
    CUnknown* made = CRMSplitter::CreateInstance(nullptr, &hr);
    if (!made || FAILED(hr)) {
        // Nobody holds a reference yet, so the object is deleted directly; deleting null does
        // nothing.
        delete made;
        message = Reason(path, "cannot create the splitter", FAILED(hr) ? hr : E_OUTOFMEMORY);
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    }
    auto* filter = static_cast<CRMSplitter*>(made);
    Splitter = filter;
    ComRef<IBaseFilter> held = ComRef<IBaseFilter>::Share(filter);
    Running.AddFilter(held.Get());
    hr = Running.ConnectSource(Source.Get());
    if (FAILED(hr)) {
        // Replaces the result before the message is built, so the returned code and the code in
        // the message agree.
        hr = SplitterResult(Source.Get(), hr);
        message = RefusalMessage(path, Source.Get(), hr);
    }
    return hr;
}

int FilterSession::OutputPinCount() const {
    // Counts by direction because the graph's pins include the input pin: two outputs and one
    // input give 2. Callers use 0 and 1 as indexes for DescribePin, which works because the
    // outputs come first.
    int count = 0;
    for (int i = 0; i < Running.PinCount(); ++i) {
        PIN_DIRECTION direction = PINDIR_INPUT;
        ComRef<IPin> pin = Running.Pin(i);
        if (pin && SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT) {
            ++count;
        }
    }
    return count;
}

PinDescription FilterSession::DescribePin(int index) const {
    PinDescription description;
    ComRef<IPin> pin = Running.Pin(index);
    if (!pin) {
        return description;
    }
    PIN_INFO info{};
    if (SUCCEEDED(pin->QueryPinInfo(&info))) {
        // The name is a fixed array; ending it here keeps the conversion from reading past it if
        // the filter filled every character.
        info.achName[MAX_PIN_NAME - 1] = 0;
        description.Name = WideToUtf8(info.achName);
        if (info.pFilter) {
            // QueryPinInfo hands over a reference to the filter, which would keep it alive if not
            // released.
            info.pFilter->Release();
        }
    }
    ComRef<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(types.Out())) || !types) {
        return description;
    }
    for (;;) {
        AM_MEDIA_TYPE* type = nullptr;
        ULONG fetched = 0;
        if (types->Next(1, &type, &fetched) != S_OK || fetched != 1 || !type) {
            break;
        }
        // Copied before DeleteMediaType, which frees both the structure and its format block.
        description.Types.emplace_back(*type);
        DeleteMediaType(type);
    }
    return description;
}

HRESULT FilterSession::Duration(REFERENCE_TIME& duration) const {
    duration = 0;
    ComRef<IMediaSeeking> seeking = Running.FilterSeeking();
    return seeking ? seeking->GetDuration(&duration) : E_NOINTERFACE;
}

std::vector<ContentAnswer> FilterSession::Content() const {
    struct Field {
        const char* Name;
        decltype(&IAMMediaContent::get_Title) Get;
    };
    const Field fields[] = {{"title", &IAMMediaContent::get_Title},
                            {"authorName", &IAMMediaContent::get_AuthorName},
                            {"copyright", &IAMMediaContent::get_Copyright},
                            {"description", &IAMMediaContent::get_Description}};
    ComRef<IAMMediaContent> content;
    if (IBaseFilter* filter = Running.Filter()) {
        filter->QueryInterface(IID_IAMMediaContent, reinterpret_cast<void**>(content.Out()));
    }
    std::vector<ContentAnswer> answers;
    for (const Field& field : fields) {
        // Result keeps its default, E_NOINTERFACE, when there is no interface to ask.
        ContentAnswer answer{field.Name};
        if (content) {
            BSTR text = nullptr;
            answer.Result = (content.Get()->*field.Get)(&text);
            if (SUCCEEDED(answer.Result) && text) {
                // A BSTR carries its own length, so text with an embedded zero character is not
                // cut short.
                answer.Text = WideToUtf8(std::wstring_view(text, SysStringLen(text)));
            }
            SysFreeString(text);
        }
        answers.push_back(std::move(answer));
    }
    return answers;
}

HRESULT FilterSession::StartRun(const RunSettings& settings, const SinkConfig& sink,
                                std::string& message, const std::map<int, SinkConfig>& pinSinks) {
    const HRESULT hr = Prepare(settings, sink, message, pinSinks);
    return FAILED(hr) ? hr : Run(false, message);
}

SinkConfig FilterSession::Signalling(const SinkConfig& config) {
    SinkConfig signalling = config;
    // The caller's callback is captured by value, so it outlives `config`, and it runs before the
    // session's own note. Capturing `this` means that the sinks must not call back after the
    // session is gone.
    signalling.OnEndOfStream = [this, also = config.OnEndOfStream] {
        if (also) {
            also();
        }
        NoteEnd();
    };
    signalling.OnArrival = [this, also = config.OnArrival] {
        if (also) {
            also();
        }
        NoteArrival();
    };
    return signalling;
}

void FilterSession::NoteArrival() {
    // Several delivery threads can arrive together; one fills First and the others wait here until
    // it is done.
    std::call_once(FirstArrival, [this] {
        First = {std::chrono::steady_clock::now(), Source->BytesRead(),
                 Source->MostReadByOneThread()};
        Arrived.store(true, std::memory_order_release);
    });
}

std::optional<FirstSample> FilterSession::FirstSampleSeen() const {
    // Pairs with the release store in NoteArrival: a thread that sees true also sees First
    // completely written.
    if (!Arrived.load(std::memory_order_acquire)) {
        return std::nullopt;
    }
    return First;
}

void FilterSession::NoteEnd() {
    {
        // Changed under the lock so that an end cannot slip in between the waiter's check of Ends
        // and its sleep, which would lose the wake-up.
        std::lock_guard<std::mutex> lock(EndLock);
        ++Ends;
    }
    EndSignal.notify_all();
}

HRESULT FilterSession::Prepare(const RunSettings& settings, const SinkConfig& sink,
                               std::string& message, const std::map<int, SinkConfig>& pinSinks) {
    OutputPlan plan;
    plan.Sink = Signalling(sink);
    for (const auto& [pin, typeIndex] : settings.TypeIndex) {
        plan.Pins[pin].TypeIndex = typeIndex;
    }
    for (const auto& [pin, config] : pinSinks) {
        // Indexing reuses an entry made by the loop above, so a pin named in both maps gets its
        // type and its own sink.
        plan.Pins[pin].Sink = Signalling(config);
    }
    HRESULT hr = Running.ConnectOutputs(plan);
    if (FAILED(hr)) {
        message = Reason(Path, "cannot connect the output pins", hr);
        return hr;
    }
    if (settings.Rate) {
        ComRef<IMediaSeeking> seeking = Running.FilterSeeking();
        hr = seeking ? seeking->SetRate(*settings.Rate) : E_NOINTERFACE;
        if (FAILED(hr)) {
            message = Reason(Path, "the filter refuses the rate", hr);
            return hr;
        }
    }
    if (settings.Start || settings.Stop) {
        LONGLONG start = settings.Start.value_or(0);
        LONGLONG stop = settings.Stop.value_or(0);
        // An unset position goes in as null with AM_SEEKING_NoPositioning, so the 0 from value_or
        // is never applied. With only Stop set to 50000000 (5 s), the start stays as the filter
        // has it.
        hr = Running.SeekThroughPins(
            settings.Start ? &start : nullptr,
            settings.Start ? AM_SEEKING_AbsolutePositioning : AM_SEEKING_NoPositioning,
            settings.Stop ? &stop : nullptr,
            settings.Stop ? AM_SEEKING_AbsolutePositioning : AM_SEEKING_NoPositioning);
        if (FAILED(hr)) {
            message = Reason(Path, "the filter refuses the positions", hr);
            return hr;
        }
    }
    return S_OK;
}

HRESULT FilterSession::Run(bool onClock, std::string& message) {
    REFERENCE_TIME start = 0;
    if (onClock) {
        ComRef<SteadyClock> clock = SteadyClock::Create();
        Running.SetClock(clock.Get());
        // Read from the same clock the filters were given, so stream time 0 is now and a sample
        // stamped 2 s is due 2 s later.
        start = SteadyClock::Now();
    }
    const HRESULT hr = Running.Run(start);
    if (FAILED(hr)) {
        message = Reason(Path, "the graph cannot run", hr);
    }
    return hr;
}

HRESULT FilterSession::PauseUntilCued(std::string& message, std::chrono::milliseconds limit) {
    const HRESULT hr = Running.Pause();
    if (FAILED(hr)) {
        message = Reason(Path, "the graph cannot pause", hr);
        return hr;
    }
    if (!Running.WaitForCue(limit)) {
        message = Reason(Path, "the pause did not complete: a pin got no sample", E_FAIL);
        return E_FAIL;
    }
    return S_OK;
}

bool FilterSession::WaitForEnd(const std::function<void()>& tick,
                               std::chrono::milliseconds interval,
                               std::chrono::milliseconds stallLimit,
                               std::optional<std::chrono::steady_clock::time_point> deadline) {
    // Woken by every end of stream and for every tick; otherwise once per stall limit, to see
    // whether the sinks received anything since the last look.
    using Clock = std::chrono::steady_clock;
    const std::vector<SinkFilter*> sinks = Running.Sinks();
    uint64_t seen = Progress(sinks);
    Clock::time_point lastChange = Clock::now();
    Clock::time_point nextTick = lastChange + interval;
    std::unique_lock<std::mutex> lock(EndLock);
    while (!AllEnded(sinks)) {
        // Taken under the lock: any later end makes the predicate true, even one noted before the
        // wait begins.
        const uint64_t ends = Ends;
        Clock::time_point wake =
            tick ? std::min(nextTick, lastChange + stallLimit) : lastChange + stallLimit;
        wake = deadline ? std::min(wake, *deadline) : wake;
        EndSignal.wait_until(lock, wake, [&] { return Ends != ends; });
        const Clock::time_point now = Clock::now();
        // Looked at before the stall test, so a deadline that passes together with the stall limit
        // still gives true.
        if (deadline && now >= *deadline) {
            return true;
        }
        const uint64_t progress = Progress(sinks);
        // Time restarts at this look, not at the last arrival. Without a tick and with a 30 s
        // limit, a sample at 1 s is noticed at 30 s, and the stall is reported at 60 s.
        if (progress != seen || AnyHolding(sinks)) {
            seen = progress;
            lastChange = now;
        } else if (now - lastChange >= stallLimit) {
            return false;
        }
        if (tick && now >= nextTick) {
            // Released during the callback, so a slow tick does not block a delivery thread in
            // NoteEnd; the loop then checks the sinks afresh.
            lock.unlock();
            tick();
            lock.lock();
            nextTick = now + interval;
        }
    }
    return true;
}

void FilterSession::Stop() {
    Running.Stop();
}

bool FilterSession::WaitForIndexScan(std::chrono::milliseconds limit) const {
    // Without a splitter there is no scan to wait for. The limit is passed as a DWORD of
    // milliseconds, which the default 600000 fits.
    return !Splitter || Splitter->WaitForIndexScan(static_cast<DWORD>(limit.count()));
}

bool FilterSession::ReadWholly(std::string& message) const {
    const FileAsyncReader::Failure failure =
        Source ? Source->ReadFailure() : FileAsyncReader::Failure{};
    if (failure.Result == S_OK) {
        return true;
    }
    // Only a shrunken file has sizes to report, such as 500 of its 2000 bytes left; other read
    // failures are told by their code alone.
    if (failure.Result != kFileShrunk) {
        message = Reason(Path, "the file could not be read to its end", failure.Result);
        return false;
    }
    LONGLONG total = 0;
    LONGLONG available = 0;
    Source->Length(&total, &available);
    message =
        Reason(Path,
               "the file became shorter while it was read: " + std::to_string(failure.SizeThen) +
                   " of its " + std::to_string(total) + " bytes are left",
               failure.Result);
    return false;
}

}  // namespace rmsplit

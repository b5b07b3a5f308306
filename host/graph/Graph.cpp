/*
 * Builds a chain of source, filter and sinks around one filter and drives it. Pin numbers are
 * resolved by enumerating the filter's pins afresh, while Connections keeps, under the same
 * numbers, the pins that were given a sink; state changes, pin seeks and waits walk that map.
 * State changes, pin seeks and disconnection go on past a failure and report the first one,
 * whereas ConnectSource and ConnectOutputs stop at once. The filter must be added before the
 * source is connected, and replacing the source drops the sinks, so ConnectOutputs has to be
 * called again after it.
 */
#include "host/graph/Graph.h"

#include "platform/MediaType.h"

#include <algorithm>

namespace {

// A null filter or a failed EnumPins gives an empty list, so PinCount is 0 and Pin returns null
// before AddFilter. An error from Next ends the list just as the S_FALSE at its end does, and the
// pins read up to then are returned.
std::vector<ComRef<IPin>> EnumeratePins(IBaseFilter* filter) {
    std::vector<ComRef<IPin>> pins;
    ComRef<IEnumPins> pinEnum;
    if (!filter || FAILED(filter->EnumPins(pinEnum.Out())) || !pinEnum) {
        return pins;
    }
    for (;;) {
        ComRef<IPin> pin;
        ULONG fetched = 0;
        if (pinEnum->Next(1, pin.Out(), &fetched) != S_OK || fetched != 1) {
            break;
        }
        pins.push_back(std::move(pin));
    }
    return pins;
}

// A pin that fails to tell its direction counts as an input, so ConnectOutputs passes over it.
PIN_DIRECTION DirectionOf(IPin* pin) {
    PIN_DIRECTION direction = PINDIR_INPUT;
    if (FAILED(pin->QueryDirection(&direction))) {
        return PINDIR_INPUT;
    }
    return direction;
}

// ConnectedTo hands out a reference to the peer, which the local ComRef releases on return; an
// unconnected pin answers with a failure code.
bool IsConnected(IPin* pin) {
    ComRef<IPin> peer;
    return SUCCEEDED(pin->ConnectedTo(peer.Out())) && peer;
}

// The `index`-th type the pin offers, in task memory (DeleteMediaType), or null.
AM_MEDIA_TYPE* OfferedType(IPin* pin, ULONG index, HRESULT& hr) {
    ComRef<IEnumMediaTypes> types;
    hr = pin->EnumMediaTypes(types.Out());
    if (FAILED(hr) || !types) {
        return nullptr;
    }
    for (ULONG i = 0;; ++i) {
        AM_MEDIA_TYPE* type = nullptr;
        ULONG fetched = 0;
        hr = types->Next(1, &type, &fetched);
        if (hr != S_OK || fetched != 1) {
            // S_FALSE at the end of the list is a success code, so it is turned into an error that
            // the caller can return. With two types offered and index 2, types 0 and 1 are read
            // and freed, and the third Next ends here.
            hr = FAILED(hr) ? hr : VFW_E_NO_ACCEPTABLE_TYPES;
            return nullptr;
        }
        if (i == index) {
            return type;
        }
        DeleteMediaType(type);
    }
}

// Only failures are kept: an S_FALSE leaves `first` at S_OK, and a later failure never replaces an
// earlier one.
void KeepFirstFailure(HRESULT& first, HRESULT hr) {
    if (SUCCEEDED(first) && FAILED(hr)) {
        first = hr;
    }
}

}  // namespace

Graph::Graph() = default;

Graph::~Graph() {
    Teardown();
}

HRESULT Graph::AddFilter(IBaseFilter* filter) {
    if (!filter) {
        return E_POINTER;
    }
    if (Tested) {
        return E_UNEXPECTED;
    }
    Tested = ComRef<IBaseFilter>::Share(filter);
    return Tested->JoinFilterGraph(EventSink.Get(), L"Tested");
}

ComRef<IPin> Graph::FindInputPin() const {
    for (ComRef<IPin>& pin : EnumeratePins(Tested.Get())) {
        if (DirectionOf(pin.Get()) == PINDIR_INPUT) {
            return pin;
        }
    }
    return {};
}

HRESULT Graph::ConnectSource(IAsyncReader* reader, const GUID& subtype) {
    if (!reader) {
        return E_POINTER;
    }
    if (!Tested) {
        return E_UNEXPECTED;
    }
    if (Upstream) {
        // DisconnectSource empties Upstream and UpstreamInput even when it reports a failure, so
        // after an error here the graph has no source and another ConnectSource starts afresh.
        const HRESULT hr = DisconnectSource();
        if (FAILED(hr)) {
            return hr;
        }
    }
    ComRef<IPin> input = FindInputPin();
    if (!input) {
        return VFW_E_NOT_FOUND;
    }
    // The source stays in a local until its pin is connected. If Connect fails, the members remain
    // empty; if it succeeds, Upstream and UpstreamInput are both set, and DisconnectSource relies
    // on their being set together.
    ComRef<SourceFilter> source = SourceFilter::Create(reader, subtype);
    const HRESULT hr = source->OutputPin()->Connect(input.Get(), nullptr);
    if (FAILED(hr)) {
        return hr;
    }
    Upstream = std::move(source);
    Upstream->SetSyncSource(Clock.Get());
    UpstreamInput = std::move(input);
    return hr;
}

HRESULT Graph::DisconnectSource() {
    DropSinks();
    HRESULT result = S_OK;
    if (Upstream) {
        // IPin::Disconnect ends the connection only on the pin it is called on, so both sides need
        // the call. The second is made even if the first fails.
        KeepFirstFailure(result, Upstream->OutputPin()->Disconnect());
        KeepFirstFailure(result, UpstreamInput->Disconnect());
    }
    Upstream.Reset();
    UpstreamInput.Reset();
    return result;
}

HRESULT Graph::ConnectOutputs(const OutputPlan& plan) {
    // One snapshot serves the whole loop, so the numbers hold still while pins are being
    // connected. The index counts input pins too, to agree with Pin() and with the keys of
    // plan.Pins and Connections.
    const std::vector<ComRef<IPin>> pins = EnumeratePins(Tested.Get());
    for (int i = 0; i < static_cast<int>(pins.size()); ++i) {
        IPin* pin = pins[i].Get();
        // Passing over connected pins lets a further call fill in just the rest, for example after
        // an earlier call stopped at a failure.
        if (DirectionOf(pin) != PINDIR_OUTPUT || Connections.count(i) || IsConnected(pin)) {
            continue;
        }
        const auto chosen = plan.Pins.find(i);
        const PinPlan pinPlan = chosen == plan.Pins.end() ? PinPlan{} : chosen->second;
        if (!pinPlan.Connect) {
            continue;
        }
        const HRESULT hr = ConnectOutput(i, pin, pinPlan, pinPlan.Sink.value_or(plan.Sink));
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

// The type from OfferedType belongs to this method, so it is freed straight after Connect, before
// the result is checked. The sink enters Connections only once connected; on failure the local
// reference is dropped and the pin can be tried again.
HRESULT Graph::ConnectOutput(int pin, IPin* output, const PinPlan& plan, const SinkConfig& config) {
    HRESULT hr = S_OK;
    AM_MEDIA_TYPE* type = OfferedType(output, plan.TypeIndex, hr);
    if (!type) {
        return hr;
    }
    ComRef<SinkFilter> sink = SinkFilter::Create(config);
    sink->SetSyncSource(Clock.Get());
    hr = output->Connect(sink->InputPin(), type);
    DeleteMediaType(type);
    if (FAILED(hr)) {
        return hr;
    }
    Connections[pin] = Connection{ComRef<IPin>::Share(output), std::move(sink)};
    return hr;
}

// The results of Disconnect are ignored, so every pair is tried and the map ends empty. Pointers
// from Sink() and Sinks() carry no reference of their own and must not be used after this unless
// the caller holds one.
void Graph::DropSinks() {
    for (auto& [pin, connection] : Connections) {
        connection.Output->Disconnect();
        connection.Sink->InputPin()->Disconnect();
    }
    Connections.clear();
}

void Graph::SetClock(IReferenceClock* clock) {
    // Stored as well as handed out, because ConnectSource and ConnectOutput give it to the source
    // and the sinks they create later.
    Clock = ComRef<IReferenceClock>::Share(clock);
    for (auto& [pin, connection] : Connections) {
        connection.Sink->SetSyncSource(clock);
    }
    if (Tested) {
        Tested->SetSyncSource(clock);
    }
    if (Upstream) {
        Upstream->SetSyncSource(clock);
    }
}

// Going downstream first has the sinks ready before the filter and the source start to deliver. An
// S_FALSE, by which a DirectShow filter says that its change of state is still under way, comes
// back as S_OK; WaitForCue is the way to learn that the sinks are cued.
HRESULT Graph::Pause() {
    HRESULT result = S_OK;
    for (auto& [pin, connection] : Connections) {
        KeepFirstFailure(result, connection.Sink->Pause());
    }
    if (Tested) {
        KeepFirstFailure(result, Tested->Pause());
    }
    if (Upstream) {
        KeepFirstFailure(result, Upstream->Pause());
    }
    return result;
}

HRESULT Graph::Run(REFERENCE_TIME start) {
    HRESULT result = S_OK;
    for (auto& [pin, connection] : Connections) {
        KeepFirstFailure(result, connection.Sink->Run(start));
    }
    if (Tested) {
        KeepFirstFailure(result, Tested->Run(start));
    }
    if (Upstream) {
        KeepFirstFailure(result, Upstream->Run(start));
    }
    return result;
}

HRESULT Graph::Stop() {
    HRESULT result = S_OK;
    for (auto& [pin, connection] : Connections) {
        KeepFirstFailure(result, connection.Sink->Stop());
    }
    if (Tested) {
        KeepFirstFailure(result, Tested->Stop());
    }
    if (Upstream) {
        KeepFirstFailure(result, Upstream->Stop());
    }
    return result;
}

ComRef<IMediaSeeking> Graph::FilterSeeking() const {
    ComRef<IMediaSeeking> seeking;
    if (Tested) {
        // The result can be ignored: when the interface is not supported, `seeking` stays null,
        // and that is the answer.
        Tested->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking.Out()));
    }
    return seeking;
}

ComRef<IMediaSeeking> Graph::PinSeeking(int pin) const {
    ComRef<IMediaSeeking> seeking;
    if (ComRef<IPin> found = Pin(pin)) {
        found->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking.Out()));
    }
    return seeking;
}

HRESULT Graph::SeekThroughFilter(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                 DWORD stopFlags) {
    ComRef<IMediaSeeking> seeking = FilterSeeking();
    if (!seeking) {
        return E_NOINTERFACE;
    }
    return seeking->SetPositions(current, currentFlags, stop, stopFlags);
}

// A pin without IMediaSeeking counts as a failure, but the pins after it are still asked to seek.
// As the pins work on copies, the caller's own values are never updated.
HRESULT Graph::SeekThroughPins(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                               DWORD stopFlags) {
    if (Connections.empty()) {
        return VFW_E_NOT_CONNECTED;
    }
    HRESULT result = S_OK;
    for (auto& [pin, connection] : Connections) {
        ComRef<IMediaSeeking> seeking;
        HRESULT hr = connection.Output->QueryInterface(IID_IMediaSeeking,
                                                       reinterpret_cast<void**>(seeking.Out()));
        if (SUCCEEDED(hr)) {
            // Each pin gets the caller's values, whatever an earlier pin wrote back.
            LONGLONG currentValue = current ? *current : 0;
            LONGLONG stopValue = stop ? *stop : 0;
            hr = seeking->SetPositions(current ? &currentValue : nullptr, currentFlags,
                                       stop ? &stopValue : nullptr, stopFlags);
        }
        KeepFirstFailure(result, hr);
    }
    return result;
}

HRESULT Graph::SeekTo(REFERENCE_TIME start) {
    LONGLONG current = start;
    // The null stop goes with AM_SEEKING_NoPositioning, which leaves the stop position as it is.
    return SeekThroughPins(&current, AM_SEEKING_AbsolutePositioning, nullptr,
                           AM_SEEKING_NoPositioning);
}

HRESULT Graph::SeekTo(REFERENCE_TIME start, REFERENCE_TIME stop) {
    LONGLONG current = start;
    LONGLONG end = stop;
    return SeekThroughPins(&current, AM_SEEKING_AbsolutePositioning, &end,
                           AM_SEEKING_AbsolutePositioning);
}

int Graph::PinCount() const {
    return static_cast<int>(EnumeratePins(Tested.Get()).size());
}

ComRef<IPin> Graph::Pin(int pin) const {
    std::vector<ComRef<IPin>> pins = EnumeratePins(Tested.Get());
    if (pin < 0 || pin >= static_cast<int>(pins.size())) {
        return {};
    }
    return pins[pin];
}

SinkFilter* Graph::Sink(int pin) const {
    const auto found = Connections.find(pin);
    return found == Connections.end() ? nullptr : found->second.Sink.Get();
}

std::vector<SinkFilter*> Graph::Sinks() const {
    std::vector<SinkFilter*> sinks;
    for (const auto& [pin, connection] : Connections) {
        sinks.push_back(connection.Sink.Get());
    }
    return sinks;
}

std::vector<int> Graph::ConnectedPins() const {
    std::vector<int> pins;
    for (const auto& [pin, connection] : Connections) {
        pins.push_back(pin);
    }
    return pins;
}

bool Graph::WaitForEverySink(
    std::chrono::milliseconds timeout,
    const std::function<bool(SinkFilter&, std::chrono::milliseconds)>& wait) const {
    if (Connections.empty()) {
        return false;
    }
    // All sinks share one deadline instead of getting the full timeout each. With 1000 ms, if the
    // first sink takes 300 ms, the second is given about 700 ms.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (const auto& [pin, connection] : Connections) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Once the deadline has passed, the remainder is negative and is raised to 0, so a later
        // sink is still asked and can succeed if it has already got there.
        if (!wait(*connection.Sink.Get(), std::max(left, std::chrono::milliseconds(0)))) {
            return false;
        }
    }
    return true;
}

bool Graph::WaitForEndOfStream(std::chrono::milliseconds timeout, uint64_t count) const {
    return WaitForEverySink(timeout, [count](SinkFilter& sink, std::chrono::milliseconds left) {
        return sink.WaitForEndOfStream(left, count);
    });
}

bool Graph::WaitForCue(std::chrono::milliseconds timeout) const {
    return WaitForEverySink(timeout, [](SinkFilter& sink, std::chrono::milliseconds left) {
        return sink.WaitForCue(left);
    });
}

void Graph::ClearSinks() {
    for (auto& [pin, connection] : Connections) {
        connection.Sink->Clear();
    }
}

// Stopping comes first because DirectShow pins commonly refuse to disconnect while their filter is
// active. The filter is told to leave before its reference is released, since someone else may
// keep it alive and it must not go on using this graph's event sink. Each step copes with members
// that are already empty, which makes a second call harmless.
void Graph::Teardown() {
    Stop();
    DisconnectSource();
    if (Tested) {
        Tested->JoinFilterGraph(nullptr, nullptr);
    }
    Tested.Reset();
}

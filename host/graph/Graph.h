// The in-process graph: drives one filter (rmsplit's splitter, or one under test) as a graph
// manager would. It owns a pull source (SourceFilter over any IAsyncReader) connected to the
// filter's input pin and one sink (SinkFilter) per connected output pin, changes state downstream
// first, passes IMediaSeeking calls through the filter or its pins, and tears everything down
// (Stop, disconnect every pin, release every reference).
//
// Pins are numbered by their position in the filter's EnumPins order (its GetPin order), counting
// every pin; for a splitter, whose input pin comes last, output pin i is pin i.
//
// In order: AddFilter, ConnectSource (which builds a splitter's output pins), ConnectOutputs (a
// sink on every output pin), Run, WaitForEndOfStream with a limit, then each Sink's Events
// (connect, segment, samples..., end of stream); every step returns what the filter answered.
//
// Threads: connection, ConnectOutputs, DisconnectSource and Teardown from one thread while no
// other thread uses the Graph; between them, Pause, Run, Stop, the seeks and the read-only calls
// may come from several threads at once (as from two graph threads). Sinks are safe from any
// thread. The Graph holds one reference to the filter, the source and each sink until Teardown.
#pragma once

#include "platform/platform.h"
#include "host/ComRef.h"
#include "host/graph/GraphEvents.h"
#include "host/graph/SinkFilter.h"
#include "host/graph/SourceFilter.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// How one output pin is connected.
struct PinPlan {
    bool Connect = true;             // false: the pin stays unconnected
    ULONG TypeIndex = 0;             // which of the pin's offered types (EnumMediaTypes order)
    std::optional<SinkConfig> Sink;  // this pin's sink, instead of OutputPlan::Sink
};

struct OutputPlan {
    SinkConfig Sink;              // the sink of every pin without its own
    std::map<int, PinPlan> Pins;  // by pin number; pins not named get PinPlan{}
};

class Graph {
public:
    Graph();
    ~Graph();  // Teardown
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    // The filter under test; one reference is held. Only one filter per graph. The filter
    // joins the graph (JoinFilterGraph with GraphEvents) and leaves it at Teardown.
    HRESULT AddFilter(IBaseFilter* filter);
    // The events the filter posted to the graph (IMediaEventSink).
    GraphEvents& Events() const { return *EventSink.Get(); }
    IBaseFilter* Filter() const { return Tested.Get(); }  // not AddRef'd

    // Makes a new source over `reader` (offering MEDIATYPE_Stream with `subtype`) and connects
    // its output pin to the filter's input pin (the first pin with PINDIR_INPUT), through
    // IPin::Connect with no media type. A source connected before is disconnected first, and
    // with it the sinks (the filter may have replaced its output pins). The result is the
    // connection's.
    HRESULT ConnectSource(IAsyncReader* reader, const GUID& subtype = GUID_NULL);
    // The same over a file (FileAsyncReader); the file's open error when it cannot be opened.
    HRESULT ConnectSourceFile(const std::string& path, const GUID& subtype = GUID_NULL);
    // Disconnects the source from the filter (both pins), then drops the sinks.
    HRESULT DisconnectSource();
    SourceFilter* Source() const { return Upstream.Get(); }  // null before ConnectSource

    // Connects every output pin of the filter that is not connected yet to a new sink, with the
    // pin's TypeIndex-th offered type (VFW_E_NO_ACCEPTABLE_TYPES when it offers fewer), unless
    // the plan leaves it unconnected. Stops at the first failure and returns it (pins
    // connected so far stay connected).
    HRESULT ConnectOutputs(const OutputPlan& plan = {});

    // The graph's reference clock (null: none, the default): handed to every filter now through
    // SetSyncSource, as a graph manager does, and to each sink connected later. Run's start is
    // a time on this clock.
    void SetClock(IReferenceClock* clock);

    // State changes, downstream first: the sinks (in pin order), the filter, the source. Every
    // filter is called; the first failure is returned.
    HRESULT Pause();
    HRESULT Run(REFERENCE_TIME start = 0);
    HRESULT Stop();

    // Seeking. The filter's IMediaSeeking and a pin's (null when they have none).
    ComRef<IMediaSeeking> FilterSeeking() const;
    ComRef<IMediaSeeking> PinSeeking(int pin) const;
    // SetPositions through the filter's IMediaSeeking (E_NOINTERFACE when it has none).
    HRESULT SeekThroughFilter(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                              DWORD stopFlags);
    // SetPositions through the IMediaSeeking of every connected output pin in turn, as a graph
    // manager does through each renderer; the values are passed fresh to each. The first
    // failure is returned, after every pin was called.
    HRESULT SeekThroughPins(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags);
    // Absolute seeks: to `start`, and to `start` with stop `stop`, through every connected pin.
    HRESULT SeekTo(REFERENCE_TIME start);
    HRESULT SeekTo(REFERENCE_TIME start, REFERENCE_TIME stop);

    // The filter's pins, in EnumPins order; freshly enumerated (the pin set may change).
    int PinCount() const;
    ComRef<IPin> Pin(int pin) const;
    // The sink on a pin (null when the pin has none), and every sink in pin order.
    SinkFilter* Sink(int pin) const;
    std::vector<SinkFilter*> Sinks() const;
    std::vector<int> ConnectedPins() const;

    // Waits until every sink has had at least `count` end-of-stream calls since its creation or
    // Clear. False when the limit expires first (or there is no sink).
    bool WaitForEndOfStream(std::chrono::milliseconds timeout, uint64_t count = 1) const;
    // Waits until every sink is cued (SinkFilter::WaitForCue): for renderer sinks, the pause is
    // complete. False when the limit expires first (or there is no sink).
    bool WaitForCue(std::chrono::milliseconds timeout) const;
    // Clear on every sink.
    void ClearSinks();

    // Stop, disconnect every pin (outputs first, then the source), release every reference.
    // Safe to call twice; the destructor calls it.
    void Teardown();

private:
    HRESULT ConnectOutput(int pin, IPin* output, const PinPlan& plan, const SinkConfig& config);
    void DropSinks();
    ComRef<IPin> FindInputPin() const;
    // Runs `wait` on every sink in turn with what is left of `timeout`; false at the first that
    // fails, or when there is no sink.
    bool WaitForEverySink(
        std::chrono::milliseconds timeout,
        const std::function<bool(SinkFilter&, std::chrono::milliseconds)>& wait) const;

    ComRef<GraphEvents> EventSink = GraphEvents::Create();
    ComRef<IBaseFilter> Tested;
    ComRef<IReferenceClock> Clock;
    ComRef<SourceFilter> Upstream;
    ComRef<IPin> UpstreamInput;  // the filter's input pin the source is connected to
    struct Connection {
        ComRef<IPin> Output;  // the filter's pin
        ComRef<SinkFilter> Sink;
    };
    std::map<int, Connection> Connections;  // by pin number
};

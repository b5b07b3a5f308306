// One RealMedia splitter in the in-process graph, over a file: what info, dump, play and extract
// share. The graph drives the real filter (input pin, streaming thread, queues, delivery threads,
// output pins) as a graph manager would. Owns the graph and, through it, the filter, the source
// and the sinks; the destructor stops and tears everything down.
#pragma once

#include "platform/MediaType.h"
#include "platform/platform.h"
#include "realmedia/splitter/RMSplitter.h"
#include "host/FileAsyncReader.h"
#include "host/graph/Graph.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace rmsplit {

// What an output pin offers: its name and its media types in EnumMediaTypes order.
struct PinDescription {
    std::string Name;  // UTF-8
    std::vector<CMediaType> Types;
};

// One answer of the filter's IAMMediaContent.
struct ContentAnswer {
    const char* Field = "";  // the getter's property: title, authorName, copyright, description
    HRESULT Result = E_NOINTERFACE;
    std::string Text;  // UTF-8; empty unless the getter succeeded
};

// How a run is set up; unset values leave the filter's own.
struct RunSettings {
    std::optional<REFERENCE_TIME> Start;
    std::optional<REFERENCE_TIME> Stop;
    std::optional<double> Rate;
    std::map<int, ULONG> TypeIndex;  // by output pin: which offered type to connect with
};

// The first sample any sink received: when, and what the file reader had read by then.
struct FirstSample {
    std::chrono::steady_clock::time_point At;
    uint64_t BytesRead = 0;
    uint64_t MostByOneThread = 0;  // FileAsyncReader::MostReadByOneThread
};

class FilterSession {
public:
    FilterSession();
    ~FilterSession();
    FilterSession(const FilterSession&) = delete;
    FilterSession& operator=(const FilterSession&) = delete;

    // Opens `path` and connects it to a new splitter, which builds its output pins. On failure
    // the result is the file's or the splitter's (not the connection's "no type agreed"), and
    // `message` is one line naming the file, the reason and that result.
    HRESULT Open(const std::string& path, std::string& message);

    // The output pins, in GetPin order (the input pin comes after them).
    int OutputPinCount() const;
    PinDescription DescribePin(int pin) const;
    // The filter's IMediaSeeking::GetDuration.
    HRESULT Duration(REFERENCE_TIME& duration) const;
    // What the filter answers through IAMMediaContent for the four fields a RealMedia content
    // description has, in the order of ContentAnswer::Field; each E_NOINTERFACE when the filter
    // does not offer the interface.
    std::vector<ContentAnswer> Content() const;

    // Connects every output pin to a sink made from `sink`, or from its entry in `pinSinks`
    // (the offered type each pin takes is in `settings`), sets the rate, seeks through the pins
    // as a graph manager does while the graph is stopped, and runs. On failure `message` says
    // which step failed.
    HRESULT StartRun(const RunSettings& settings, const SinkConfig& sink, std::string& message,
                     const std::map<int, SinkConfig>& pinSinks = {});
    // StartRun in steps: Prepare connects, sets the rate and seeks, leaving the graph stopped;
    // Run runs it from stopped or paused. On a clock, every filter gets a steady reference clock
    // first and the run starts now on it, so that renderer sinks present in real time.
    HRESULT Prepare(const RunSettings& settings, const SinkConfig& sink, std::string& message,
                    const std::map<int, SinkConfig>& pinSinks = {});
    HRESULT Run(bool onClock, std::string& message);
    // Pauses the graph and waits until every sink is cued (SinkFilter::WaitForCue): renderer
    // sinks then each hold their first sample, as paused renderers do. On failure, or when a sink
    // is not cued within `limit`, `message` says so.
    HRESULT PauseUntilCued(std::string& message, std::chrono::milliseconds limit = kStallLimit);

    // The sinks by output pin (in pin order) once StartRun connected them.
    std::vector<SinkFilter*> Sinks() const { return Running.Sinks(); }
    std::vector<int> ConnectedPins() const { return Running.ConnectedPins(); }

    // Waits until every sink has had its end of stream, calling `tick` about every `interval`
    // (it may be empty). The thread sleeps between ticks and ends of stream. False when the sinks
    // received nothing and held no sample for `stallLimit` (seen up to twice that late when
    // there is no tick). True also when `deadline` passes first.
    bool WaitForEnd(const std::function<void()>& tick = {},
                    std::chrono::milliseconds interval = std::chrono::milliseconds(100),
                    std::chrono::milliseconds stallLimit = kStallLimit,
                    std::optional<std::chrono::steady_clock::time_point> deadline = {});

    // Stops the graph: what arrives at the sinks afterwards is teardown, not the run.
    void Stop();

    // The events the splitter posted to the graph.
    GraphEvents& Events() const { return Running.Events(); }
    // Waits until the splitter's index scan (of a file without an index) has ended, so that the
    // duration is final and its EC_LENGTH_CHANGED, if any, has been posted. False after `limit`.
    bool WaitForIndexScan(std::chrono::milliseconds limit = kScanLimit) const;

    // False when a read of the file failed (it became shorter while it was read, or the system
    // could not read it), with `message` saying so: the filter then ended the run early, at the
    // data it could not read, as if the file ended there.
    bool ReadWholly(std::string& message) const;

    // Set once a sink has received a sample.
    std::optional<FirstSample> FirstSampleSeen() const;

    static constexpr std::chrono::milliseconds kStallLimit{30000};
    // A scan reads every packet header of the file: minutes for a large file on a slow share.
    static constexpr std::chrono::milliseconds kScanLimit{600000};

private:
    SinkConfig Signalling(const SinkConfig& config);  // `config`, telling this of each end
    void NoteEnd();
    void NoteArrival();

    std::string Path;
    ComRef<FileAsyncReader> Source;
    CRMSplitter* Splitter = nullptr;  // not owned: the graph holds it
    std::mutex EndLock;               // guards Ends
    std::condition_variable EndSignal;
    uint64_t Ends = 0;  // ends of stream the sinks received
    std::once_flag FirstArrival;
    std::atomic<bool> Arrived{false};  // First is set; written once, before this
    FirstSample First;
    Graph Running;  // last, so that the sinks go before what they signal
};

// The message for a file that FileAsyncReader could not open.
std::string OpenFailureMessage(const std::string& path, HRESULT hr);

}  // namespace rmsplit

// A DirectShow graph made by the system's graph manager: a source filter for one file (the
// system's File Source (Async.), or the one the graph manager chooses for the file), the
// splitter created through COM from its registered class, and behind every output pin of the
// splitter a Sample Grabber that records into a CGrabberLog, followed by a Null Renderer.
// Without a clock the renderers take samples as fast as they come; with the graph's default
// clock they present them in real time.
// Owns every object of the graph; the destructor stops the graph before releasing them.
#pragma once

#include "host/ComRef.h"
#include "winetests/GrabberLog.h"
#include "winetests/GraphObjects.h"

#include <control.h>

#include <string>
#include <vector>

class CGrabberGraph {
public:
    CGrabberGraph() = default;
    CGrabberGraph(const CGrabberGraph&) = delete;
    CGrabberGraph& operator=(const CGrabberGraph&) = delete;
    ~CGrabberGraph();

    enum class Timing { NoClock, RealTime };
    // Builds and connects the graph; on failure `step` says what failed.
    HRESULT Build(const std::wstring& file, REFCLSID splitter, SourceBy by, Timing timing,
                  std::string& step);
    // JSON lines: the source filter's class and output type, then one connect line per splitter
    // output pin in the form `rmsplit dump --json` prints (name and connection type).
    std::vector<std::string> DescribeConnections();
    size_t PinCount() const { return Logs.size(); }
    CGrabberLog& Log(size_t pin) { return *Logs[pin].Get(); }
    void MarkAll(const std::string& name);
    void ReleaseAllHolds();
    // ISampleGrabber::SetOneShot on a pin's grabber: in one-shot mode it ends its stream after
    // the sample it passes on (end of stream downstream, S_FALSE to the splitter's pin).
    HRESULT SetOneShot(size_t pin, bool oneShot);

    HRESULT Run();
    HRESULT Pause();
    HRESULT Stop();
    // S_OK once the graph reports `state` as reached; a failure of GetState, E_ABORT when the
    // change is not complete within the limit, E_UNEXPECTED when another state was reached.
    HRESULT WaitState(OAFilterState state, DWORD milliseconds);
    // S_OK at EC_COMPLETE; the code of an event that ends the run otherwise (`what` names it),
    // E_ABORT when nothing ended it within the limit.
    HRESULT WaitComplete(DWORD milliseconds, std::string& what);
    // S_OK once an event `code` has been taken from the queue (by now or by an earlier wait),
    // E_ABORT when none came within the limit.
    HRESULT WaitForEvent(long code, DWORD milliseconds);
    // Takes what the queue holds now, without waiting.
    void TakeQueuedEvents();
    // How many events `code` the waits above have taken from the graph's queue.
    int EventsTaken(long code) const;
    // The splitter's own IMediaSeeking::GetDuration.
    HRESULT SplitterDuration(REFERENCE_TIME& duration);
    // An absolute seek through the graph manager's IMediaSeeking; the stop stays.
    HRESULT Seek(REFERENCE_TIME position);

private:
    HRESULT AddFilter(REFCLSID clsid, const wchar_t* name, ComRef<IBaseFilter>& filter);
    HRESULT AddGrabberChain(IPin* output, int pin, std::string& step);
    // Takes one event within the limit (S_OK), noting its code; E_ABORT when none came.
    HRESULT TakeEvent(DWORD milliseconds, long& code, LONG_PTR& first);

    ComRef<IGraphBuilder> Graph;
    ComRef<IMediaControl> Control;
    ComRef<IMediaEvent> Events;
    ComRef<IBaseFilter> Source;
    ComRef<IPin> SourceOutput;
    ComRef<IBaseFilter> Splitter;
    std::vector<ComRef<IPin>> Outputs;
    std::vector<ComRef<ISampleGrabber>> Grabbers;
    std::vector<ComRef<IBaseFilter>> Renderers;
    std::vector<ComRef<CGrabberLog>> Logs;
    std::vector<long> Taken;  // the codes of every event taken from the queue, in order
};

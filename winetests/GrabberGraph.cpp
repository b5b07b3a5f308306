/*
 * Builds and drives a playback graph in which every output pin of the splitter feeds a Sample
 * Grabber and then a Null Renderer, so that a log per pin sees the samples pass. Build must
 * succeed before the graph is run, paused, stopped or waited for, because it obtains the
 * interfaces those calls use. Outputs, Grabbers, Logs and Renderers are filled in step, and a
 * pin's number is its index in them. Events leave the graph's queue through TakeEvent alone, which
 * remembers their codes for the waiting and counting methods.
 */
#include "winetests/GrabberGraph.h"

#include "winetests/GraphObjects.h"
#include "winetests/JsonText.h"

#include <evcode.h>
#include <uuids.h>

#include <algorithm>
#include <chrono>

namespace {

// The system's Sample Grabber (qedit); mingw-w64's headers do not declare it.
const CLSID kSampleGrabber = {
    0xC1F400A0, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

// Without a format block the hex text is asked for with length 0, so a null pointer is never read;
// format_size still shows what the media type claims.
std::string ConnectLine(int pin, const std::string& name, const AM_MEDIA_TYPE& type) {
    return "{\"pin\":" + std::to_string(pin) + ",\"name\":" + JsonString(name) +
           ",\"event\":\"connect\",\"major\":\"" + GuidText(type.majortype) + "\",\"subtype\":\"" +
           GuidText(type.subtype) + "\",\"format\":\"" + GuidText(type.formattype) +
           "\",\"format_size\":" + std::to_string(type.cbFormat) + ",\"format_data\":\"" +
           HexUpper(type.pbFormat, type.pbFormat ? type.cbFormat : 0) + "\"}";
}

}  // namespace

CGrabberGraph::~CGrabberGraph() {
    // Stopping comes first, so that the samples end before the callbacks are taken away. Control
    // is null when Build failed early or was never called.
    if (Control) {
        Control->Stop();
    }
    for (auto& grabber : Grabbers) {
        grabber->SetCallback(nullptr, 0);
    }
}

HRESULT CGrabberGraph::AddFilter(REFCLSID clsid, const wchar_t* name, ComRef<IBaseFilter>& filter) {
    // The leading :: reaches the free function; without it the name would find this method, which
    // hides it.
    return ::AddFilter(Graph.Get(), clsid, name, filter);
}

// `step` is set before each stage, so after a failure it names the stage that failed. What was
// built up to then stays in the members until the object goes.
HRESULT CGrabberGraph::Build(const std::wstring& file, REFCLSID splitter, SourceBy by,
                             Timing timing, std::string& step) {
    step = "create the graph manager";
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, reinterpret_cast<void**>(Graph.Out()));
    if (FAILED(hr)) {
        return hr;
    }
    Control = Query<IMediaControl>(Graph.Get(), IID_IMediaControl);
    Events = Query<IMediaEvent>(Graph.Get(), IID_IMediaEvent);
    if (!Control || !Events) {
        return E_NOINTERFACE;
    }
    SourceAndSplitter added;
    if (FAILED(hr = AddSourceAndSplitter(Graph.Get(), file, splitter, added, step, by))) {
        return hr;
    }
    Source = added.Source;
    SourceOutput = added.SourceOutput;
    Splitter = added.Splitter;
    // The output pins exist once the input is connected; GetPin order is enumeration order.
    for (ComRef<IPin> output; (output = FindFreePin(Splitter.Get(), PINDIR_OUTPUT));) {
        // The loop moves on because a successful AddGrabberChain leaves this output connected, so
        // the next search finds another pin or none. A failed chain must end the loop, or the same
        // pin would be found again.
        const int pin = static_cast<int>(Outputs.size());
        Outputs.push_back(output);
        if (FAILED(hr = AddGrabberChain(output.Get(), pin, step))) {
            return hr;
        }
    }
    if (timing == Timing::RealTime) {
        return S_OK;  // the graph manager picks its default clock when it runs
    }
    step = "clear the graph's clock";
    ComRef<IMediaFilter> mediaFilter = Query<IMediaFilter>(Graph.Get(), IID_IMediaFilter);
    // With no clock the renderers do not wait for the samples' times, and the file runs through as
    // fast as it can be read and split.
    return mediaFilter ? mediaFilter->SetSyncSource(nullptr) : E_NOINTERFACE;
}

HRESULT CGrabberGraph::AddGrabberChain(IPin* output, int pin, std::string& step) {
    const std::wstring number = std::to_wstring(pin);
    step = "add Sample Grabber " + std::to_string(pin);
    ComRef<IBaseFilter> grabberFilter;
    HRESULT hr = AddFilter(kSampleGrabber, (L"Sample Grabber " + number).c_str(), grabberFilter);
    if (FAILED(hr)) {
        return hr;
    }
    ComRef<ISampleGrabber> grabber = Query<ISampleGrabber>(grabberFilter.Get(), IID_ISampleGrabber);
    if (!grabber) {
        return E_NOINTERFACE;
    }
    // Both are stored before anything later can fail, so the destructor can still clear the
    // callback, and the log is held for as long as the grabber may call it.
    Grabbers.push_back(grabber);
    Logs.push_back(ComRef<CGrabberLog>::Adopt(new CGrabberLog(pin)));
    // The grabber is to pass every sample on rather than stop after the first, and to keep no copy
    // of its own.
    grabber->SetOneShot(FALSE);
    grabber->SetBufferSamples(FALSE);
    // The 0 selects SampleCB, which gets the media sample itself with its times and flags, instead
    // of BufferCB.
    if (FAILED(hr = grabber->SetCallback(Logs.back().Get(), 0))) {
        return hr;
    }
    step = "connect output pin " + std::to_string(pin) + " to its Sample Grabber";
    ComRef<IPin> grabberInput = FindFreePin(grabberFilter.Get(), PINDIR_INPUT);
    if (!grabberInput) {
        return E_UNEXPECTED;
    }
    // ConnectDirect puts no other filter in between, so the type the grabber reports is the one
    // agreed with the splitter's pin.
    if (FAILED(hr = Graph->ConnectDirect(output, grabberInput.Get(), nullptr))) {
        return hr;
    }
    step = "add Null Renderer " + std::to_string(pin);
    ComRef<IBaseFilter> renderer;
    if (FAILED(hr = AddFilter(kNullRenderer, (L"Null Renderer " + number).c_str(), renderer))) {
        return hr;
    }
    Renderers.push_back(renderer);
    step = "connect Sample Grabber " + std::to_string(pin) + " to its Null Renderer";
    ComRef<IPin> grabberOutput = FindFreePin(grabberFilter.Get(), PINDIR_OUTPUT);
    ComRef<IPin> rendererInput = FindFreePin(renderer.Get(), PINDIR_INPUT);
    if (!grabberOutput || !rendererInput) {
        return E_UNEXPECTED;
    }
    return Graph->ConnectDirect(grabberOutput.Get(), rendererInput.Get(), nullptr);
}

// Gives the source's line first, then one for each connected grabber. A connection that cannot be
// described is left out, so a line's place in the list does not tell its pin; the number in it
// does.
std::vector<std::string> CGrabberGraph::DescribeConnections() {
    std::vector<std::string> lines;
    AM_MEDIA_TYPE type{};
    if (SourceOutput && SUCCEEDED(SourceOutput->ConnectionMediaType(&type))) {
        CLSID source{};  // stays null when it cannot be asked
        Source->GetClassID(&source);
        lines.push_back("{\"event\":\"source\",\"clsid\":\"" + GuidText(source) +
                        "\",\"major\":\"" + GuidText(type.majortype) + "\",\"subtype\":\"" +
                        GuidText(type.subtype) + "\"}");
        FreeMediaTypeContents(type);
    }
    for (size_t pin = 0; pin < Grabbers.size(); ++pin) {
        // The variable is used again for each pin; clearing it keeps pointers to the contents just
        // freed from reaching the next call.
        type = AM_MEDIA_TYPE{};
        if (SUCCEEDED(Grabbers[pin]->GetConnectedMediaType(&type))) {
            lines.push_back(ConnectLine(static_cast<int>(pin), PinName(Outputs[pin].Get()), type));
            FreeMediaTypeContents(type);
        }
    }
    return lines;
}

void CGrabberGraph::MarkAll(const std::string& name) {
    for (auto& log : Logs) {
        log->Mark(name);
    }
}

void CGrabberGraph::ReleaseAllHolds() {
    for (auto& log : Logs) {
        log->ReleaseHold();
    }
}

// `pin` must be below the number of chains built; it is not checked here.
HRESULT CGrabberGraph::SetOneShot(size_t pin, bool oneShot) {
    return Grabbers[pin]->SetOneShot(oneShot ? TRUE : FALSE);
}

// Run, Pause and Stop hand back the graph manager's answer, which may come while filters are still
// changing state. WaitState waits for the change to finish.
HRESULT CGrabberGraph::Run() {
    return Control->Run();
}
HRESULT CGrabberGraph::Pause() {
    return Control->Pause();
}
HRESULT CGrabberGraph::Stop() {
    return Control->Stop();
}

HRESULT CGrabberGraph::WaitState(OAFilterState state, DWORD milliseconds) {
    return WaitForState(Control.Get(), state, milliseconds);
}

// Every outcome but a taken event becomes E_ABORT, whether the time ran out or the call failed.
HRESULT CGrabberGraph::TakeEvent(DWORD milliseconds, long& code, LONG_PTR& first) {
    LONG_PTR second = 0;
    const HRESULT hr = Events->GetEvent(&code, &first, &second, static_cast<long>(milliseconds));
    if (hr != S_OK) {
        return E_ABORT;
    }
    // This frees whatever the parameters refer to, so callers may use `first` only as a plain
    // number, such as the HRESULT of EC_COMPLETE.
    Events->FreeEventParams(code, first, second);
    Taken.push_back(code);
    return S_OK;
}

namespace {

using Clock = std::chrono::steady_clock;

// Rounds down to whole milliseconds, so 0.7 ms left gives 0. A passed deadline also gives 0, where
// casting the negative count to DWORD would give a huge wait.
DWORD MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
}

}  // namespace

// The deadline is fixed once, so a stream of other events cannot prolong the wait. Those events
// are used up here, but their codes stay in Taken. With 0 milliseconds the queue is not looked at.
HRESULT CGrabberGraph::WaitComplete(DWORD milliseconds, std::string& what) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (DWORD left; (left = MillisecondsLeft(deadline)) > 0;) {
        long code = 0;
        LONG_PTR first = 0;
        if (TakeEvent(left, code, first) != S_OK) {
            // An empty answer does not end the wait; the loop's condition decides whether time is
            // left.
            continue;
        }
        if (code == EC_COMPLETE) {
            what = "EC_COMPLETE with " + HResultText(static_cast<HRESULT>(first));
            return static_cast<HRESULT>(first);
        }
        if (code == EC_ERRORABORT || code == EC_USERABORT || code == EC_ERRORABORTEX) {
            what = "event " + std::to_string(code) + " with " +
                   HResultText(static_cast<HRESULT>(first));
            // An abort event can carry a success code, which must not be returned as success: S_OK
            // becomes E_FAIL here, while `what` shows the code as it came.
            return FAILED(static_cast<HRESULT>(first)) ? static_cast<HRESULT>(first) : E_FAIL;
        }
    }
    what = "no EC_COMPLETE in time";
    return E_ABORT;
}

// Taken is looked at before the queue, so an event that an earlier call took counts and returns at
// once. This cannot wait for a second event of the same code.
HRESULT CGrabberGraph::WaitForEvent(long code, DWORD milliseconds) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    // GetEvent may also give up before its time, when the queue it was woken for is empty.
    for (DWORD left; EventsTaken(code) == 0;) {
        long taken = 0;
        LONG_PTR first = 0;
        if ((left = MillisecondsLeft(deadline)) == 0) {
            return E_ABORT;
        }
        // The result can be ignored, since the loop checks Taken and the deadline again.
        TakeEvent(left, taken, first);
    }
    return S_OK;
}

void CGrabberGraph::TakeQueuedEvents() {
    long code = 0;
    LONG_PTR first = 0;
    // A wait of 0 takes only what is queued already; the codes remain countable through
    // EventsTaken.
    while (TakeEvent(0, code, first) == S_OK) {
    }
}

int CGrabberGraph::EventsTaken(long code) const {
    return static_cast<int>(std::count(Taken.begin(), Taken.end(), code));
}

HRESULT CGrabberGraph::SplitterDuration(REFERENCE_TIME& duration) {
    // The splitter itself is asked, not the graph manager, so the answer is its own.
    ComRef<IMediaSeeking> seeking = Query<IMediaSeeking>(Splitter.Get(), IID_IMediaSeeking);
    return seeking ? seeking->GetDuration(&duration) : E_NOINTERFACE;
}

HRESULT CGrabberGraph::Seek(REFERENCE_TIME position) {
    ComRef<IMediaSeeking> seeking = Query<IMediaSeeking>(Graph.Get(), IID_IMediaSeeking);
    if (!seeking) {
        return E_NOINTERFACE;
    }
    // The start moves to `position`, in units of 100 ns (5 seconds are 50000000), and the stop
    // position stays as it was, which is why its pointer may be null.
    return seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                 AM_SEEKING_NoPositioning);
}

/*
 * Builds a graph that ends each free splitter output in a Null Renderer, then runs, pauses and
 * stops it. Build must get as far as setting Control before Run, Pause, Stop or WaitState is
 * called, because these use it unchecked.
 */
#include "winetests/RendererGraph.h"

#include <uuids.h>

CRendererGraph::~CRendererGraph() {
    // Control is empty if Build failed early or was not called. The stop comes before the members
    // release their references, which happens after this body.
    if (Control) {
        Control->Stop();
    }
}

HRESULT CRendererGraph::Build(const std::wstring& file, REFCLSID splitter, std::string& step) {
    step = "create the graph manager";
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, reinterpret_cast<void**>(Graph.Out()));
    if (FAILED(hr)) {
        return hr;
    }
    Control = Query<IMediaControl>(Graph.Get(), IID_IMediaControl);
    if (!Control) {
        return E_NOINTERFACE;
    }
    if (FAILED(hr = AddSourceAndSplitter(Graph.Get(), file, splitter, Front, step))) {
        return hr;
    }
    // The output pins exist once the input is connected.
    for (ComRef<IPin> output; (output = FindFreePin(Front.Splitter.Get(), PINDIR_OUTPUT));) {
        // Numbers start at 0 and match the index in Renderers, so the first one is "Null Renderer
        // 0".
        const std::string number = std::to_string(Renderers.size());
        step = "add Null Renderer " + number;
        ComRef<IBaseFilter> renderer;
        // Copying char by char into a wide string works because the number holds only ASCII
        // digits.
        const std::wstring name = L"Null Renderer " + std::wstring(number.begin(), number.end());
        if (FAILED(hr = AddFilter(Graph.Get(), kNullRenderer, name.c_str(), renderer))) {
            return hr;
        }
        Renderers.push_back(renderer);
        step = "connect output pin " + number + " to its Null Renderer";
        ComRef<IPin> input = FindFreePin(renderer.Get(), PINDIR_INPUT);
        if (!input) {
            return E_UNEXPECTED;
        }
        // Once connected, this output is no longer free, so the next search moves on to another
        // pin; the loop ends when none is left.
        if (FAILED(hr = Graph->ConnectDirect(output.Get(), input.Get(), nullptr))) {
            return hr;
        }
    }
    step = "choose the graph's default clock";
    return Graph->SetDefaultSyncSource();
}

HRESULT CRendererGraph::Run() {
    // Success may be S_FALSE while filters are still changing state, so WaitState is what confirms
    // the change.
    return Control->Run();
}
HRESULT CRendererGraph::Pause() {
    return Control->Pause();
}
HRESULT CRendererGraph::Stop() {
    return Control->Stop();
}

HRESULT CRendererGraph::WaitState(OAFilterState state, DWORD milliseconds) {
    return WaitForState(Control.Get(), state, milliseconds);
}

HRESULT CRendererGraph::Position(REFERENCE_TIME& position) {
    ComRef<IMediaSeeking> seeking = Query<IMediaSeeking>(Graph.Get(), IID_IMediaSeeking);
    // Query accepts a null object, so before Build this gives E_NOINTERFACE and leaves the
    // position untouched.
    return seeking ? seeking->GetCurrentPosition(&position) : E_NOINTERFACE;
}

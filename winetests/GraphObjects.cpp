/*
 * Builds the front of a DirectShow graph and reads states and names back from it.
 * AddSourceAndSplitter gets the source from AddSource, creates the splitter with AddFilter and
 * joins the two through pins that FindFreePin picks. The step text is written before the action it
 * names, so after a failure it still tells which one failed. Filters added before a failure stay
 * in the graph. COM must be initialized on the calling thread first.
 */
#include "winetests/GraphObjects.h"

#include "winetests/JsonText.h"

#include <uuids.h>

const CLSID kNullRenderer = {
    0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

HRESULT AddFilter(IGraphBuilder* graph, REFCLSID clsid, const wchar_t* name,
                  ComRef<IBaseFilter>& filter) {
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reinterpret_cast<void**>(filter.Out()));
    if (SUCCEEDED(hr)) {
        hr = graph->AddFilter(filter.Get(), name);
    }
    return hr;
}

HRESULT AddSource(IGraphBuilder* graph, const std::wstring& file, SourceBy by,
                  ComRef<IBaseFilter>& source, ComRef<IPin>& output, std::string& step) {
    HRESULT hr = S_OK;
    if (by == SourceBy::GraphManager) {
        step = "add the source filter the graph manager chooses for the file";
        hr = graph->AddSourceFilter(file.c_str(), L"File Source", source.Out());
    } else {
        step = "add the File Source (Async.)";
        hr = AddFilter(graph, CLSID_AsyncReader, L"File Source", source);
        if (SUCCEEDED(hr)) {
            step = "load the file";
            ComRef<IFileSourceFilter> loader =
                Query<IFileSourceFilter>(source.Get(), IID_IFileSourceFilter);
            // The filter is created without a file and gets it only through IFileSourceFilter, so
            // a class without that interface fails here. The output pin is looked up after the
            // load, once the filter knows its file.
            hr = loader ? loader->Load(file.c_str(), nullptr) : E_NOINTERFACE;
        }
    }
    if (SUCCEEDED(hr)) {
        step = "find the source's output pin";
        output = FindFreePin(source.Get(), PINDIR_OUTPUT);
        // FindFreePin reports nothing found as an empty reference, which has to become a failure
        // code here.
        hr = output ? S_OK : E_UNEXPECTED;
    }
    return hr;
}

HRESULT AddSourceAndSplitter(IGraphBuilder* graph, const std::wstring& file, REFCLSID splitter,
                             SourceAndSplitter& added, std::string& step, SourceBy by) {
    HRESULT hr = AddSource(graph, file, by, added.Source, added.SourceOutput, step);
    if (FAILED(hr)) {
        return hr;
    }
    step = "create the splitter through COM and add it";
    if (FAILED(hr = AddFilter(graph, splitter, L"RealMedia Splitter", added.Splitter))) {
        return hr;
    }
    step = "connect the File Source to the splitter";
    ComRef<IPin> input = FindFreePin(added.Splitter.Get(), PINDIR_INPUT);
    if (!input) {
        return E_UNEXPECTED;
    }
    // ConnectDirect puts no other filter in between, so it fails if these two pins cannot agree.
    // The null type leaves the choice of media type to the pins.
    return graph->ConnectDirect(added.SourceOutput.Get(), input.Get(), nullptr);
}

HRESULT WaitForState(IMediaControl* control, OAFilterState state, DWORD milliseconds) {
    // -1 is none of the filter states (0 to 2), so a value that was not filled in cannot match the
    // wanted state.
    OAFilterState now = -1;
    const HRESULT hr = control->GetState(milliseconds, &now);
    if (FAILED(hr)) {
        return hr;
    }
    // A timeout gives VFW_S_STATE_INTERMEDIATE and a paused live source VFW_S_CANT_CUE. Both pass
    // SUCCEEDED, so the test is for exactly S_OK.
    if (hr != S_OK) {
        return E_ABORT;  // still on the way there, or a success that is not the state itself
    }
    return now == state ? S_OK : E_UNEXPECTED;
}

ComRef<IPin> FindFreePin(IBaseFilter* filter, PIN_DIRECTION direction) {
    ComRef<IEnumPins> pins;
    if (filter == nullptr || FAILED(filter->EnumPins(pins.Out()))) {
        return {};
    }
    ComRef<IPin> pin;
    while (pins->Next(1, pin.Out(), nullptr) == S_OK) {
        PIN_DIRECTION dir{};
        ComRef<IPin> peer;
        // Only VFW_E_NOT_CONNECTED marks a pin as free; one that fails in another way is passed
        // over.
        if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == direction &&
            pin->ConnectedTo(peer.Out()) == VFW_E_NOT_CONNECTED) {
            return pin;
        }
    }
    return {};
}

std::string PinName(IPin* pin) {
    PIN_INFO info{};
    if (FAILED(pin->QueryPinInfo(&info))) {
        return "?";
    }
    // QueryPinInfo adds a reference to the owning filter, which would leak if it were not released
    // here.
    if (info.pFilter != nullptr) {
        info.pFilter->Release();
    }
    return Utf8(info.achName);
}

std::string FilterName(IBaseFilter* filter) {
    FILTER_INFO info{};
    if (FAILED(filter->QueryFilterInfo(&info))) {
        return "?";
    }
    // The graph pointer is null for a filter outside a graph; otherwise it carries a reference to
    // give back.
    if (info.pGraph != nullptr) {
        info.pGraph->Release();
    }
    return Utf8(info.achName);
}

std::string PinPath(IPin* pin) {
    PIN_INFO info{};
    if (FAILED(pin->QueryPinInfo(&info))) {
        return "?";
    }
    // The filter's name is read before its reference is released below. A filter "File Source"
    // with a pin "Output" gives "File Source:Output".
    std::string path = info.pFilter != nullptr ? FilterName(info.pFilter) : "?";
    if (info.pFilter != nullptr) {
        info.pFilter->Release();
    }
    return path + ":" + Utf8(info.achName);
}

void FreeMediaTypeContents(AM_MEDIA_TYPE& type) {
    if (type.pbFormat != nullptr) {
        CoTaskMemFree(type.pbFormat);
        type.pbFormat = nullptr;
    }
    // With the length and both pointers cleared, a second call finds nothing to free. The
    // structure itself stays with the caller.
    type.cbFormat = 0;
    if (type.pUnk != nullptr) {
        type.pUnk->Release();
        type.pUnk = nullptr;
    }
}

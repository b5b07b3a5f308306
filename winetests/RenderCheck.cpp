/*
 * Builds a filter graph around one source, lets the graph manager complete it, and turns the
 * outcome into JSON lines appended to the caller's vector. Setup runs in a fixed order: graph,
 * source, then the callback, which has to be in place before Render so that it sees the connection
 * attempts. Afterwards the graph is walked filter by filter, and each filter's line is followed by
 * the links leaving it.
 */
#include "winetests/RenderCheck.h"

#include "host/ComRef.h"
#include "winetests/BuilderLog.h"
#include "winetests/GraphObjects.h"
#include "winetests/JsonText.h"

#include <ocidl.h>
#include <uuids.h>

namespace {

// Only connected output pins yield a line. A connection has one output end, so walking every
// filter reports it once, from its upstream side. ConnectedTo fails on an unconnected pin, which
// skips it.
void DescribeLinks(IBaseFilter* filter, std::vector<std::string>& lines) {
    ComRef<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.Out()))) {
        return;
    }
    ComRef<IPin> pin;
    while (pins->Next(1, pin.Out(), nullptr) == S_OK) {
        PIN_DIRECTION direction{};
        ComRef<IPin> peer;
        if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT ||
            FAILED(pin->ConnectedTo(peer.Out()))) {
            continue;
        }
        AM_MEDIA_TYPE type{};
        std::string types;
        if (SUCCEEDED(pin->ConnectionMediaType(&type))) {
            // Starts with a comma so that it can follow the "to" member; left empty when the type
            // cannot be had, the line is still valid JSON.
            types = ",\"major\":\"" + GuidText(type.majortype) + "\",\"subtype\":\"" +
                    GuidText(type.subtype) + "\"";
            // The structure is on the stack, but the format block that ConnectionMediaType
            // allocated belongs to the caller.
            FreeMediaTypeContents(type);
        }
        lines.push_back("{\"event\":\"link\",\"from\":" + JsonString(PinPath(pin.Get())) +
                        ",\"to\":" + JsonString(PinPath(peer.Get())) + types + "}");
    }
}

std::string ErrorLine(const std::string& what, HRESULT hr) {
    return "{\"event\":\"error\",\"what\":" + JsonString(what) + ",\"result\":\"" +
           HResultText(hr) + "\"}";
}

}  // namespace

bool RenderFile(const std::wstring& file, REFCLSID splitter, SourceBy by,
                std::vector<std::string>& lines) {
    ComRef<IGraphBuilder> graph;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, reinterpret_cast<void**>(graph.Out()));
    if (FAILED(hr)) {
        lines.push_back(ErrorLine("create the graph manager", hr));
        return false;
    }
    ComRef<IBaseFilter> source;
    ComRef<IPin> output;
    std::string step;
    if (FAILED(hr = AddSource(graph.Get(), file, by, source, output, step))) {
        lines.push_back(ErrorLine(step, hr));
        return false;
    }
    ComRef<IObjectWithSite> site;
    hr = graph->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(site.Out()));
    auto watcher = ComRef<CBuilderLog>::Adopt(new CBuilderLog(splitter, output.Get()));
    // A failed QueryInterface skips SetSite, and either failure ends in the same error line.
    if (SUCCEEDED(hr)) {
        hr = site->SetSite(watcher.Get());
    }
    if (FAILED(hr)) {
        lines.push_back(ErrorLine("hand the graph manager a builder callback", hr));
        return false;
    }
    // The site stays until the graph goes: Wine's graph manager cannot take SetSite(nullptr).
    hr = graph->Render(output.Get());
    // A failed Render is a result to report, not a setup failure: the filters and links it left
    // are still listed and the function returns true.
    lines.push_back("{\"event\":\"render\",\"result\":\"" + HResultText(hr) + "\"}");
    lines.insert(lines.end(), watcher->Lines().begin(), watcher->Lines().end());
    ComRef<IEnumFilters> filters;
    if (SUCCEEDED(graph->EnumFilters(filters.Out()))) {
        ComRef<IBaseFilter> filter;
        while (filters->Next(1, filter.Out(), nullptr) == S_OK) {
            CLSID clsid{};
            filter->GetClassID(&clsid);
            lines.push_back("{\"event\":\"filter\",\"clsid\":\"" + GuidText(clsid) +
                            "\",\"name\":" + JsonString(FilterName(filter.Get())) + "}");
            DescribeLinks(filter.Get(), lines);
        }
    }
    return true;
}

// The graph a player builds for a RealMedia file, made by the system's graph manager: the
// system's File Source (Async.), the splitter created through COM from its registered class, and
// a Null Renderer behind every output pin of the splitter, on the graph's default reference
// clock, so that the renderers present in real time and hold their first sample while paused.
// Owns every object of the graph; the destructor stops the graph before releasing them.
#pragma once

#include "host/ComRef.h"
#include "winetests/GraphObjects.h"

#include <control.h>

#include <string>
#include <vector>

class CRendererGraph {
public:
    CRendererGraph() = default;
    CRendererGraph(const CRendererGraph&) = delete;
    CRendererGraph& operator=(const CRendererGraph&) = delete;
    ~CRendererGraph();

    // Builds and connects the graph; on failure `step` says what failed.
    HRESULT Build(const std::wstring& file, REFCLSID splitter, std::string& step);
    size_t PinCount() const { return Renderers.size(); }
    // The File Source's output pin, which the splitter reads through.
    IPin* SourceOutput() const { return Front.SourceOutput.Get(); }

    HRESULT Run();
    HRESULT Pause();
    HRESULT Stop();
    // As WaitForState (GraphObjects.h).
    HRESULT WaitState(OAFilterState state, DWORD milliseconds);
    // The graph manager's current position (IMediaSeeking, 100-ns units).
    HRESULT Position(REFERENCE_TIME& position);

private:
    ComRef<IGraphBuilder> Graph;
    ComRef<IMediaControl> Control;
    SourceAndSplitter Front;
    std::vector<ComRef<IBaseFilter>> Renderers;
};

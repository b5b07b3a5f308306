// Small helpers over the objects of a DirectShow graph: creating filters, the File Source and
// splitter every graph here starts with, waiting for a state, finding a free pin, naming filters
// and pins, releasing what a media type holds.
#pragma once

#include "host/ComRef.h"

#include <control.h>

#include <string>

// The system's Null Renderer (qedit); mingw-w64's headers do not declare it.
extern const CLSID kNullRenderer;

template <typename T>
ComRef<T> Query(IUnknown* object, REFIID iid) {
    ComRef<T> out;
    if (object != nullptr) {
        object->QueryInterface(iid, reinterpret_cast<void**>(out.Out()));
    }
    return out;
}

// Creates a filter of class `clsid` through COM and adds it to the graph under `name`.
HRESULT AddFilter(IGraphBuilder* graph, REFCLSID clsid, const wchar_t* name,
                  ComRef<IBaseFilter>& filter);

// How the graph gets its source filter: the system's File Source (Async.) created by its class
// and given the file, or the one the graph manager's AddSourceFilter chooses for the file by its
// extension or its first bytes, as a player's RenderFile does.
enum class SourceBy { Class, GraphManager };

// The source filter for `file`, added to the graph as "File Source", and its output pin. On
// failure `step` says what failed.
HRESULT AddSource(IGraphBuilder* graph, const std::wstring& file, SourceBy by,
                  ComRef<IBaseFilter>& source, ComRef<IPin>& output, std::string& step);

// The source filter for `file` (AddSource) and the splitter of class `splitter` created through
// COM, both added to the graph and connected directly. On failure `step` says what failed.
struct SourceAndSplitter {
    ComRef<IBaseFilter> Source;
    ComRef<IPin> SourceOutput;
    ComRef<IBaseFilter> Splitter;
};
HRESULT AddSourceAndSplitter(IGraphBuilder* graph, const std::wstring& file, REFCLSID splitter,
                             SourceAndSplitter& added, std::string& step,
                             SourceBy by = SourceBy::Class);

// S_OK once the graph reports `state` as reached; a failure of GetState, E_ABORT when the
// change is not complete within the limit, E_UNEXPECTED when another state was reached.
HRESULT WaitForState(IMediaControl* control, OAFilterState state, DWORD milliseconds);

// The first pin of `filter` in the given direction that is not connected yet.
ComRef<IPin> FindFreePin(IBaseFilter* filter, PIN_DIRECTION direction);
// The pin's name; "?" when it cannot be asked.
std::string PinName(IPin* pin);
// The name the graph gave the filter; "?" when it cannot be asked.
std::string FilterName(IBaseFilter* filter);
// "filter name:pin name".
std::string PinPath(IPin* pin);
// Frees the format block and the interface an AM_MEDIA_TYPE holds.
void FreeMediaTypeContents(AM_MEDIA_TYPE& type);

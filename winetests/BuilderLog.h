// Watches the graph manager's intelligent connection (IAMGraphBuilderCallback, handed to the
// graph through IObjectWithSite): which registered filters it selects and creates, and what the
// splitter looked like while it was connected in the graph, since a Render that renders nothing
// removes it again. Other candidates for the File Source's own output pin are refused: on Wine
// the GStreamer splitter comes first, of higher merit and taking any stream, and with some
// GStreamer plugins it would render the file without ours; refusing them keeps the check about
// ours. Candidates for the splitter's output pins are let through.
// Reference counted: created with one reference for its creator; the graph takes its own.
#pragma once

#include "host/ComRef.h"

#include <string>
#include <vector>

class CBuilderLog : public IAMGraphBuilderCallback {
public:
    // `sourceOutput`: the File Source's output pin (a reference is kept).
    CBuilderLog(REFCLSID splitter, IPin* sourceOutput);
    CBuilderLog(const CBuilderLog&) = delete;
    CBuilderLog& operator=(const CBuilderLog&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP SelectedFilter(IMoniker* moniker) override;
    STDMETHODIMP CreatedFilter(IBaseFilter* filter) override;

    // JSON lines in the order of the calls: {"event":"selected"|"refused","name":...,
    // "clsid":...}, {"event":"created","clsid":...}, and once, at the first call while the
    // splitter's input was connected, {"event":"inserted","from":PIN,"to":PIN,"subtype":...,
    // "outputs":[names]}.
    const std::vector<std::string>& Lines() const { return Recorded; }

private:
    virtual ~CBuilderLog() = default;
    void NoteInsertion();

    const CLSID Splitter;
    const ComRef<IPin> SourceOutput;
    LONG References = 1;
    ComRef<IBaseFilter> Created;  // the splitter, once the graph manager has made it
    bool InsertionNoted = false;
    std::vector<std::string> Recorded;
};

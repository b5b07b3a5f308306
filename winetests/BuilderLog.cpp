/*
 * Records the graph manager's choices of filters as JSON lines and turns down unwanted ones.
 * SelectedFilter judges a candidate before it is created, and CreatedFilter keeps the first
 * splitter instance it is shown. Both begin with NoteInsertion, which inspects that kept instance
 * until it has once been found connected.
 */
#include "winetests/BuilderLog.h"

#include "winetests/GraphObjects.h"
#include "winetests/JsonText.h"
#include "winetests/PropertyBagText.h"

CBuilderLog::CBuilderLog(REFCLSID splitter, IPin* sourceOutput)
    : Splitter(splitter), SourceOutput(ComRef<IPin>::Share(sourceOutput)) {}

STDMETHODIMP CBuilderLog::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    if (iid == IID_IUnknown || iid == IID_IAMGraphBuilderCallback) {
        *out = static_cast<IAMGraphBuilderCallback*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CBuilderLog::AddRef() {
    return InterlockedIncrement(&References);
}

STDMETHODIMP_(ULONG) CBuilderLog::Release() {
    // The new count is kept in a local because the member is gone after the delete.
    const LONG left = InterlockedDecrement(&References);
    if (left == 0) {
        delete this;
    }
    return left;
}

STDMETHODIMP CBuilderLog::SelectedFilter(IMoniker* moniker) {
    // Comes before this call's own line, so a connection made since the last call is recorded
    // ahead of the new candidate.
    NoteInsertion();
    // The "?" remains when there is no moniker or its properties cannot be opened; such a
    // candidate is refused while the source pin is free.
    std::string name = "?";
    std::string clsid = "?";
    ComRef<IPropertyBag> bag;
    if (moniker != nullptr &&
        SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                         reinterpret_cast<void**>(bag.Out())))) {
        name = BagString(bag.Get(), L"FriendlyName");
        clsid = BagString(bag.Get(), L"CLSID");
    }
    ComRef<IPin> peer;
    // While the source pin has no peer, the candidate is taken to be for it. Once it is connected,
    // every candidate passes.
    const bool forSource = SourceOutput->ConnectedTo(peer.Out()) == VFW_E_NOT_CONNECTED;
    // Compares text, so the registered CLSID must be spelled the way GuidText writes it.
    const bool refused = forSource && clsid != GuidText(Splitter);
    Recorded.push_back(std::string("{\"event\":\"") + (refused ? "refused" : "selected") +
                       "\",\"name\":" + JsonString(name) + ",\"clsid\":\"" + clsid + "\"}");
    // A failure code makes the graph manager pass over this candidate and go on to the next.
    return refused ? E_FAIL : S_OK;
}

STDMETHODIMP CBuilderLog::CreatedFilter(IBaseFilter* filter) {
    NoteInsertion();
    CLSID clsid{};
    if (filter == nullptr || FAILED(filter->GetClassID(&clsid))) {
        // Succeeds even without a class id, since a failure here would reject the filter.
        return S_OK;
    }
    Recorded.push_back("{\"event\":\"created\",\"clsid\":\"" + GuidText(clsid) + "\"}");
    // Set after NoteInsertion has run, so the splitter is first inspected at a later callback.
    if (clsid == Splitter && !Created) {
        Created = ComRef<IBaseFilter>::Share(filter);
    }
    return S_OK;
}

void CBuilderLog::NoteInsertion() {
    // Nothing to inspect before the splitter exists, and nothing more to do once the line is
    // written.
    if (InsertionNoted || !Created) {
        return;
    }
    ComRef<IEnumPins> pins;
    if (FAILED(Created->EnumPins(pins.Out()))) {
        return;
    }
    std::string input;
    std::string outputs;
    ComRef<IPin> pin;
    while (pins->Next(1, pin.Out(), nullptr) == S_OK) {
        PIN_DIRECTION direction{};
        pin->QueryDirection(&direction);
        if (direction == PINDIR_OUTPUT) {
            outputs += (outputs.empty() ? "" : ",") + JsonString(PinName(pin.Get()));
            continue;
        }
        ComRef<IPin> peer;
        AM_MEDIA_TYPE type{};
        // Leaves InsertionNoted false, so the next callback tries again.
        if (FAILED(pin->ConnectedTo(peer.Out())) || FAILED(pin->ConnectionMediaType(&type))) {
            return;  // not connected yet
        }
        input = "\"from\":" + JsonString(PinPath(peer.Get())) +
                ",\"to\":" + JsonString(PinPath(pin.Get())) + ",\"subtype\":\"" +
                GuidText(type.subtype) + "\"";
        // The caller owns the format block that ConnectionMediaType allocates.
        FreeMediaTypeContents(type);
    }
    if (input.empty()) {
        return;
    }
    // Set only here, when a connected input was found, so the earlier returns do not use up the
    // single line.
    InsertionNoted = true;
    Recorded.push_back("{\"event\":\"inserted\"," + input + ",\"outputs\":[" + outputs + "]}");
}

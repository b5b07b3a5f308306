/*
 * Implements the test filter as a set of pins that share one lock and one record. Calls naming a
 * pin go to that output, which hands data to its connected peer before returning, while the input
 * pin only keeps the upstream IAsyncReader. Seeking objects embedded in the filter and its output
 * pins report back through RecordSeek, and state changes go through RecordState. Both records are
 * guarded by RecordLock, apart from the Lock given to the base classes, and are read as copies.
 */
#include "tests/host/PushFilter.h"

#include <cassert>
#include <cstring>
#include <string>

namespace {

// {5B1E0A11-7A43-4C3E-9E0B-51A4C0DE0010}
constexpr CLSID kPushFilterClsid = {
    0x5b1e0a11, 0x7a43, 0x4c3e, {0x9e, 0x0b, 0x51, 0xa4, 0xc0, 0xde, 0x00, 0x10}};

// The state of the filter on the other side of `pin`, if it is connected.
bool PeerState(IPin* pin, FILTER_STATE& state) {
    ComRef<IPin> peer;
    if (FAILED(pin->ConnectedTo(peer.Out())) || !peer) {
        return false;
    }
    PIN_INFO info{};
    if (FAILED(peer->QueryPinInfo(&info)) || !info.pFilter) {
        return false;
    }
    // A timeout of 0 asks for the state without waiting for a pending transition. An intermediate
    // state is a success code, so it still counts as an answer.
    const HRESULT hr = info.pFilter->GetState(0, &state);
    // QueryPinInfo hands out pFilter with a reference, which has to be given back whether or not
    // GetState succeeded.
    info.pFilter->Release();
    return SUCCEEDED(hr);
}

}  // namespace

// IMediaSeeking that records SetPositions and answers GetDuration; its IUnknown is its owner's.
class PushFilter::Seeking final : public IMediaSeeking {
public:
    Seeking(PushFilter* filter, IUnknown* owner, int receiver)
        : Filter(filter), Owner(owner), Receiver(receiver) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        // Identity and counting go to the owner, so a client holding IMediaSeeking keeps the whole
        // pin or filter alive, and querying back from it reaches the owner's other interfaces.
        return Owner->QueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return Owner->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return Owner->Release(); }

    STDMETHODIMP GetCapabilities(DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP CheckCapabilities(DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP IsFormatSupported(const GUID*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryPreferredFormat(GUID*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTimeFormat(GUID*) override { return E_NOTIMPL; }
    STDMETHODIMP IsUsingTimeFormat(const GUID*) override { return E_NOTIMPL; }
    STDMETHODIMP SetTimeFormat(const GUID*) override { return E_NOTIMPL; }
    STDMETHODIMP GetDuration(LONGLONG* pDuration) override {
        if (!pDuration) {
            return E_POINTER;
        }
        *pDuration = kDuration;
        return S_OK;
    }
    STDMETHODIMP GetStopPosition(LONGLONG*) override { return E_NOTIMPL; }
    STDMETHODIMP GetCurrentPosition(LONGLONG*) override { return E_NOTIMPL; }
    STDMETHODIMP ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                              DWORD dwStopFlags) override {
        // A null position is recorded as -1, since a SeekCall has no separate mark for an absent
        // one. The values are copied before pCurrent is overwritten below, so the record holds
        // what the caller sent.
        Filter->RecordSeek({Receiver, "SetPositions", pCurrent ? *pCurrent : -1, dwCurrentFlags,
                            pStop ? *pStop : -1, dwStopFlags});
        // Written back, as AM_SEEKING_ReturnTime asks, so a caller handing the same variables
        // to every pin would pass this on.
        if (pCurrent) {
            *pCurrent = -7;
        }
        return S_OK;
    }
    STDMETHODIMP GetPositions(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
    STDMETHODIMP GetAvailable(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
    STDMETHODIMP SetRate(double) override { return E_NOTIMPL; }
    STDMETHODIMP GetRate(double*) override { return E_NOTIMPL; }
    STDMETHODIMP GetPreroll(LONGLONG*) override { return E_NOTIMPL; }

private:
    PushFilter* Filter;
    // Not counted: this object lives inside its owner, and a reference from here would keep the
    // owner from ever reaching zero.
    IUnknown* Owner;
    int Receiver;
};

class PushOutputPin : public CBaseOutputPin {
public:
    PushOutputPin(PushFilter* filter, CCritSec* lock, HRESULT* phr, int number,
                  const PushPinParams& params)
        : CBaseOutputPin("PushOutputPin", filter, lock, phr,
                         (L"Out " + std::to_wstring(number)).c_str()),
          Params(params),
          PinSeeking(filter, static_cast<IPin*>(this), number) {}

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (ppv && riid == IID_IMediaSeeking) {
            return GetInterface(&PinSeeking, ppv);
        }
        return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
    }

    HRESULT CheckMediaType(const CMediaType* pmt) override {
        if (!pmt) {
            return E_POINTER;
        }
        // Compares whole media types, so a type that differs from an offered one in its format
        // block alone is refused too.
        for (const CMediaType& type : Params.Types) {
            if (type == *pmt) {
                return S_OK;
            }
        }
        return VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override {
        if (!pMediaType) {
            return E_POINTER;
        }
        if (iPosition < 0) {
            return E_INVALIDARG;
        }
        if (iPosition >= static_cast<int>(Params.Types.size())) {
            // This is a success code, so an enumerating caller must compare with S_OK to notice
            // the end of the list.
            return VFW_S_NO_MORE_ITEMS;
        }
        *pMediaType = Params.Types[iPosition];
        return S_OK;
    }

    // Takes whatever the allocator grants: the tests look at what the sink granted.
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override {
        pProps->cBuffers = Params.Buffers;
        pProps->cbBuffer = Params.BufferSize;
        // Allocators need an alignment of at least 1, so a zero left by the sink is raised; a
        // larger request from the sink is kept.
        if (pProps->cbAlign == 0) {
            pProps->cbAlign = 1;
        }
        ALLOCATOR_PROPERTIES actual{};
        return pAlloc->SetProperties(pProps, &actual);
    }

    HRESULT Push(const SinkEvent& event) {
        IMediaSample* sample = nullptr;
        // With flags of 0 this waits for a free buffer. With the default of one buffer, a sink
        // that keeps its sample can therefore hold up the next Push.
        HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
        if (FAILED(hr)) {
            return hr;
        }
        hr = Fill(sample, event);
        if (SUCCEEDED(hr)) {
            hr = Deliver(sample);
        }
        // Drops the reference from GetDeliveryBuffer on the failure paths as well; otherwise the
        // buffer would never return to the allocator. A sink that wants the sample longer holds
        // its own reference.
        sample->Release();
        return hr;
    }

private:
    static HRESULT Fill(IMediaSample* sample, const SinkEvent& event) {
        const LONG length = static_cast<LONG>(event.Bytes.size());
        BYTE* buffer = nullptr;
        // Checked before anything is copied: 1001 bytes for a buffer of 1000 end here, and Push
        // then releases the sample undelivered.
        if (length > sample->GetSize()) {
            return VFW_E_BUFFER_OVERFLOW;
        }
        HRESULT hr = sample->GetPointer(&buffer);
        if (FAILED(hr)) {
            return hr;
        }
        // An empty vector may give a null data pointer, which memcpy must not receive even for a
        // length of zero.
        if (length > 0) {
            std::memcpy(buffer, event.Bytes.data(), event.Bytes.size());
        }
        sample->SetActualDataLength(length);
        REFERENCE_TIME start = event.Start;
        REFERENCE_TIME stop = event.Stop;
        // Buffers are reused, so times and flags are set for each sample, including the None case,
        // which clears what an earlier sample may have left.
        switch (event.Times) {
            case SampleTimes::None:
                sample->SetTime(nullptr, nullptr);
                break;
            case SampleTimes::StartOnly:
                sample->SetTime(&start, nullptr);
                break;
            case SampleTimes::StartStop:
                sample->SetTime(&start, &stop);
                break;
        }
        sample->SetSyncPoint(event.IsSyncPoint);
        sample->SetDiscontinuity(event.IsDiscontinuity);
        sample->SetPreroll(event.IsPreroll);
        return S_OK;
    }

    PushPinParams Params;
    PushFilter::Seeking PinSeeking;
};

// Takes an IAsyncReader from upstream, as a splitter's input pin does.
class PushInputPin : public CBasePin {
public:
    PushInputPin(PushFilter* filter, CCritSec* lock, HRESULT* phr)
        : CBasePin("PushInputPin", filter, lock, phr, L"In", PINDIR_INPUT) {}
    ~PushInputPin() override { ReleaseReader(); }

    HRESULT CheckMediaType(const CMediaType* pmt) override { return pmt ? S_OK : E_POINTER; }

    HRESULT CheckConnect(IPin* pPin) override {
        HRESULT hr = CBasePin::CheckConnect(pPin);
        if (FAILED(hr)) {
            return hr;
        }
        IAsyncReader* reader = nullptr;
        // Only probes for the interface, so that a peer without it is refused early. The reference
        // to keep is taken in CompleteConnect.
        hr = pPin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&reader));
        if (FAILED(hr) || !reader) {
            return E_NOINTERFACE;
        }
        reader->Release();
        return S_OK;
    }

    HRESULT CompleteConnect(IPin* pReceivePin) override {
        // Gives up any reader still held before Reader is overwritten, so a repeated call does not
        // leak a reference.
        ReleaseReader();
        return pReceivePin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&Reader));
    }

    HRESULT BreakConnect() override {
        // ReleaseReader clears the pointer after releasing, so this call and the destructor's
        // cannot release the same reference twice.
        ReleaseReader();
        return CBasePin::BreakConnect();
    }

    STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
    STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }

    IAsyncReader* Reader = nullptr;  // one reference held while connected

private:
    void ReleaseReader() {
        if (Reader) {
            Reader->Release();
            Reader = nullptr;
        }
    }
};

ComRef<PushFilter> PushFilter::Create(const std::vector<PushPinParams>& outputs) {
    return ComRef<PushFilter>::Share(new PushFilter(outputs));
}

PushFilter::PushFilter(const std::vector<PushPinParams>& outputs)
    : CBaseFilter("PushFilter", nullptr, &Lock, kPushFilterClsid) {
    // One result is shared by the pin constructors and checked once at the end.
    HRESULT hr = S_OK;
    for (size_t i = 0; i < outputs.size(); ++i) {
        Outputs.push_back(
            std::make_unique<PushOutputPin>(this, &Lock, &hr, static_cast<int>(i), outputs[i]));
    }
    Input = std::make_unique<PushInputPin>(this, &Lock, &hr);
    FilterSeeking = std::make_unique<Seeking>(this, static_cast<IBaseFilter*>(this), -1);
    assert(SUCCEEDED(hr));
}

// Defined here because the header only declares the pin classes and Seeking, and unique_ptr needs
// the complete types to delete them.
PushFilter::~PushFilter() = default;

STDMETHODIMP PushFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv && riid == IID_IMediaSeeking) {
        return GetInterface(FilterSeeking.get(), ppv);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int PushFilter::GetPinCount() {
    return static_cast<int>(Outputs.size()) + 1;
}

CBasePin* PushFilter::GetPin(int n) {
    if (n >= 0 && n < static_cast<int>(Outputs.size())) {
        return Outputs[n].get();
    }
    // With two outputs, 0 and 1 are the outputs, 2 is the input, and 3 or -1 gives null.
    return n == static_cast<int>(Outputs.size()) ? Input.get() : nullptr;
}

STDMETHODIMP PushFilter::Stop() {
    const HRESULT hr = CBaseFilter::Stop();
    // Recorded after the base class has made the change and whatever it returned, so To is the
    // state asked for. The neighbours are sampled at that moment: a sink shown as stopped here was
    // stopped before this filter was.
    RecordState(State_Stopped);
    return hr;
}

STDMETHODIMP PushFilter::Pause() {
    const HRESULT hr = CBaseFilter::Pause();
    RecordState(State_Paused);
    return hr;
}

STDMETHODIMP PushFilter::Run(REFERENCE_TIME tStart) {
    const HRESULT hr = CBaseFilter::Run(tStart);
    RecordState(State_Running);
    return hr;
}

HRESULT PushFilter::Push(int pin, const SinkEvent& sample) {
    // A bad pin number throws std::out_of_range; a negative one does too, as it converts to a huge
    // index. The other calls that take a pin number behave alike.
    return Outputs.at(pin)->Push(sample);
}

HRESULT PushFilter::NewSegment(int pin, REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    return Outputs.at(pin)->DeliverNewSegment(start, stop, rate);
}

HRESULT PushFilter::EndOfStream(int pin) {
    return Outputs.at(pin)->DeliverEndOfStream();
}

HRESULT PushFilter::BeginFlush(int pin) {
    return Outputs.at(pin)->DeliverBeginFlush();
}

HRESULT PushFilter::EndFlush(int pin) {
    return Outputs.at(pin)->DeliverEndFlush();
}

IPin* PushFilter::OutputPin(int pin) const {
    return Outputs.at(pin).get();
}

IPin* PushFilter::InputPin() const {
    return Input.get();
}

IAsyncReader* PushFilter::Reader() const {
    return Input->Reader;
}

std::vector<SeekCall> PushFilter::SeekCalls() const {
    // The copy is made under the lock, so a test can examine it while further calls are being
    // recorded.
    std::lock_guard<std::mutex> lock(RecordLock);
    return Seeks;
}

std::vector<StateChange> PushFilter::StateChanges() const {
    std::lock_guard<std::mutex> lock(RecordLock);
    return States;
}

void PushFilter::RecordSeek(SeekCall call) {
    std::lock_guard<std::mutex> lock(RecordLock);
    Seeks.push_back(std::move(call));
}

void PushFilter::RecordState(FILTER_STATE to) {
    StateChange change;
    change.To = to;
    for (const auto& pin : Outputs) {
        FILTER_STATE state;
        // Outputs without an answering peer are skipped, not marked. If output 0 is unconnected
        // and output 1 is connected, Downstream[0] belongs to output 1.
        if (PeerState(pin.get(), state)) {
            change.Downstream.push_back(state);
        }
    }
    FILTER_STATE state;
    if (PeerState(Input.get(), state)) {
        change.Upstream.push_back(state);
    }
    // Taken only after the neighbours have answered, so no call into another filter runs under
    // RecordLock, which is not recursive.
    std::lock_guard<std::mutex> lock(RecordLock);
    States.push_back(std::move(change));
}

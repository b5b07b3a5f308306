#include "splitter/BaseSplitter.h"

#include "splitter/QueueBounds.h"

#include <algorithm>

namespace {
// Track times are shifted by seek positions that come from outside; the shift wraps rather than
// overflow.
REFERENCE_TIME WrapSub(REFERENCE_TIME a, REFERENCE_TIME b) {
    return static_cast<REFERENCE_TIME>(static_cast<ULONGLONG>(a) - static_cast<ULONGLONG>(b));
}
}  // namespace

CBaseSplitter::CBaseSplitter(LPUNKNOWN pUnk, HRESULT* phr, REFCLSID clsid)
    : CBaseFilter("CRMSplitter", pUnk, static_cast<CCritSec*>(this), clsid, phr) {
    InputPin = std::make_unique<CBaseSplitterInputPin>("CBaseSplitterInputPin", this, FilterLock(),
                                                       phr, L"Input");
}

CBaseSplitter::~CBaseSplitter() {
    ExitStreamingThread();
    {
        CAutoLock lock(FilterLock());
        // A filter released while active still has delivery threads; they must end before the
        // pins they deliver for.
        for (auto& pin : OutputPins) {
            if (pin->DeliveryThreadExists()) {
                pin->Inactive();
            }
        }
    }
    RetiredPins.clear();
    OutputPins.clear();
    InputPin.reset();
}

void CBaseSplitter::ExitStreamingThread() {
    CAutoLock lock(FilterLock());
    if (ThreadExists()) {
        // As in Stop: a streaming thread waiting for queue space must give up to see the exit.
        BeginFlushOutputs();
        CallWorker(CommandExit);
        Close();
        EndFlushOutputs();
    }
    Close();
}

STDMETHODIMP CBaseSplitter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (std::optional<HRESULT> answer =
            QuerySeekingInterface(static_cast<IMediaSeeking*>(this), riid, ppv)) {
        return *answer;
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

// ---- Pins ----

int CBaseSplitter::GetPinCount() {
    return static_cast<int>(OutputPins.size()) + (InputPin ? 1 : 0);
}

CBasePin* CBaseSplitter::GetPin(int n) {
    CAutoLock lock(FilterLock());
    if (n < 0) {
        return nullptr;
    }
    const size_t index = static_cast<size_t>(n);
    if (index < OutputPins.size()) {
        return OutputPins[index].get();
    }
    if (index == OutputPins.size()) {
        return InputPin.get();
    }
    return nullptr;
}

HRESULT CBaseSplitter::AddOutputPin(DWORD track, std::unique_ptr<CBaseSplitterOutputPin> pin) {
    CAutoLock lock(&TrackPinsLock);
    if (!pin) {
        return E_INVALIDARG;
    }
    TrackPins[track] = pin.get();
    OutputPins.push_back(std::move(pin));
    IncrementPinVersion();
    return S_OK;
}

CBaseSplitterOutputPin* CBaseSplitter::GetOutputPin(DWORD track) {
    CAutoLock lock(&TrackPinsLock);
    auto found = TrackPins.find(track);
    return found == TrackPins.end() ? nullptr : found->second;
}

HRESULT CBaseSplitter::DeleteOutputPins() {
    Duration = 0;
    RetiredPins.clear();
    CAutoLock lock(FilterLock());
    if (!IsStopped()) {
        return VFW_E_NOT_STOPPED;
    }
    const bool hadPins = !OutputPins.empty();
    while (!OutputPins.empty()) {
        std::unique_ptr<CBaseSplitterOutputPin> pin = std::move(OutputPins.front());
        OutputPins.erase(OutputPins.begin());
        if (IPin* peer = pin->GetConnected()) {
            peer->Disconnect();
        }
        pin->Disconnect();
        RetiredPins.push_back(std::move(pin));
    }
    {
        CAutoLock tracks(&TrackPinsLock);
        TrackPins.clear();
    }
    if (hadPins) {
        IncrementPinVersion();
    }
    return S_OK;
}

HRESULT CBaseSplitter::OnInputConnected(CBaseSplitterInputPin* pPin) {
    if (!pPin) {
        return E_POINTER;
    }
    IAsyncReader* reader = pPin->GetAsyncReader();
    if (!reader) {
        return VFW_E_NOT_CONNECTED;
    }
    reader->AddRef();
    HRESULT hr = DeleteOutputPins();
    if (SUCCEEDED(hr)) {
        hr = CreateOutputPins(reader);
    }
    reader->Release();
    return FAILED(hr) ? hr : S_OK;
}

// ---- State changes ----

STDMETHODIMP CBaseSplitter::Stop() {
    CAutoLock lock(FilterLock());
    // The flush makes a waiting EnqueuePacket give up, so the streaming thread reaches its
    // command loop and takes the exit.
    BeginFlushOutputs();
    CallWorker(CommandExit);
    Close();
    EndFlushOutputs();
    return CBaseFilter::Stop();
}

STDMETHODIMP CBaseSplitter::Pause() {
    CAutoLock lock(FilterLock());
    const bool wasStopped = IsStopped();
    HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr)) {
        return hr;
    }
    // The output pins are active, with their delivery threads, before the streaming thread runs.
    if (wasStopped) {
        Create();
    }
    return S_OK;
}

STDMETHODIMP CBaseSplitter::Run(REFERENCE_TIME tStart) {
    CAutoLock lock(FilterLock());
    return CBaseFilter::Run(tStart);
}

void CBaseSplitter::BeginFlushOutputs() {
    Flushing = true;
    for (auto& pin : OutputPins) {
        pin->DeliverBeginFlush();
    }
}

void CBaseSplitter::EndFlushOutputs() {
    for (auto& pin : OutputPins) {
        pin->DeliverEndFlush();
    }
    Flushing = false;
    EndFlushEvent.Set();
    // After Flushing: the streaming thread, woken, must find it cleared.
    WakeWorker();
}

// ---- The streaming thread ----

DWORD CBaseSplitter::ThreadProc() {
    Turn.Claim();
    if (!InitDemux()) {
        IdleUntilExit();
        return 0;
    }
    // Flushing is left alone: a seek that InitDemux answered may still be ending its flush on
    // the seeker's thread, and the wait below must see that.
    EndFlushEvent.Set();
    DWORD command = static_cast<DWORD>(-1);  // no command being served
    for (;;) {
        SetPriority(THREAD_PRIORITY_NORMAL);
        DeliveryPriority = 0;
        SegmentStart = PendingStart;
        SegmentStop = PendingStop.load();
        SeekDemux(SegmentStart);
        // A seeker blocked in CallWorker goes on only once the demultiplexer is repositioned.
        if (command != static_cast<DWORD>(-1)) {
            Reply(S_OK);
        }
        WaitForFlushEnd();
        CollectActivePins();
        do {
            DiscontinuitySent.clear();
        } while (!RunDemux());
        QueueEndOfStream(command);
        command = AwaitCommand();
        if (command == CommandExit) {
            ClearThreadExists();
            Reply(S_OK);
            return 0;
        }
    }
}

void CBaseSplitter::WaitForFlushEnd() {
    SourceTurn::Away away(Turn);
    // After a seek, until the seeker has ended the flush; at once on the first run.
    EndFlushEvent.Wait(INFINITE);
    // The event alone is not enough: it is already set when InitDemux has answered a seek, and
    // a flush that ends after this wait leaves it set for the next one. Every thread that sets
    // Flushing clears it before it lets go of FilterLock and then wakes this thread, so this
    // ends; a command that arrives meanwhile (Stop's exit) wakes it too, and the run then stops
    // at once.
    while (Flushing && !CheckRequest(nullptr)) {
        WaitingForFlushEnd();
        WaitForWork();
    }
}

DWORD CBaseSplitter::AwaitCommand() {
    // Between runs (the data read, or a run cut short by a command) nothing here reads.
    Turn.Cede();
    const DWORD command = GetRequest();
    if (command != CommandExit) {
        Turn.Claim();
    }
    return command;
}

void CBaseSplitter::IdleUntilExit() {
    Turn.Cede();  // nothing to read, ever
    for (;;) {
        if (GetRequest() == CommandExit) {
            ClearThreadExists();
            Reply(S_OK);
            return;
        }
        Reply(S_OK);
    }
}

void CBaseSplitter::CollectActivePins() {
    ActivePins.clear();
    for (auto& pin : OutputPins) {
        if (Flushing) {
            break;
        }
        if (pin->IsConnected()) {
            ActivePins.push_back(pin.get());
            pin->DeliverNewSegment(SegmentStart, SegmentStop, Rate);
        }
    }
}

void CBaseSplitter::QueueEndOfStream(DWORD& command) {
    for (CBaseSplitterOutputPin* pin : ActivePins) {
        if (CheckRequest(&command)) {
            return;
        }
        pin->EnqueuePacket(nullptr);
    }
}

HRESULT CBaseSplitter::RoutePacket(std::unique_ptr<Packet> packet) {
    if (!packet) {
        return E_POINTER;
    }
    const DWORD track = packet->Track;
    CBaseSplitterOutputPin* pin = GetOutputPin(track);
    auto active = std::find(ActivePins.begin(), ActivePins.end(), pin);
    if (!pin || !pin->IsConnected() || active == ActivePins.end()) {
        return S_FALSE;
    }
    if (packet->StartTime != InvalidTime) {
        CurrentPosition = packet->StartTime;
        packet->StartTime = WrapSub(packet->StartTime, SegmentStart);
        packet->StopTime = WrapSub(packet->StopTime, SegmentStart);
    }
    if (!DiscontinuitySent.contains(track)) {
        packet->Discontinuity = TRUE;
    }
    const bool discontinuous = packet->Discontinuity != FALSE;
    HRESULT hr = pin->EnqueuePacket(std::move(packet));
    if (hr != S_OK) {
        ActivePins.erase(active);
        return ActivePins.empty() ? hr : S_OK;
    }
    if (discontinuous) {
        DiscontinuitySent.insert(track);
    }
    return S_OK;
}

bool CBaseSplitter::MayQueueMore() {
    QueueTotals totals;
    return MayQueueMore(totals);
}

bool CBaseSplitter::MayQueueMore(QueueTotals& totals) {
    using namespace QueueBounds;
    totals = {};
    for (CBaseSplitterOutputPin* pin : ActivePins) {
        const LONG count = pin->Queue().Count();
        const LONG bytes = pin->Queue().ByteTotal();
        if (!pin->IsSparseStream() && RunsLow(count, bytes)) {
            if (DeliveryPriority != -1 && Starves(count, bytes)) {
                SetDeliveryPriority(THREAD_PRIORITY_BELOW_NORMAL);
            }
            return true;
        }
        totals.Count += count;
        totals.Bytes += bytes;
    }
    if (DeliveryPriority != 0 && (totals.Count > RestorePackets || totals.Bytes > RestoreBytes)) {
        SetDeliveryPriority(THREAD_PRIORITY_NORMAL);
    }
    return totals.Count < FullPackets && totals.Bytes < FullBytes;
}

void CBaseSplitter::SetDeliveryPriority(int level) {
    for (auto& pin : OutputPins) {
        if (pin->DeliveryThreadExists()) {
            pin->SetPriority(level);
        }
    }
    DeliveryPriority = level;
}

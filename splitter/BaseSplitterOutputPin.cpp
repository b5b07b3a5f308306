#include "splitter/BaseSplitterOutputPin.h"

#include "splitter/BaseSplitter.h"
#include "splitter/QueueBounds.h"
#include "splitter/WorkerCommand.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace {
// Sample times at a playback rate: computed in double precision, truncated toward zero. Any
// positive rate is accepted, so a tiny rate or a time near the limits can give a quotient
// outside the 64-bit range, whose conversion would be undefined: it saturates to the nearer
// limit instead. A quotient that is no number (only a replaced GetRate can cause one) leaves
// the time as it is.
REFERENCE_TIME ScaleByRate(REFERENCE_TIME t, double rate) {
    const double quotient = static_cast<double>(t) / rate;
    constexpr double kTwoTo63 = 9223372036854775808.0;  // exact; -2^63 itself converts
    if (quotient >= kTwoTo63) {
        return std::numeric_limits<REFERENCE_TIME>::max();
    }
    if (quotient < -kTwoTo63) {
        return std::numeric_limits<REFERENCE_TIME>::min();
    }
    if (std::isnan(quotient)) {
        return t;
    }
    return static_cast<REFERENCE_TIME>(quotient);
}
}  // namespace

CBaseSplitterOutputPin::CBaseSplitterOutputPin(const std::vector<CMediaType>& mts, LPCWSTR pName,
                                               CBaseSplitter* pFilter, CCritSec* pLock,
                                               HRESULT* phr)
    : CBaseOutputPin("CBaseSplitterOutputPin", pFilter, pLock, phr, pName), OfferedTypes(mts) {}

CBaseSplitterOutputPin::~CBaseSplitterOutputPin() {
    StopDeliveryThread();
    PacketQueue.Clear();
}

CBaseSplitter* CBaseSplitterOutputPin::Splitter() const {
    return static_cast<CBaseSplitter*>(m_pFilter);
}

IMediaSeeking* CBaseSplitterOutputPin::FilterSeeking() const {
    return static_cast<IMediaSeeking*>(Splitter());
}

STDMETHODIMP CBaseSplitterOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (std::optional<HRESULT> answer =
            QuerySeekingInterface(static_cast<IMediaSeeking*>(this), riid, ppv)) {
        return *answer;
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

// ---- Activation and the delivery thread ----

HRESULT CBaseSplitterOutputPin::Active() {
    CAutoLock lock(m_pLock);
    if (IsConnected()) {
        StartDeliveryThread();
    }
    return CBaseOutputPin::Active();
}

HRESULT CBaseSplitterOutputPin::Inactive() {
    CAutoLock lock(m_pLock);
    StopDeliveryThread();
    return CBaseOutputPin::Inactive();
}

void CBaseSplitterOutputPin::StartDeliveryThread() {
    if (ThreadExists()) {
        return;
    }
    // Done before the thread exists rather than as its first step, so that a flush begun right
    // after activation cannot be undone by a thread that starts late.
    DeliveryResult = S_OK;
    InFlush = false;
    FlushEnded = false;
    FlushDoneEvent.Set();
    {
        CAutoLock lock(&PacketQueue.Lock());
        AwaitingData = false;  // the thread that set it is gone
    }
    Create();
}

void CBaseSplitterOutputPin::StopDeliveryThread() {
    // No flush around the exit, unlike the streaming thread's (CBaseSplitter::ExitStreamingThread):
    // an idle delivery thread sleeps in WaitForWork, which the exit command ends, whereas the
    // streaming thread may sleep in the wait for queue room, which only a pop, a flush or a
    // failed delivery ends.
    if (ThreadExists()) {
        CallWorker(CommandExit);
    }
    Close();
}

DWORD CBaseSplitterOutputPin::ThreadProc() {
    // While packets keep coming, a wakeup per push would cost more than the delivery itself: the
    // thread then collects what arrives in a short window instead of asking to be woken (the end
    // of the stream, after which nothing comes, wakes it at once). A window that brings nothing
    // ends the stream, and the thread sleeps until the next push or a command (the exit) wakes
    // it, so an idle pin costs at most one wakeup.
    bool streaming = false;
    while (!CheckRequest(nullptr)) {
        DeliverQueuedEntries();
        if (QueueRanDry(!streaming)) {
            WaitingForData();
            WaitForWork(streaming ? CollectWindowMs : INFINITE);
            streaming = !streaming || PacketQueue.Count() > 0;
        }
    }
    // From here EnqueuePacket and DeliverEndFlush see no delivery thread.
    ClearThreadExists();
    GetRequest();
    Reply(S_OK);
    return 0;
}

bool CBaseSplitterOutputPin::QueueRanDry(bool wakeOnPush) {
    CAutoLock lock(&PacketQueue.Lock());
    const bool dry = PacketQueue.Count() == 0;
    AwaitingData = dry && wakeOnPush;
    return dry;
}

CBaseSplitterOutputPin::TakenEntry CBaseSplitterOutputPin::TakeHead() {
    TakenEntry taken;
    LONG bytesBefore = 0;
    LONG bytesAfter = 0;
    {
        CAutoLock lock(&PacketQueue.Lock());
        taken.Waiting = PacketQueue.Count();
        if (taken.Waiting == 0) {
            return taken;
        }
        bytesBefore = PacketQueue.ByteTotal();
        taken.Entry = PacketQueue.Pop();
        bytesAfter = PacketQueue.ByteTotal();
        taken.FlushesAtPop = FlushesBegun;
    }
    Splitter()->QueueSpace().Popped(taken.Waiting, bytesBefore, bytesAfter);
    EntryPopped();
    return taken;
}

void CBaseSplitterOutputPin::DeliverQueuedEntries() {
    LONG waiting = 0;
    do {
        TakenEntry taken = TakeHead();
        waiting = taken.Waiting;
        if (waiting == 0) {
            break;
        }
        HRESULT hr = S_OK;
        bool delivered = false;
        {
            // Tested and delivered under DeliveryLock, which the end of a flush waits for: the
            // peer's EndFlush never crosses a Receive or EndOfStream still in progress. A whole
            // flush can pass between the pop and this test, leaving DeliveryResult S_OK again:
            // the count of begun flushes tells an entry of the old run from one of the new.
            CAutoLock delivering(&DeliveryLock);
            if (DeliveryResult == S_OK && FlushesBegun == taken.FlushesAtPop) {
                FlushEnded = false;
                delivered = true;
                hr = taken.Entry ? SendPacket(std::move(taken.Entry)) : DeliverEndOfStream();
            }
        }
        if (delivered) {
            // A flush that interrupted the delivery must be over before its outcome is judged:
            // a failure caused by the flush is not recorded.
            FlushDoneEvent.Wait(INFINITE);
            if (hr != S_OK && !FlushEnded) {
                DeliveryResult = hr;
                Splitter()->QueueSpace().Notify();  // a waiting EnqueuePacket refuses now
                return;
            }
        }
        // While flushing or failed, popped entries are dropped here undelivered.
    } while (waiting > 1);
}

// ---- Queueing (streaming thread) ----

HRESULT CBaseSplitterOutputPin::EnqueuePacket(std::unique_ptr<Packet> packet) {
    if (!ThreadExists()) {
        return S_FALSE;
    }
    WaitForRoom();
    ReadyToQueue();
    // After the end of the stream nothing comes that a collecting window could wait for.
    bool wakeDelivery = !packet;
    {
        // Tested and pushed under the lock the flush clears the queue under: a flush that begins
        // after the test finds the packet in the queue and clears it, so no packet of the old
        // run is left behind for the delivery thread to send after the flush.
        CAutoLock lock(&PacketQueue.Lock());
        HRESULT result = DeliveryResult;
        if (result != S_OK) {
            return result;
        }
        PacketQueue.Push(std::move(packet));
        wakeDelivery = std::exchange(AwaitingData, false) || wakeDelivery;
    }
    if (wakeDelivery) {
        WakeWorker();
    }
    return DeliveryResult;
}

void CBaseSplitterOutputPin::WaitForRoom() {
    QueueSpaceWait& space = Splitter()->QueueSpace();
    // Ahead of playback, the streaming thread lets a worker beside it read the source until the
    // packet in hand is queued.
    std::optional<SourceTurn::Away> away;
    for (;;) {
        space.BeginTest();
        if (DeliveryResult != S_OK) {
            break;
        }
        QueueTotals totals;
        const bool mayQueue = Splitter()->MayQueueMore(totals);
        if (mayQueue && PacketQueue.ByteTotal() <= QueueBounds::MaxPinBytes) {
            break;
        }
        // A pop or flush during the test may have made room the test did not see.
        if (!space.Expect(mayQueue ? nullptr : &totals)) {
            continue;
        }
        if (!away) {
            away.emplace(Splitter()->ReadTurn());
        }
        WaitingForRoom();
        space.Block();
    }
    space.EndTest();
}

// ---- Flushes and segments ----

HRESULT CBaseSplitterOutputPin::DeliverBeginFlush() {
    FlushDoneEvent.Reset();
    FlushEnded = false;
    InFlush = true;
    DeliveryResult = S_FALSE;
    {
        CAutoLock lock(&PacketQueue.Lock());
        PacketQueue.Clear();
        ++FlushesBegun;
    }
    // The streaming thread waiting for room in this queue refuses now; one waiting on another
    // pin may find room in the totals.
    Splitter()->QueueSpace().Notify();
    // Only a pin with a delivery thread ends a flush downstream (DeliverEndFlush), so only such a
    // pin begins one there: a Stop of a stopped filter must not leave its peer flushing.
    if (!IsConnected() || !ThreadExists()) {
        return S_OK;
    }
    HRESULT hr = GetConnected()->BeginFlush();
    if (hr != S_OK) {
        FlushDoneEvent.Set();
    }
    return hr;
}

HRESULT CBaseSplitterOutputPin::DeliverEndFlush() {
    if (!ThreadExists()) {
        return S_FALSE;
    }
    {
        // The flush's begin has released a delivery in progress; it must be over before the
        // peer ends its flush.
        CAutoLock delivering(&DeliveryLock);
    }
    HRESULT hr = IsConnected() ? GetConnected()->EndFlush() : S_OK;
    DeliveryResult = S_OK;
    InFlush = false;
    FlushEnded = true;
    FlushDoneEvent.Set();
    return hr;
}

HRESULT CBaseSplitterOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                                                  double dRate) {
    if (InFlush) {
        return S_FALSE;
    }
    NewSegmentStart = tStart;
    if (!ThreadExists()) {
        return S_FALSE;
    }
    if (!IsConnected()) {
        return VFW_E_NOT_CONNECTED;
    }
    return GetConnected()->NewSegment(tStart, tStop, dRate);
}

// ---- Delivery of one packet ----

HRESULT CBaseSplitterOutputPin::SendPacket(std::unique_ptr<Packet> packet) {
    if (!packet) {
        return E_POINTER;
    }
    const size_t n = packet->ByteCount();
    if (n == 0) {
        return S_OK;
    }
    // Decided before the rate applies: a start that saturates to the lowest time must not make
    // the sample look untimed.
    const bool timed = packet->StartTime != InvalidTime;
    if (timed) {
        double rate = 1.0;
        if (SUCCEEDED(FilterSeeking()->GetRate(&rate))) {
            packet->StartTime = ScaleByRate(packet->StartTime, rate);
            packet->StopTime = ScaleByRate(packet->StopTime, rate);
        }
    }
    IMediaSample* sample = nullptr;
    HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (SUCCEEDED(hr) && static_cast<LONGLONG>(n) > sample->GetSize()) {
        sample->Release();
        sample = nullptr;
        hr = GrowAllocator(n, &sample);
    }
    if (SUCCEEDED(hr)) {
        // The allocator may still grant less than asked: never write past the buffer.
        if (static_cast<LONGLONG>(n) > sample->GetSize()) {
            hr = VFW_E_BUFFER_OVERFLOW;
        }
    }
    BYTE* buffer = nullptr;
    if (SUCCEEDED(hr)) {
        hr = sample->GetPointer(&buffer);
    }
    if (SUCCEEDED(hr) && buffer) {
        packet->CopyPayload(buffer);
        hr = sample->SetActualDataLength(static_cast<LONG>(n));
        if (SUCCEEDED(hr)) {
            hr = timed ? sample->SetTime(&packet->StartTime, &packet->StopTime)
                       : sample->SetTime(nullptr, nullptr);
        }
        if (SUCCEEDED(hr)) {
            hr = sample->SetMediaTime(nullptr, nullptr);
        }
        if (SUCCEEDED(hr)) {
            hr = sample->SetDiscontinuity(packet->Discontinuity);
        }
        if (SUCCEEDED(hr)) {
            hr = sample->SetSyncPoint(packet->SyncPoint);
        }
        if (SUCCEEDED(hr)) {
            hr = sample->SetPreroll(timed && packet->StartTime < 0);
        }
        if (SUCCEEDED(hr)) {
            hr = Deliver(sample);
        }
    } else if (SUCCEEDED(hr)) {
        hr = S_OK;  // no buffer to fill: nothing is delivered
    }
    if (sample) {
        sample->Release();
    }
    return hr;
}

HRESULT CBaseSplitterOutputPin::GrowAllocator(size_t needed, IMediaSample** ppSample) {
    if (!m_pAllocator) {
        return E_NOINTERFACE;
    }
    constexpr LONGLONG kMaxBuffer = std::numeric_limits<LONG>::max();
    if (static_cast<LONGLONG>(needed) > kMaxBuffer) {
        return VFW_E_BUFFER_OVERFLOW;
    }
    ALLOCATOR_PROPERTIES props = {};
    HRESULT hr = m_pAllocator->GetProperties(&props);
    if (FAILED(hr)) {
        return hr;
    }
    const LONGLONG grown = static_cast<LONGLONG>(needed) * 3 / 2;
    props.cbBuffer = static_cast<LONG>(grown < kMaxBuffer ? grown : kMaxBuffer);
    if (props.cBuffers > 1) {
        // Every buffer must be back before the allocator can be re-set; flushing downstream
        // returns those it holds. Called on the peer directly so our own queue is untouched.
        if (!IsConnected()) {
            return VFW_E_NOT_CONNECTED;
        }
        hr = GetConnected()->BeginFlush();
        if (FAILED(hr)) {
            return hr;
        }
        hr = GetConnected()->EndFlush();
        if (FAILED(hr)) {
            return hr;
        }
    }
    ALLOCATOR_PROPERTIES actual = {};
    hr = m_pAllocator->Decommit();
    if (SUCCEEDED(hr)) {
        hr = m_pAllocator->SetProperties(&props, &actual);
    }
    if (SUCCEEDED(hr)) {
        hr = m_pAllocator->Commit();
    }
    if (SUCCEEDED(hr)) {
        hr = GetDeliveryBuffer(ppSample, nullptr, nullptr, 0);
    }
    return hr;
}

// ---- Connection ----

HRESULT CBaseSplitterOutputPin::CheckMediaType(const CMediaType* pmt) {
    if (!pmt) {
        return E_POINTER;
    }
    for (const CMediaType& offered : OfferedTypes) {
        if (offered == *pmt) {
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

HRESULT CBaseSplitterOutputPin::GetMediaType(int iPosition, CMediaType* pmt) {
    if (!pmt) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    if (iPosition < 0) {
        return E_INVALIDARG;
    }
    if (static_cast<size_t>(iPosition) >= OfferedTypes.size()) {
        return VFW_S_NO_MORE_ITEMS;
    }
    return pmt->Set(OfferedTypes[static_cast<size_t>(iPosition)]);
}

HRESULT CBaseSplitterOutputPin::DecideBufferSize(IMemAllocator* pAlloc,
                                                 ALLOCATOR_PROPERTIES* pProperties) {
    if (!pAlloc || !pProperties) {
        return E_POINTER;
    }
    pProperties->cBuffers = BufferCount;
    const ULONG sampleSize = m_mt.GetSampleSize();
    pProperties->cbBuffer =
        sampleSize == 0 ? 1 : static_cast<LONG>(std::min<ULONG>(sampleSize, MaxInitialBufferSize));
    ALLOCATOR_PROPERTIES actual = {};
    HRESULT hr = pAlloc->SetProperties(pProperties, &actual);
    if (FAILED(hr)) {
        return hr;
    }
    return actual.cbBuffer < pProperties->cbBuffer ? E_FAIL : S_OK;
}

bool CBaseSplitterOutputPin::IsSparseStream() {
    return IsEqualGUID(m_mt.majortype, MEDIATYPE_Text) ||
           IsEqualGUID(m_mt.majortype, MEDIATYPE_ScriptCommand);
}

// ---- IMediaSeeking, forwarded to the filter ----

STDMETHODIMP CBaseSplitterOutputPin::GetCapabilities(DWORD* pCapabilities) {
    return FilterSeeking()->GetCapabilities(pCapabilities);
}
STDMETHODIMP CBaseSplitterOutputPin::CheckCapabilities(DWORD* pCapabilities) {
    return FilterSeeking()->CheckCapabilities(pCapabilities);
}
STDMETHODIMP CBaseSplitterOutputPin::IsFormatSupported(const GUID* pFormat) {
    return FilterSeeking()->IsFormatSupported(pFormat);
}
STDMETHODIMP CBaseSplitterOutputPin::QueryPreferredFormat(GUID* pFormat) {
    return FilterSeeking()->QueryPreferredFormat(pFormat);
}
STDMETHODIMP CBaseSplitterOutputPin::GetTimeFormat(GUID* pFormat) {
    return FilterSeeking()->GetTimeFormat(pFormat);
}
STDMETHODIMP CBaseSplitterOutputPin::IsUsingTimeFormat(const GUID* pFormat) {
    return FilterSeeking()->IsUsingTimeFormat(pFormat);
}
STDMETHODIMP CBaseSplitterOutputPin::SetTimeFormat(const GUID* pFormat) {
    return FilterSeeking()->SetTimeFormat(pFormat);
}
STDMETHODIMP CBaseSplitterOutputPin::GetDuration(LONGLONG* pDuration) {
    return FilterSeeking()->GetDuration(pDuration);
}
STDMETHODIMP CBaseSplitterOutputPin::GetStopPosition(LONGLONG* pStop) {
    return FilterSeeking()->GetStopPosition(pStop);
}
STDMETHODIMP CBaseSplitterOutputPin::GetCurrentPosition(LONGLONG* pCurrent) {
    return FilterSeeking()->GetCurrentPosition(pCurrent);
}
STDMETHODIMP CBaseSplitterOutputPin::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat,
                                                       LONGLONG Source, const GUID* pSourceFormat) {
    return FilterSeeking()->ConvertTimeFormat(pTarget, pTargetFormat, Source, pSourceFormat);
}
STDMETHODIMP CBaseSplitterOutputPin::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags,
                                                  LONGLONG* pStop, DWORD dwStopFlags) {
    return Splitter()->ApplyPositions(this, pCurrent, dwCurrentFlags, pStop, dwStopFlags);
}
STDMETHODIMP CBaseSplitterOutputPin::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
    return FilterSeeking()->GetPositions(pCurrent, pStop);
}
STDMETHODIMP CBaseSplitterOutputPin::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
    return FilterSeeking()->GetAvailable(pEarliest, pLatest);
}
STDMETHODIMP CBaseSplitterOutputPin::SetRate(double dRate) {
    return FilterSeeking()->SetRate(dRate);
}
STDMETHODIMP CBaseSplitterOutputPin::GetRate(double* pdRate) {
    return FilterSeeking()->GetRate(pdRate);
}
STDMETHODIMP CBaseSplitterOutputPin::GetPreroll(LONGLONG* pllPreroll) {
    return FilterSeeking()->GetPreroll(pllPreroll);
}

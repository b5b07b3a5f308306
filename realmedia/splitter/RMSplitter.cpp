#include "realmedia/splitter/RMSplitter.h"

#include "realmedia/container/RealFileSignature.h"
#include "realmedia/splitter/DemuxStart.h"
#include "realmedia/splitter/Gab2Payload.h"
#include "realmedia/splitter/RMSplitterGuids.h"
#include "realmedia/splitter/RealMediaSplitterOutputPin.h"
#include "realmedia/splitter/StreamMediaTypes.h"

#include <algorithm>
#include <limits>
#include <new>

namespace {

// Subtitle tracks are numbered from the top: the complement of their index.
DWORD SubtitleTrackNumber(size_t index) {
    return ~static_cast<DWORD>(index);
}

}  // namespace

CUnknown* CRMSplitter::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    if (!phr) {
        return nullptr;
    }
    *phr = S_OK;
    CRMSplitter* filter = nullptr;
    try {
        filter = new CRMSplitter(pUnk, phr);
    } catch (const std::bad_alloc&) {
        filter = nullptr;
    }
    if (!filter) {
        *phr = E_OUTOFMEMORY;
    }
    return filter;
}

CRMSplitter::CRMSplitter(LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseSplitter(pUnk, phr, CLSID_RealMediaSplitter) {}

CRMSplitter::~CRMSplitter() {
    ExitStreamingThread();
    Scan.reset();
    File.reset();
}

// --- Opening the source ---------------------------------------------------------------------

HRESULT CRMSplitter::CreateOutputPins(IAsyncReader* reader) {
    if (!reader) {
        return E_POINTER;
    }
    const RealFileKind kind = SniffRealFile(reader);
    if (kind == RealFileKind::Other) {
        return E_FAIL;
    }
    // The scan reads the container it was made for: it ends first.
    EndIndexScan();
    Scan.reset();
    File.reset();
    AudioFile.reset();
    if (kind == RealFileKind::RealAudio) {
        return CreateRealAudioPins(reader);
    }
    HRESULT hr = E_FAIL;
    std::unique_ptr<CRMFile> file(new (std::nothrow) CRMFile(reader, hr));
    if (!file) {
        return E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        return hr;
    }
    File = std::move(file);
    if (File->IndexEntries.empty()) {
        // Without one, seeks wait for the scan or start at the beginning.
        Scan.reset(new (std::nothrow) CIndexScan(
            *File, ReadTurn(),
            {[this] { WakeWorker(); }, [this](DWORD largestMs) { IndexScanFinished(largestMs); },
             ScanWaitingForTurn}));
    }
    CurrentPosition = 0;
    PendingStart = 0;
    PendingStop = 0;
    SegmentStop = RMMsToTime(File->Props.DurationMs);
    CreateStreamPins();
    CreateSubtitlePins();
    const REFERENCE_TIME duration = RMMsToTime(File->Props.DurationMs);
    Duration = duration;
    SegmentStop = duration;
    PendingStop = duration;
    return OutputPins.empty() ? E_FAIL : S_OK;
}

void CRMSplitter::CreateStreamPins() {
    for (const auto& stream : File->Streams) {
        if (OutputPins.size() >= MaxOutputPins) {
            break;
        }
        const std::vector<CMediaType> types = BuildStreamMediaTypes(*stream);
        if (types.empty()) {
            continue;
        }
        const std::wstring name = OutputPinName(stream->StreamNumber, stream->StreamName);
        HRESULT hr = S_OK;
        std::unique_ptr<CRealMediaSplitterOutputPin> pin(
            new (std::nothrow)
                CRealMediaSplitterOutputPin(types, name.c_str(), this, FilterLock(), &hr));
        if (!pin || FAILED(hr)) {
            continue;
        }
        if (SUCCEEDED(AddOutputPin(stream->StreamNumber, std::move(pin))) && SegmentStop == 0) {
            // Without a duration in the properties the longest stream with a pin gives it.
            File->Props.DurationMs = std::max(File->Props.DurationMs, stream->DurationMs);
        }
    }
}

void CRMSplitter::CreateSubtitlePins() {
    const std::vector<CMediaType> types{BuildSubtitleMediaType()};
    for (size_t i = 0; i < File->SubtitleTracks.size() && OutputPins.size() < MaxOutputPins; ++i) {
        const std::wstring name =
            SubtitlePinName(static_cast<unsigned>(i), File->SubtitleTracks[i].Name);
        HRESULT hr = S_OK;
        std::unique_ptr<CRealMediaSplitterOutputPin> pin(
            new (std::nothrow)
                CRealMediaSplitterOutputPin(types, name.c_str(), this, FilterLock(), &hr));
        if (!pin || FAILED(hr)) {
            continue;
        }
        AddOutputPin(SubtitleTrackNumber(i), std::move(pin));
    }
}

// --- Streaming thread -------------------------------------------------------------------------

HRESULT CRMSplitter::DeleteOutputPins() {
    {
        CAutoLock lock(FilterLock());
        if (IsStopped()) {
            EndIndexScan();
        }
    }
    return CBaseSplitter::DeleteOutputPins();
}

void CRMSplitter::EndIndexScan() {
    if (Scan) {
        Scan->RequestCancel();
        EndingIndexScan();
        Scan->Cancel();
    }
}

bool CRMSplitter::WaitForIndexScan(DWORD timeoutMs) {
    return !Scan || Scan->WaitUntilEnded(timeoutMs);
}

void CRMSplitter::IndexScanFinished(DWORD largestMs) {
    const REFERENCE_TIME found = RMMsToTime(largestMs);
    // Players read the duration again, to redraw their seek bar.
    if (Duration.exchange(found) != found) {
        NotifyEvent(EC_LENGTH_CHANGED, 0, 0);
    }
}

bool CRMSplitter::InitDemux() {
    if (AudioFile) {
        AudioResume = 0;
        return true;
    }
    if (!File) {
        return false;
    }
    CurrentChunk.reset();
    ResumePos = 0;
    RunTarget = 0;
    return true;
}

void CRMSplitter::SeekDemux(REFERENCE_TIME rt) {
    if (AudioFile) {
        AudioResume = AudioFile->BlockOffsetAt(rt);
        return;
    }
    RunTarget = rt;
}

bool CRMSplitter::PlaceRun() {
    const std::optional<DemuxStart> start = FindRunStart(RunTarget);
    if (!start) {
        return false;
    }
    CurrentChunk = start->Chunk;
    ResumePos = start->ResumePos;
    return true;
}

std::optional<DemuxStart> CRMSplitter::FindRunStart(REFERENCE_TIME rt) {
    if (!Scan) {
        RunStartFound(RunStartFrom::FileIndex);
        return FindDemuxStart(File->DataChunks, File->IndexEntries, rt);
    }
    if (Scan->Decides(rt, CIndexScan::IfUndecided::JustAsk)) {
        RunStartFound(RunStartFrom::ScanEntries);
        return Scan->FindStart(rt);
    }
    const RMSeekResult found = SearchData(rt);
    switch (found.Outcome) {
        case RMSeekOutcome::Found:
            RunStartFound(RunStartFrom::Search);
            return DemuxStartAt(found.Point);
        case RMSeekOutcome::Interrupted:
            return std::nullopt;
        case RMSeekOutcome::TimesGoBack:
            return AwaitScan(rt, ScanWaitUntil::Ends);
        case RMSeekOutcome::Undecided:
            break;
    }
    return AwaitScan(rt, ScanWaitUntil::PassesTime);
}

RMSeekResult CRMSplitter::SearchData(REFERENCE_TIME rt) {
    const std::optional<RMSeekLayout> layout = RMSeekLayoutOf(*File);
    if (!layout) {
        return {};
    }
    return SearchRMSeekPoint(*File, *layout, rt / kReferenceTimePerMs,
                             [this] { return CheckRequest(nullptr) != FALSE; });
}

std::optional<DemuxStart> CRMSplitter::AwaitScan(REFERENCE_TIME rt, ScanWaitUntil until) {
    // A time no packet passes is decided by the scan's end alone.
    const REFERENCE_TIME decided =
        until == ScanWaitUntil::Ends ? std::numeric_limits<REFERENCE_TIME>::max() : rt;
    {
        // The scan reads while this thread waits for it.
        SourceTurn::Away away(ReadTurn());
        // The scan wakes this thread when it passes the announced time or ends; a command wakes
        // it too. The announcement and the scan's progress share its lock, so no wake is lost.
        while (!Scan->Decides(decided, CIndexScan::IfUndecided::WakeWhenDone)) {
            if (CheckRequest(nullptr)) {
                Scan->Withdraw();
                return std::nullopt;
            }
            WaitingForIndex();
            WaitForWork();
        }
    }
    RunStartFound(RunStartFrom::ScanWait);
    return Scan->FindStart(rt);
}

bool CRMSplitter::RunDemux() {
    if (AudioFile) {
        RunRealAudio();
        return true;
    }
    if (!File) {
        return true;
    }
    if (Scan) {
        // It reads only while this thread does not need the source, so the first samples are
        // read before any packet header of the scan.
        Scan->Begin();
    }
    if (PlaceRun()) {
        HRESULT hr = RouteSubtitleTracks();
        if (CurrentChunk) {
            RouteDataPackets(hr);
        }
    }
    return true;
}

HRESULT CRMSplitter::RouteSubtitleTracks() {
    HRESULT hr = S_OK;
    for (size_t i = 0; i < File->SubtitleTracks.size(); ++i) {
        if (FAILED(hr) || CheckRequest(nullptr)) {
            break;
        }
        std::unique_ptr<Packet> packet(new (std::nothrow) Packet);
        // A track whose packet cannot be had is left out of this run; the others go on.
        if (!packet || !BuildGab2Payload(File->SubtitleTracks[i], *packet)) {
            continue;
        }
        packet->Track = SubtitleTrackNumber(i);
        packet->SyncPoint = TRUE;
        packet->Discontinuity = FALSE;
        packet->StartTime = 0;
        packet->StopTime = 1;
        hr = RoutePacket(std::move(packet));
    }
    return hr;
}

HRESULT CRMSplitter::RouteDataPackets(HRESULT hr) {
    const RMPacketLayout layout = PacketLayoutOf(*File);
    RMPacketCursor cursor(*File, layout, [this] { return !CheckRequest(nullptr); });
    cursor.Seek({*CurrentChunk, ResumePos});
    RMMediaPacket record;
    while (SUCCEEDED(hr)) {
        const RMPacketCursor::Step step = cursor.Next(record, RMPacketRead::WithPayload);
        // A read that fails leaves its chunk only; the next is read from its start.
        if (step == RMPacketCursor::Step::Failed) {
            continue;
        }
        if (step != RMPacketCursor::Step::Packet) {
            break;
        }
        if (cursor.AfterGap()) {
            MarkDiscontinuities();
        }
        hr = RouteDataPacket(record);
    }
    return hr;
}

HRESULT CRMSplitter::RouteDataPacket(RMMediaPacket& record) {
    std::unique_ptr<Packet> packet(new (std::nothrow) Packet);
    if (!packet) {
        return S_OK;  // dropped like a packet no pin takes
    }
    // The payload was read once, into storage that now becomes the packet's; the record gets the
    // packet's empty storage for the next read.
    packet->swap(record.Payload);
    packet->Track = record.StreamNumber;
    packet->SyncPoint = record.IsKeyFrame() ? TRUE : FALSE;
    packet->Discontinuity = FALSE;
    packet->StartTime = RMMsToTime(record.TimestampMs);
    packet->StopTime = packet->StartTime + 1;
    return RoutePacket(std::move(packet));
}

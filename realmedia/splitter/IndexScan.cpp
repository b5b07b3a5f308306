#include "realmedia/splitter/IndexScan.h"

#include <new>

CIndexScan::CIndexScan(CRMFile& file, SourceTurn& turn, Owner owner)
    : File(file),
      Turn(turn),
      Listener(std::move(owner)),
      IndexStream(file.FindIndexStream()),
      Layout(PacketLayoutOf(file)) {
    Turn.Attach(this);
    HRESULT hr = E_FAIL;
    Reader.reset(new (std::nothrow) CBaseSplitterFile(file.Source(), hr));
    if (!Reader || FAILED(hr)) {
        Reader.reset();
        MarkEnded();
    }
}

CIndexScan::~CIndexScan() {
    Cancel();
    Turn.Detach(this);
}

void CIndexScan::Begin() {
    if (Started) {
        return;
    }
    Started = true;
    // Below the delivery threads, which the streaming thread may lower one step.
    if (!Reader || !Create(THREAD_PRIORITY_LOWEST)) {
        MarkEnded();
    }
}

bool CIndexScan::DecidesLocked(LONGLONG ms) const {
    // Strictly later: a start of 50009999 units becomes 5000 ms, which a packet at 5000 leaves
    // open and one at 5001 (50010000 units) decides.
    return Ended || IndexStream < 0 || (SeenIndexPacket && LONGLONG{LatestIndexMs} > ms);
}

bool CIndexScan::Decides(REFERENCE_TIME start, IfUndecided ifUndecided) {
    if (start <= 0) {
        return true;
    }
    const LONGLONG ms = start / kReferenceTimePerMs;
    CAutoLock lock(&EntriesLock);
    if (DecidesLocked(ms)) {
        Announced = false;
        return true;
    }
    if (ifUndecided == IfUndecided::WakeWhenDone) {
        Announced = true;
        AnnouncedMs = ms;
    }
    return false;
}

void CIndexScan::Withdraw() {
    CAutoLock lock(&EntriesLock);
    Announced = false;
}

DemuxStart CIndexScan::FindStart(REFERENCE_TIME start) {
    CAutoLock lock(&EntriesLock);
    return FindDemuxStart(File.DataChunks, File.IndexEntries, start);
}

bool CIndexScan::MayRead() {
    // The streaming thread's Cede and RequestCancel change what is tested here before they wake
    // this thread, and WaitForWork keeps a wake that comes before it sleeps: none is lost.
    while (!Cancelled.load() && Turn.Claimed()) {
        if (Listener.WaitingForTurn) {
            Listener.WaitingForTurn();
        }
        WaitForWork();
    }
    return !Cancelled.load();
}

bool CIndexScan::OnPacket(const RMMediaPacket& packet, const RMIndexEntry* entry) {
    bool wake = false;
    {
        CAutoLock lock(&EntriesLock);
        if (entry) {
            File.IndexEntries.push_back(*entry);
        }
        if (static_cast<int32_t>(packet.StreamNumber) == IndexStream) {
            SeenIndexPacket = true;
            // Keeping the maximum means a packet with an earlier time cannot undo a decision
            // already given.
            LatestIndexMs = packet.TimestampMs > LatestIndexMs ? packet.TimestampMs : LatestIndexMs;
        }
        if (Announced && DecidesLocked(AnnouncedMs)) {
            Announced = false;
            wake = true;
        }
    }
    // Only a waiter that announced its time is woken, and only once.
    if (wake) {
        Listener.Wake();
    }
    return !Cancelled.load();
}

DWORD CIndexScan::ThreadProc() {
    const DWORD largest = ScanRMIndex(*Reader, Layout, IndexStream, *this);
    Reader.reset();  // its reference on the source goes with the scan
    if (!Cancelled.load()) {
        Listener.Finished(largest);
    }
    MarkEnded();
    return 0;
}

void CIndexScan::MarkEnded() {
    bool wake = false;
    {
        CAutoLock lock(&EntriesLock);
        Ended = true;
        wake = Announced;
        Announced = false;
    }
    if (wake) {
        Listener.Wake();
    }
    EndedEvent.Set();
}

void CIndexScan::RequestCancel() {
    Cancelled = true;
    WakeWorker();  // out of its wait for its turn
}

void CIndexScan::Cancel() {
    RequestCancel();
    Close();
    // A scan that did begin has marked its own end, in ThreadProc or in Begin when no thread could
    // be made.
    if (!Started) {
        Started = true;  // a scan cancelled before it began never begins
        MarkEnded();
    }
}

bool CIndexScan::WaitUntilEnded(DWORD timeoutMs) {
    return EndedEvent.Wait(timeoutMs) != FALSE;
}

/*
 * Demultiplexes toy files on top of the splitter framework. CreateOutputPins turns the header into
 * one pin per stream and indexes the offset and time of the records; after that SeekDemux picks a
 * record from the index, and RunDemux reads and routes from there until the data ends, a command
 * arrives or a route fails. Seeks, routed packets and ended passes are logged under RecordLock,
 * and events and a condition variable tell waiting tests of progress. The output pin runs its
 * hooks and counts its flushes before handing over to the base class.
 */
#include "tests/splitter/ToySplitter.h"

#include "tests/splitter/ToyFormat.h"

#include "splitter/WorkerCommand.h"

#include <algorithm>

namespace {
constexpr GUID ToySubtype = {
    0x31594f54, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

const GUID& MajorTypeOf(BYTE kind) {
    switch (static_cast<ToyKind>(kind)) {
        case ToyKind::Video:
            return MEDIATYPE_Video;
        case ToyKind::Audio:
            return MEDIATYPE_Audio;
        case ToyKind::Text:
            return MEDIATYPE_Text;
        default:
            // The kind byte comes straight from the file, so a value outside ToyKind, such as 7,
            // also becomes a script command instead of failing the header.
            return MEDIATYPE_ScriptCommand;
    }
}

// The fields before a record's payload; Time is ToyNoTime for none.
struct RecordHeader {
    DWORD Track = 0;
    DWORD Time = 0;
    BYTE Flags = 0;
    DWORD Length = 0;
};

// Reads the fields in file order and stops at the first that fails, so the header is complete only
// when this returns true. The file is then positioned at the payload.
bool ReadRecordHeader(CBaseSplitterFile& file, RecordHeader& header) {
    return file.ReadU32BE(header.Track) == S_OK && file.ReadU32BE(header.Time) == S_OK &&
           file.ReadU8(header.Flags) == S_OK && file.ReadU32BE(header.Length) == S_OK;
}
}  // namespace

std::vector<CMediaType> ToyMediaTypes(BYTE kind, DWORD track, DWORD sampleSize) {
    CMediaType mt;
    mt.SetType(&MajorTypeOf(kind));
    mt.SetSubtype(&ToySubtype);
    mt.SetSampleSize(sampleSize);
    const BYTE format[2] = {kind, static_cast<BYTE>(track)};
    mt.SetFormat(format, sizeof(format));
    CMediaType bare = mt;
    bare.ResetFormatBuffer();
    return {mt, bare};
}

// ---- ToyOutputPin ----

ToyOutputPin::ToyOutputPin(const std::vector<CMediaType>& mts, LPCWSTR name, CBaseSplitter* filter,
                           CCritSec* lock, HRESULT* phr)
    : CBaseSplitterOutputPin(mts, name, filter, lock, phr) {}

HRESULT ToyOutputPin::SendPacket(std::unique_ptr<Packet> packet) {
    if (Hook) {
        // The hook gets a reference: it may move the packet out, and one it leaves in place is
        // destroyed with this call's parameter.
        return Hook(packet);
    }
    return CBaseSplitterOutputPin::SendPacket(std::move(packet));
}

void ToyOutputPin::WaitingForRoom() {
    if (RoomHook) {
        RoomHook();
    }
}

void ToyOutputPin::WaitingForData() {
    if (DataHook) {
        DataHook();
    }
}

HRESULT ToyOutputPin::DeliverBeginFlush() {
    // Counted before the base call, so a test that sees the new count may still find the flush
    // under way.
    ++BeginFlushCount;
    return CBaseSplitterOutputPin::DeliverBeginFlush();
}

HRESULT ToyOutputPin::DeliverEndFlush() {
    if (BeforeEndFlush) {
        BeforeEndFlush();
    }
    // Counted after the hook, so inside BeforeEndFlush the count does not yet include this flush.
    ++EndFlushCount;
    return CBaseSplitterOutputPin::DeliverEndFlush();
}

// ---- ToySplitter ----

ComRef<ToySplitter> ToySplitter::Create() {
    HRESULT hr = S_OK;
    auto* filter = new ToySplitter(&hr);
    // Takes the reference before the result is looked at, so that after a failed construction the
    // filter is released when `ref` goes out of scope.
    filter->NonDelegatingAddRef();
    auto ref = ComRef<ToySplitter>::Adopt(filter);
    if (FAILED(hr)) {
        return {};
    }
    return ref;
}

ToySplitter::ToySplitter(HRESULT* phr) : CBaseSplitter(nullptr, phr, CLSID_ToySplitter) {}

ToySplitter::~ToySplitter() {
    // The demultiplexing operations read File: the thread must be gone before it is.
    ExitStreamingThread();
}

std::vector<REFERENCE_TIME> ToySplitter::SeekTargets() {
    std::lock_guard<std::mutex> lock(RecordLock);
    return Seeks;
}

std::vector<ToySplitter::Routed> ToySplitter::RoutedPackets() {
    std::lock_guard<std::mutex> lock(RecordLock);
    return RoutedList;
}

size_t ToySplitter::RoutedCount(DWORD track) {
    std::lock_guard<std::mutex> lock(RecordLock);
    return static_cast<size_t>(std::count_if(RoutedList.begin(), RoutedList.end(),
                                             [&](const Routed& r) { return r.Track == track; }));
}

bool ToySplitter::WaitForRoutes(DWORD track, size_t count, int passesEnded,
                                std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(RecordLock);
    // PassesEnded counts from the filter's creation and is never reset: to wait for the second
    // pass, pass 1. A true result may come from the pass alone, with fewer than `count` packets
    // routed. A condition that already holds returns at once.
    return RecordChanged.wait_for(lock, limit, [&] {
        const auto routed = std::count_if(RoutedList.begin(), RoutedList.end(),
                                          [&](const Routed& r) { return r.Track == track; });
        return static_cast<size_t>(routed) >= count || PassesEnded > passesEnded;
    });
}

void ToySplitter::WaitingForFlushEnd() {
    if (OnWaitingForFlushEnd) {
        OnWaitingForFlushEnd();
    }
}

HRESULT ToySplitter::CreateOutputPins(IAsyncReader* reader) {
    HRESULT hr = S_OK;
    File = std::make_unique<CBaseSplitterFile>(reader, hr);
    if (FAILED(hr)) {
        File.reset();
        return hr;
    }
    DWORD durationMs = 0;
    hr = ReadHeader(durationMs);
    // A header without streams fails too. File is dropped on each failure, so it stays set only
    // when the whole setup succeeded.
    if (FAILED(hr) || OutputPins.empty()) {
        File.reset();
        return FAILED(hr) ? hr : E_FAIL;
    }
    // Must follow ReadHeader, which leaves the file at the first record.
    IndexRecords();
    // Milliseconds to 100 ns units: 10000 ms become 100,000,000.
    Duration = static_cast<REFERENCE_TIME>(durationMs) * 10000;
    SegmentStop = Duration.load();
    CurrentPosition = 0;
    PendingStart = 0;
    PendingStop = Duration.load();
    return S_OK;
}

HRESULT ToySplitter::ReadHeader(DWORD& durationMs) {
    DWORD magic = 0;
    DWORD streams = 0;
    HRESULT hr = File->ReadU32BE(magic);
    if (hr != S_OK || magic != 0x544F5931) {  // "TOY1"
        return E_FAIL;
    }
    if (File->ReadU32BE(durationMs) != S_OK || File->ReadU32BE(streams) != S_OK) {
        return E_FAIL;
    }
    // Nine bytes per stream entry must be there before any pin is made.
    if (streams > static_cast<ULONGLONG>(File->BytesLeft()) / 9) {
        return E_FAIL;
    }
    for (DWORD i = 0; i < streams; ++i) {
        DWORD track = 0;
        BYTE kind = 0;
        DWORD sampleSize = 0;
        if (File->ReadU32BE(track) != S_OK || File->ReadU8(kind) != S_OK ||
            File->ReadU32BE(sampleSize) != S_OK) {
            return E_FAIL;
        }
        const std::wstring name = L"Toy " + std::to_wstring(track);
        hr = S_OK;
        auto pin = std::make_unique<ToyOutputPin>(ToyMediaTypes(kind, track, sampleSize),
                                                  name.c_str(), this, FilterLock(), &hr);
        if (FAILED(hr)) {
            return hr;
        }
        hr = AddOutputPin(track, std::move(pin));
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

// Reads only the record headers and seeks over the payloads. Each offset is that of the header, 13
// bytes before the payload, so a record with 5 payload bytes puts the next one 18 bytes further
// on.
void ToySplitter::IndexRecords() {
    Index.clear();
    for (;;) {
        const LONGLONG offset = File->Tell();
        RecordHeader header;
        if (!ReadRecordHeader(*File, header)) {
            return;
        }
        // A record cut off by the end of the file ends the data.
        if (header.Length > File->BytesLeft()) {
            return;
        }
        Index.push_back({offset, header.Time == ToyNoTime
                                     ? InvalidTime
                                     : static_cast<REFERENCE_TIME>(header.Time) * 10000});
        File->Seek(File->Tell() + header.Length);
    }
}

// Needs an index below Index.size(). Reads the header again for track, flags and length, but takes
// the time from the index, where it is already converted. Null means the record could not be read.
std::unique_ptr<Packet> ToySplitter::ReadRecord(size_t index) {
    File->Seek(Index[index].Offset);
    RecordHeader header;
    if (!ReadRecordHeader(*File, header)) {
        return nullptr;
    }
    auto packet = std::make_unique<Packet>();
    packet->resize(header.Length);
    if (header.Length > 0 && File->ReadBytes(packet->data(), header.Length) != S_OK) {
        return nullptr;
    }
    packet->Track = header.Track;
    packet->SyncPoint = (header.Flags & ToySyncFlag) ? TRUE : FALSE;
    packet->StartTime = Index[index].Time;
    packet->StopTime = packet->StartTime == InvalidTime ? InvalidTime : packet->StartTime + 1;
    return packet;
}

bool ToySplitter::InitDemux() {
    ++InitCalls;
    NextRecord = 0;
    return InitResult;
}

void ToySplitter::SeekDemux(REFERENCE_TIME rt) {
    {
        std::lock_guard<std::mutex> lock(RecordLock);
        Seeks.push_back(rt);
    }
    // Stays at the end when no timed record reaches the target; the pass then ends without routing
    // anything. With records at 0, 100 and 200 ms, a target of 150 ms picks the third. The search
    // goes in file order and never picks a record without a time.
    FirstRecord = Index.size();
    for (size_t i = 0; i < Index.size(); ++i) {
        if (Index[i].Time != InvalidTime && Index[i].Time >= rt) {
            FirstRecord = i;
            break;
        }
    }
    NextRecord = FirstRecord;
    // Reloaded on every seek, so each segment gets its full number of extra passes.
    PassesLeft = ExtraPasses;
    Seeked.Set();
}

bool ToySplitter::RunDemux() {
    const bool done = RunPass();
    RunReturned.Set();
    return done;
}

// Returns true when the segment is finished or must be abandoned, false to be called again for
// another pass. Only reaching the end of the data counts as a pass; a pending command or a failed
// route leaves PassesEnded and DataEnded alone.
bool ToySplitter::RunPass() {
    while (NextRecord < Index.size()) {
        if (CheckRequest(nullptr)) {
            return true;
        }
        if (BeforeRoute) {
            BeforeRoute(NextRecord);
        }
        // NextRecord moves on before the read, so an unreadable record is not tried again; it ends
        // the data like the last record does.
        std::unique_ptr<Packet> packet = ReadRecord(NextRecord++);
        if (!packet) {
            break;
        }
        // Kept for the log, since the packet is given away in the next call.
        const DWORD track = packet->Track;
        const REFERENCE_TIME start = packet->StartTime;
        const HRESULT hr = RoutePacket(std::move(packet));
        {
            std::lock_guard<std::mutex> lock(RecordLock);
            // Logged only once RoutePacket has returned, with failures included, so a packet still
            // being routed is not counted yet.
            RoutedList.push_back({track, start, hr});
        }
        RecordChanged.notify_all();
        if (FAILED(hr)) {
            return true;
        }
    }
    {
        std::lock_guard<std::mutex> lock(RecordLock);
        ++PassesEnded;
    }
    RecordChanged.notify_all();
    DataEnded.Set();
    // With ExtraPasses at 2, the first two passes return false and the third returns true.
    if (PassesLeft > 0) {
        --PassesLeft;
        NextRecord = FirstRecord;
        return false;
    }
    return true;
}

bool SeekDuringInitSplitter::InitDemux() {
    if (GetRequest() != CommandExit) {
        Reply(S_OK);
        // Takes the wake the command left (it returns at once), so that only the end of the
        // seek's flush can end the wait for it that follows.
        WaitForWork();
    }
    return ToySplitter::InitDemux();
}

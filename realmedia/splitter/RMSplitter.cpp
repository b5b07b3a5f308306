#include "realmedia/splitter/RMSplitter.h"

#include "realmedia/splitter/DemuxStart.h"
#include "realmedia/splitter/Gab2Payload.h"
#include "realmedia/splitter/RMSplitterGuids.h"
#include "realmedia/splitter/RealMediaSplitterOutputPin.h"
#include "realmedia/splitter/StreamMediaTypes.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr REFERENCE_TIME kTimeUnitsPerMs = 10000;

REFERENCE_TIME MsToTime(DWORD ms) {
    return static_cast<REFERENCE_TIME>(uint64_t{ms} * kTimeUnitsPerMs);
}

// Where the packets of data chunk `c` end at the latest: the header of the next data chunk. A
// packet count larger than a chunk holds would otherwise read on through every chunk after it,
// delivering their packets again, once for each chunk before them.
LONGLONG DataChunkEnd(const std::vector<RMDataChunkInfo>& chunks, size_t c) {
    constexpr LONGLONG kDataChunkHeaderSize = 18;
    return c + 1 < chunks.size() ? chunks[c + 1].FirstPacketPos - kDataChunkHeaderSize
                                 : std::numeric_limits<LONGLONG>::max();
}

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
    File.reset();
}

// --- Opening the source ---------------------------------------------------------------------

HRESULT CRMSplitter::CreateOutputPins(IAsyncReader* reader) {
    if (!reader) {
        return E_POINTER;
    }
    BYTE signature[4] = {};
    if (FAILED(reader->SyncRead(0, 4, signature))) {
        return E_FAIL;
    }
    if (std::memcmp(signature, kRealAudioFileSignature, 4) == 0) {
        return CreateRealAudioPins(reader);
    }
    if (std::memcmp(signature, ".RMF", 4) != 0) {
        return E_FAIL;
    }
    File.reset();
    AudioFile.reset();
    HRESULT hr = E_FAIL;
    std::unique_ptr<CRMFile> file(new (std::nothrow) CRMFile(reader, hr));
    if (!file) {
        return E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        return hr;
    }
    File = std::move(file);
    CurrentPosition = 0;
    PendingStart = 0;
    PendingStop = 0;
    SegmentStop = MsToTime(File->Props.DurationMs);
    CreateStreamPins();
    CreateSubtitlePins();
    const REFERENCE_TIME duration = MsToTime(File->Props.DurationMs);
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

bool CRMSplitter::InitDemux() {
    if (AudioFile) {
        AudioResume = 0;
        return true;
    }
    if (!File) {
        return false;
    }
    if (File->IndexEntries.empty()) {
        ScanIndex();
    }
    CurrentChunk.reset();
    ChunkPacketIndex = 0;
    ResumePos = 0;
    return true;
}

void CRMSplitter::PollScanCommand() {
    DWORD command = 0;
    if (!CheckRequest(&command)) {
        return;
    }
    if (command == CommandExit) {
        ScanAborted = true;  // the exit stays pending for the thread's command loop
        return;
    }
    // A seek needs no answer but "done": the thread reads the new start after InitDemux.
    Reply(S_OK);
}

void CRMSplitter::ScanIndex() {
    Duration = 0;
    const int32_t indexStream = File->FindIndexStream();
    DWORD last = 0xFFFFFFFF;
    DWORD number = 0;
    RMMediaPacket packet;
    try {
        const auto& chunks = File->DataChunks;
        for (size_t c = 0; c < chunks.size(); ++c) {
            if (ScanAborted) {
                break;
            }
            const LONGLONG end = DataChunkEnd(chunks, c);
            File->Seek(chunks[c].FirstPacketPos);
            for (DWORD i = 0; i < chunks[c].PacketCount && !ScanAborted; ++i) {
                const LONGLONG position = File->Tell();
                if (position >= end || File->ReadPacket(packet, false) != S_OK) {
                    break;
                }
                const REFERENCE_TIME time = MsToTime(packet.TimestampMs);
                if (time > Duration) {
                    Duration = time;
                }
                if (static_cast<int32_t>(packet.StreamNumber) == indexStream &&
                    packet.IsKeyFrame() && packet.TimestampMs != last) {
                    File->IndexEntries.push_back(
                        {packet.TimestampMs, static_cast<DWORD>(position), number});
                    last = packet.TimestampMs;
                }
                PollScanCommand();
                ++number;
            }
        }
    } catch (const std::bad_alloc&) {
        // The index holds what was found so far: seeks past it start at its last entry.
    }
    if (ScanAborted) {
        File->IndexEntries.clear();
        ScanAborted = false;
    }
}

void CRMSplitter::SeekDemux(REFERENCE_TIME rt) {
    if (AudioFile) {
        AudioResume = AudioFile->BlockOffsetAt(rt);
        return;
    }
    if (!File) {
        return;
    }
    const DemuxStart start = FindDemuxStart(File->DataChunks, File->IndexEntries, rt);
    CurrentChunk = start.Chunk;
    ChunkPacketIndex = start.ChunkPacketIndex;
    ResumePos = start.ResumePos;
}

bool CRMSplitter::RunDemux() {
    if (AudioFile) {
        RunRealAudio();
        return true;
    }
    if (!File) {
        return true;
    }
    HRESULT hr = RouteSubtitleTracks();
    if (CurrentChunk) {
        RouteDataPackets(hr);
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
    RMMediaPacket record;
    const auto& chunks = File->DataChunks;
    for (size_t c = *CurrentChunk; c < chunks.size(); ++c) {
        if (FAILED(hr) || CheckRequest(nullptr)) {
            break;
        }
        File->Seek(ResumePos ? ResumePos : chunks[c].FirstPacketPos);
        const LONGLONG end = DataChunkEnd(chunks, c);
        for (DWORD j = ChunkPacketIndex; j < chunks[c].PacketCount; ++j) {
            if (FAILED(hr) || CheckRequest(nullptr) || File->Tell() >= end) {
                break;
            }
            // A read that fails abandons this chunk only; the next is read from its start.
            if (File->ReadPacket(record, true) != S_OK) {
                break;
            }
            std::unique_ptr<Packet> packet(new (std::nothrow) Packet);
            if (!packet) {
                continue;  // dropped like a packet no pin takes
            }
            // The payload was read once, into storage that now becomes the packet's; the record
            // gets the packet's empty storage for the next read.
            packet->swap(record.Payload);
            packet->Track = record.StreamNumber;
            packet->SyncPoint = record.IsKeyFrame() ? TRUE : FALSE;
            packet->Discontinuity = FALSE;
            packet->StartTime = MsToTime(record.TimestampMs);
            packet->StopTime = packet->StartTime + 1;
            hr = RoutePacket(std::move(packet));
        }
        ChunkPacketIndex = 0;
        ResumePos = 0;
    }
    return hr;
}

#include "realmedia/splitter/RealMediaSplitterOutputPin.h"

#include "realmedia/splitter/AudioPackets.h"
#include "realmedia/codec/ByteOrder.h"
#include "realmedia/codec/RealVideoHeader.h"
#include "realmedia/splitter/StreamMediaTypes.h"
#include "splitter/WorkerCommand.h"

#include <new>

namespace {

// The track of packets the pin makes for its own delivery; nothing routes them.
constexpr DWORD kOwnPacketTrack = 0xFFFFFFFF;
constexpr size_t kWaveFormatSize = 18;

bool IsRealVideoSubtype(const GUID& subtype) {
    for (const DWORD fourCC :
         {RealVideoFourCC("RV10"), RealVideoFourCC("RV20"), RealVideoFourCC("RV30"),
          RealVideoFourCC("RV40"), RealVideoFourCC("RV41")}) {
        if (subtype == FourCCSubtype(fourCC)) {
            return true;
        }
    }
    return false;
}

bool IsAacSubtype(const GUID& subtype) {
    return subtype == FourCCSubtype(RealVideoFourCC("RAAC")) ||
           subtype == FourCCSubtype(RealVideoFourCC("RACP")) ||
           subtype == WaveFormatTagSubtype(kRawAacFormatTag);
}

}  // namespace

CRealMediaSplitterOutputPin::CRealMediaSplitterOutputPin(const std::vector<CMediaType>& mts,
                                                         LPCWSTR pName, CBaseSplitter* pFilter,
                                                         CCritSec* pLock, HRESULT* phr)
    : CBaseSplitterOutputPin(mts, pName, pFilter, pLock, phr) {}

CRealMediaSplitterOutputPin::~CRealMediaSplitterOutputPin() {
    // The base would end the thread only after this pin's members are gone.
    if (ThreadExists()) {
        CallWorker(CommandExit);
    }
    Close();
}

void CRealMediaSplitterOutputPin::ClearSegments() {
    CAutoLock lock(&SegmentsLock);
    FrameStart = 0;
    FrameDiscontinuity = false;
    FrameSyncPoint = false;
    SingleSlice = false;
    Segments.clear();
    SegmentPackets.clear();
    SegmentsInPacket = false;
}

HRESULT CRealMediaSplitterOutputPin::DeliverEndFlush() {
    {
        CAutoLock lock(&ParseLock);
        ClearSegments();
    }
    return CBaseSplitterOutputPin::DeliverEndFlush();
}

HRESULT CRealMediaSplitterOutputPin::SendPacket(std::unique_ptr<Packet> packet) {
    if (!packet) {
        return S_OK;
    }
    // Held for the whole packet, every downstream delivery included, so that the end of a flush
    // (DeliverEndFlush takes it) waits for a packet in progress: none of the samples an audio
    // packet is cut into can reach the peer after the flush, into the next run.
    CAutoLock lock(&ParseLock);
    if (InFlush) {
        return S_FALSE;
    }
    const GUID subtype = CurrentMediaType().subtype;
    if (subtype == WaveFormatTagSubtype(kAc3FormatTag)) {
        SwapBytePairs(packet->data(), packet->size());
    }
    if (IsRealVideoSubtype(subtype)) {
        return SendVideoPacket(std::move(packet));
    }
    if (IsAacSubtype(subtype)) {
        return SendAacPacket(std::move(packet));
    }
    return CBaseSplitterOutputPin::SendPacket(std::move(packet));
}

// --- RealVideo ----------------------------------------------------------------------------------

HRESULT CRealMediaSplitterOutputPin::DeliverFrame() {
    if (Segments.empty()) {
        ClearSegments();
        return S_OK;
    }
    std::unique_ptr<Packet> frame(new (std::nothrow) AssembledFramePacket(Segments, SingleSlice));
    if (!frame) {
        ClearSegments();
        return E_OUTOFMEMORY;
    }
    frame->Track = kOwnPacketTrack;
    frame->StartTime = FrameStart;
    frame->StopTime = FrameStart + 1;
    frame->SyncPoint = FrameSyncPoint;
    frame->Discontinuity = FrameDiscontinuity;
    const HRESULT hr = CBaseSplitterOutputPin::SendPacket(std::move(frame));
    // The parts were needed until their bytes were in the sample.
    ClearSegments();
    return hr;
}

HRESULT CRealMediaSplitterOutputPin::SendVideoPacket(std::unique_ptr<Packet> packet) {
    CAutoLock lock(&ParseLock);
    if (FrameStart != packet->StartTime || (packet->Discontinuity && !Segments.empty())) {
        // A frame still incomplete when another time arrives goes out as far as it came; so does
        // one collected before data was lost: parts from both sides of a gap never make a frame.
        const HRESULT hr = DeliverFrame();
        if (hr != S_OK) {
            return hr;
        }
    }
    if (packet->Discontinuity) {
        FrameDiscontinuity = true;
    }
    FrameSyncPoint = packet->SyncPoint;
    FrameStart = packet->StartTime;
    try {
        const HRESULT hr = CollectVideoParts(*packet);
        // A frame still being collected keeps the bytes it has of this packet.
        if (SegmentsInPacket) {
            SegmentPackets.push_back(std::move(packet));
            SegmentsInPacket = false;
        }
        return hr;
    } catch (const std::bad_alloc&) {
        ClearSegments();
        return E_OUTOFMEMORY;
    }
}

HRESULT CRealMediaSplitterOutputPin::CollectVideoParts(const Packet& packet) {
    const BYTE* data = packet.data();
    const size_t n = packet.size();
    size_t pos = 0;
    // Whether the frame being collected began in this packet.
    bool begunHere = Segments.empty();
    while (pos < n) {
        VideoSubPacketHeader header;
        VideoPart part;
        // A sub-packet whose header does not fit, or whose part fits no frame, ends the packet.
        if (!ParseVideoSubPacketHeader(data + pos, n - pos, header) ||
            !LocateVideoPart(header, n - pos - header.HeaderSize, part)) {
            break;
        }
        if (header.SingleSlice) {
            SingleSlice = true;
        }
        if (header.Kind == VideoSubPacketKind::Multiple) {
            FrameStart =
                static_cast<REFERENCE_TIME>(uint64_t{header.Position} * kReferenceTimePerMs) -
                NewSegmentStart.load();
        }
        pos += header.HeaderSize;
        Segments.push_back({data + pos, part.Size, part.Offset});
        SegmentsInPacket = true;
        pos += part.Size;
        if (part.EndsFrame) {
            const HRESULT hr = DeliverFrame();
            if (hr != S_OK) {
                return hr;
            }
            // A frame that begins after this one in the same packet belongs to the packet: it
            // takes the packet's time (its discontinuity went with the first), and its key-frame
            // flag unless another frame began in the packet before it: the flag marks the first.
            FrameStart = packet.StartTime;
            FrameSyncPoint = packet.SyncPoint && !begunHere;
            begunHere = true;
        }
    }
    return S_OK;
}

// --- AAC
// ------------------------------------------------------------------------------------------

HRESULT CRealMediaSplitterOutputPin::SendAacPacket(std::unique_ptr<Packet> packet) {
    const CMediaType& mt = CurrentMediaType();
    DWORD sampleRate = 0;
    WORD configSize = 0;
    if (mt.FormatLength() >= kWaveFormatSize && mt.Format()) {
        sampleRate = rmbytes::U32LE(mt.Format() + 4);
        configSize = rmbytes::U16LE(mt.Format() + 16);
    }
    const REFERENCE_TIME duration = AacUnitDuration(sampleRate, configSize);
    REFERENCE_TIME start = packet->StartTime;
    BOOL discontinuity = packet->Discontinuity;
    HRESULT hr = S_OK;
    for (const AacUnit& unit : SplitAacUnits(packet->data(), packet->size())) {
        // A flush begun meanwhile drops the rest of the packet, as the peer would.
        if (InFlush) {
            return S_FALSE;
        }
        std::unique_ptr<Packet> out(new (std::nothrow) Packet);
        if (!out) {
            return E_OUTOFMEMORY;
        }
        try {
            out->AssignBytes(unit.Size, packet->data() + unit.Offset);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        out->Track = kOwnPacketTrack;
        out->Discontinuity = discontinuity;
        out->SyncPoint = TRUE;
        out->StartTime = start;
        out->StopTime = start + duration;
        start += duration;
        discontinuity = FALSE;
        hr = CBaseSplitterOutputPin::SendPacket(std::move(out));
        if (hr != S_OK) {
            break;
        }
    }
    return hr;
}

// The output pin the RealMedia splitter makes for every stream and subtitle track. On its
// delivery thread it chooses by the connection's subtype: RealVideo packets are taken apart into
// sub-packets and their frames reassembled into the layout decoders take, AC-3 stored as
// byte-swapped words is put back in order, AAC packets are cut into access units; everything
// else goes out one sample per packet. Owned by its CRMSplitter, like every splitter pin.
#pragma once

#include "realmedia/splitter/RealVideoFrame.h"
#include "splitter/BaseSplitterOutputPin.h"

#include <memory>
#include <vector>

class CRealMediaSplitterOutputPin : public CBaseSplitterOutputPin {
public:
    // As CBaseSplitterOutputPin: the offered types are copied; the filter and its FilterLock are
    // not owned and must outlive the pin.
    CRealMediaSplitterOutputPin(const std::vector<CMediaType>& mts, LPCWSTR pName,
                                CBaseSplitter* pFilter, CCritSec* pLock, HRESULT* phr);
    // Ends a delivery thread that still runs before the frame being collected goes.
    ~CRealMediaSplitterOutputPin() override;

    // Discards the frame being collected (waiting for a video packet in progress), then ends the
    // flush as every splitter pin does. A frame begun before a flush is never delivered after it.
    HRESULT DeliverEndFlush() override;
    // By the connection's subtype: AC-3 swap, RealVideo reassembly, AAC splitting, or one sample.
    // Under ParseLock for the whole packet; S_FALSE without delivering during a flush.
    HRESULT SendPacket(std::unique_ptr<Packet> packet) override;

protected:
    // Delivers the collected frame as one sample, then clears the collection. S_OK without
    // delivering when nothing was collected. Under ParseLock.
    HRESULT DeliverFrame();
    // Empties the collection: no segments, FrameStart 0, every flag false.
    void ClearSegments();

    // The frame being collected. Changed only under ParseLock; SegmentsLock, taken after it,
    // guards the clearing. The segments point into SegmentPackets and, while it is taken apart,
    // into the packet in hand.
    std::vector<Segment> Segments;
    std::vector<std::unique_ptr<Packet>> SegmentPackets;
    bool SegmentsInPacket = false;  // a segment points into the packet in hand
    CCritSec SegmentsLock;
    REFERENCE_TIME FrameStart = 0;
    bool FrameDiscontinuity = false;
    bool FrameSyncPoint = false;
    bool SingleSlice = false;
    CCritSec ParseLock;  // held for a whole packet, downstream delivery included

private:
    HRESULT SendVideoPacket(std::unique_ptr<Packet> packet);
    HRESULT CollectVideoParts(const Packet& packet);
    HRESULT SendAacPacket(std::unique_ptr<Packet> packet);
};

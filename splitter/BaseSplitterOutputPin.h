// The output pin of one demultiplexed stream: offers the stream's media types, owns the stream's
// PacketQueue and a delivery thread that turns each queued Packet into one media sample for the
// connected input pin, passes flushes, new segments and the end of the stream downstream, and
// answers IMediaSeeking by forwarding to its filter. Owned by its CBaseSplitter; its reference
// count is the filter's.
#pragma once

#include "platform/AMThread.h"
#include "platform/BasePin.h"
#include "splitter/PacketQueue.h"
#include "splitter/SeekingInterface.h"

#include <atomic>
#include <memory>
#include <vector>

class CBaseSplitter;

class CBaseSplitterOutputPin : public CBaseOutputPin, public CAMThread, public IMediaSeeking {
public:
    // mts: the stream's media types, copied. pFilter and pLock (the filter's FilterLock) are not
    // owned and must outlive the pin. phr receives a failure of the platform pin, if any.
    CBaseSplitterOutputPin(const std::vector<CMediaType>& mts, LPCWSTR pName,
                           CBaseSplitter* pFilter, CCritSec* pLock, HRESULT* phr);
    // Ends a delivery thread that is still running, then drops every queued entry.
    ~CBaseSplitterOutputPin() override;

    DECLARE_IUNKNOWN
    // IMediaSeeking (the forwarders) first, then the platform pin. IPropertyBag and IPropertyBag2
    // are E_NOINTERFACE: the pin holds no properties.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // CBasePin / CBaseOutputPin
    // Starts the delivery thread when connected, then commits the allocator. Under FilterLock.
    HRESULT Active() override;
    // Ends the delivery thread, then decommits the allocator. Under FilterLock.
    HRESULT Inactive() override;
    // S_OK for a type equal to one of OfferedTypes, else E_INVALIDARG; E_POINTER for null.
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    // Deep copy of OfferedTypes[iPosition]; VFW_S_NO_MORE_ITEMS past the end, E_INVALIDARG for a
    // negative position. Under FilterLock.
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    // BufferCount buffers of the connection type's sample size (1 byte when it is 0, at most
    // MaxInitialBufferSize); E_FAIL when the allocator grants smaller buffers.
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) override;
    // Begins a flush: the queue is cleared and the pin refuses packets until DeliverEndFlush. The
    // flush is passed downstream only while the delivery thread runs, as only then does
    // DeliverEndFlush pass its end.
    HRESULT DeliverBeginFlush() override;
    // Ends the flush; S_FALSE (nothing changed) when the pin has no delivery thread.
    HRESULT DeliverEndFlush() override;
    // Passes a new segment downstream and remembers its start; S_FALSE during a flush or without
    // a delivery thread.
    HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    // Takes ownership of the packet, delivers it as one sample, destroys it and returns the
    // result of the delivery. Called only by the delivery thread.
    virtual HRESULT SendPacket(std::unique_ptr<Packet> packet);
    // True when the connection's major type is MEDIATYPE_Text or MEDIATYPE_ScriptCommand.
    virtual bool IsSparseStream();

    // Streaming thread only. Queues a packet, or an end-of-stream marker for a null one, for the
    // delivery thread, waiting while the filter's MayQueueMore says the queues hold enough or this
    // queue holds more than QueueBounds::MaxPinBytes (the wait sleeps until a pop, a flush or a
    // failed delivery may have changed that). S_OK: accepted. Otherwise refused and discarded:
    // S_FALSE without a delivery thread or during a flush, or the error of a failed delivery.
    HRESULT EnqueuePacket(std::unique_ptr<Packet> packet);

    // The queue, for the filter's fill test. Its counters are read under its own lock.
    ::PacketQueue& Queue() { return PacketQueue; }
    // Whether a delivery thread runs (the pin is active).
    BOOL DeliveryThreadExists() const { return ThreadExists(); }

    // IMediaSeeking: each operation is passed to the filter's; SetPositions becomes the filter's
    // ApplyPositions with this pin as the caller.
    DECLARE_IMEDIASEEKING_MEMBERS

    // The sample size comes from the source's own description, so a damaged file could have
    // gigabytes committed before a single sample exists. Buffers start at most this large (more
    // than any RealMedia packet needs: 65535 x 16 bytes) and SendPacket grows them for a sample
    // that does not fit.
    static constexpr LONG MaxInitialBufferSize = 1 << 20;
    // The window in which a delivery thread collects the packets of a steady stream.
    static constexpr DWORD CollectWindowMs = 1;

protected:
    // The delivery thread: pops the queue and delivers until a command arrives.
    DWORD ThreadProc() override;
    // Ends the delivery thread, if one runs, and reclaims it. A derived pin whose SendPacket
    // uses its own members calls this in its destructor.
    void StopDeliveryThread();
    // Delivery thread, no lock held: runs after an entry has left the queue and before the pin
    // decides whether to deliver it. Does nothing here; lets a test put a flush in that window.
    virtual void EntryPopped() {}
    // Streaming thread, no lock held: runs in EnqueuePacket once the wait for room is over and
    // before the pin decides whether to take the packet. Does nothing here; a test seam.
    virtual void ReadyToQueue() {}
    // Test seams for the windows in which a wakeup could be lost: each runs, no lock held, after
    // its thread has found that it must wait and just before it blocks. WaitingForRoom: the
    // streaming thread in EnqueuePacket; WaitingForData: the delivery thread, its queue empty.
    virtual void WaitingForRoom() {}
    virtual void WaitingForData() {}
    CBaseSplitter* Splitter() const;

    const std::vector<CMediaType> OfferedTypes;
    LONG BufferCount = 1;
    ::PacketQueue PacketQueue;
    // Written by the delivery thread and the flushing thread, read without a lock.
    std::atomic<HRESULT> DeliveryResult{S_OK};  // S_FALSE while flushing, else a failure
    std::atomic<bool> InFlush{false};
    std::atomic<bool> FlushEnded{false};  // a flush ended since the last delivery began
    CAMEvent FlushDoneEvent{TRUE};        // manual reset; set while no flush is in progress
    // Flushes begun, counted where the queue is cleared (under its lock): an entry popped before
    // a flush began belongs to the old run even when the flush has ended by the time it is
    // judged, so it is dropped.
    std::atomic<unsigned> FlushesBegun{0};
    // Under the queue lock: the delivery thread found the queue empty and waits (or is about to)
    // for the next push, which must wake it. A push while it is still draining need not.
    bool AwaitingData = false;
    // Held by the delivery thread across each call downstream; the end of a flush waits for it.
    CCritSec DeliveryLock;
    // Written by the streaming thread, read by a derived pin's delivery.
    std::atomic<REFERENCE_TIME> NewSegmentStart{0};

private:
    // Readies the delivery state, as every start of the thread needs, and starts the thread.
    void StartDeliveryThread();
    // One batch of the delivery loop: runs while more than one entry was waiting.
    void DeliverQueuedEntries();
    // The head entry, taken under the queue lock, with the count before (0: nothing taken) and
    // the flushes begun by then. Tells the streaming thread's wait about the pop.
    struct TakenEntry {
        std::unique_ptr<Packet> Entry;
        LONG Waiting = 0;
        unsigned FlushesAtPop = 0;
    };
    TakenEntry TakeHead();
    // Delivery thread: true when the queue is empty; AwaitingData then becomes `wakeOnPush`, under
    // the queue lock.
    bool QueueRanDry(bool wakeOnPush);
    // Streaming thread, in EnqueuePacket: until the pin refuses or may take the packet.
    void WaitForRoom();
    // Replaces the allocator's buffers by ones of 1.5 times `needed` and takes a new sample.
    HRESULT GrowAllocator(size_t needed, IMediaSample** ppSample);
    IMediaSeeking* FilterSeeking() const;
};

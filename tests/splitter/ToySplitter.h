// A splitter of the made-up "toy" format (ToyFormat.h) built on the framework, with the hooks
// the framework tests need: it shows that the framework knows nothing of RealMedia. Create
// hands out the first reference; the filter deletes itself at the last Release.
#pragma once

#include "splitter/BaseSplitter.h"
#include "splitter/BaseSplitterFile.h"
#include "host/ComRef.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

inline constexpr CLSID CLSID_ToySplitter = {
    0x7a0e1d3c, 0x5b2f, 0x4c61, {0x9e, 0x10, 0x54, 0x4f, 0x59, 0x21, 0x00, 0x01}};

// The media types a toy stream offers: first with a two-byte format block (kind, low byte of
// the track), then the same without a format block.
std::vector<CMediaType> ToyMediaTypes(BYTE kind, DWORD track, DWORD sampleSize);

class ToyOutputPin : public CBaseSplitterOutputPin {
public:
    ToyOutputPin(const std::vector<CMediaType>& mts, LPCWSTR name, CBaseSplitter* filter,
                 CCritSec* lock, HRESULT* phr);

    // When set, replaces delivery: the hook gets every packet the delivery thread sends.
    using SendHook = std::function<HRESULT(std::unique_ptr<Packet>&)>;
    void SetSendHook(SendHook hook) { Hook = std::move(hook); }
    HRESULT SendPacket(std::unique_ptr<Packet> packet) override;
    // When set, run each time a thread is about to block: the streaming thread waiting for room
    // in EnqueuePacket, the delivery thread waiting for data. Set them while no thread can reach
    // that window (before the filter runs, or while nothing is queued).
    void SetWaitingForRoom(std::function<void()> hook) { RoomHook = std::move(hook); }
    void SetWaitingForData(std::function<void()> hook) { DataHook = std::move(hook); }

    // Count the flushes the filter passes through this pin.
    HRESULT DeliverBeginFlush() override;
    HRESULT DeliverEndFlush() override;
    // When set, runs first in every DeliverEndFlush, on the thread that ends the flush; set it
    // while no other thread flushes.
    void SetBeforeEndFlush(std::function<void()> hook) { BeforeEndFlush = std::move(hook); }
    LONG BeginFlushes() const { return BeginFlushCount.load(); }
    LONG EndFlushes() const { return EndFlushCount.load(); }

    void SetBufferCount(LONG count) { BufferCount = count; }
    HRESULT CurrentDeliveryResult() const { return DeliveryResult; }
    bool IsInFlush() const { return InFlush; }
    REFERENCE_TIME LastNewSegmentStart() const { return NewSegmentStart; }
    using CBaseSplitterOutputPin::SendPacket;
    HRESULT BaseSendPacket(std::unique_ptr<Packet> packet) {
        return CBaseSplitterOutputPin::SendPacket(std::move(packet));
    }

protected:
    void WaitingForRoom() override;
    void WaitingForData() override;

private:
    SendHook Hook;
    std::function<void()> BeforeEndFlush;
    std::function<void()> RoomHook;
    std::function<void()> DataHook;
    std::atomic<LONG> BeginFlushCount{0};
    std::atomic<LONG> EndFlushCount{0};
};

class ToySplitter : public CBaseSplitter {
public:
    static ComRef<ToySplitter> Create();
    // For splitters derived from the toy: takes the first reference of a new filter.
    template <typename T>
    static ComRef<T> Adopt(T* filter) {
        filter->NonDelegatingAddRef();
        return ComRef<T>::Adopt(filter);
    }
    ~ToySplitter() override;

    // What RunDemux did with one packet.
    struct Routed {
        DWORD Track;
        REFERENCE_TIME Start;
        HRESULT Result;
    };

    // Test hooks; set them before the streaming thread starts.
    std::atomic<bool> InitResult{true};
    // RunDemux ends this many passes with false (asking for another pass) before it ends one
    // with true; every pass starts again at the segment's first record.
    std::atomic<int> ExtraPasses{0};
    // Called on the streaming thread before each record is routed, with the record's number.
    std::function<void(size_t)> BeforeRoute;
    // Signalled whenever a pass of RunDemux reaches the end of the data, and whenever RunDemux
    // returns for any reason.
    CAMEvent DataEnded{FALSE};
    CAMEvent RunReturned{FALSE};
    // Signalled after every SeekDemux.
    CAMEvent Seeked{FALSE};
    // Called on the streaming thread each time it is about to block until a seek's flush ends.
    std::function<void()> OnWaitingForFlushEnd;

    int InitCount() const { return InitCalls.load(); }
    std::vector<REFERENCE_TIME> SeekTargets();
    std::vector<Routed> RoutedPackets();
    // Packets of `track` routed so far (refused ones too).
    size_t RoutedCount(DWORD track);
    // Waits until `count` packets of `track` have been routed or more than `passesEnded` passes
    // of RunDemux have reached the end of the data; false when `limit` expires first.
    bool WaitForRoutes(DWORD track, size_t count, int passesEnded, std::chrono::milliseconds limit);
    ToyOutputPin* Pin(DWORD track) { return static_cast<ToyOutputPin*>(GetOutputPin(track)); }
    ToyOutputPin* PinAt(size_t index) {
        return static_cast<ToyOutputPin*>(OutputPins[index].get());
    }
    size_t OutputPinCount() const { return OutputPins.size(); }
    REFERENCE_TIME DurationValue() const { return Duration; }

    // For tests that play the streaming thread themselves (no streaming thread may run).
    void SetActivePins(const std::vector<CBaseSplitterOutputPin*>& pins) { ActivePins = pins; }
    const std::vector<CBaseSplitterOutputPin*>& ActivePinList() const { return ActivePins; }
    int DeliveryPriorityLevel() const { return DeliveryPriority; }
    void SetDeliveryPriorityLevel(int level) { DeliveryPriority = level; }
    void SetSegmentStart(REFERENCE_TIME start) { SegmentStart = start; }
    void ClearDiscontinuities() { DiscontinuitySent.clear(); }
    REFERENCE_TIME CurrentPositionValue() const { return CurrentPosition; }

protected:
    HRESULT CreateOutputPins(IAsyncReader* reader) override;
    bool InitDemux() override;
    void SeekDemux(REFERENCE_TIME rt) override;
    bool RunDemux() override;
    void WaitingForFlushEnd() override;

    explicit ToySplitter(HRESULT* phr);

private:
    struct RecordIndex {
        LONGLONG Offset;
        REFERENCE_TIME Time;  // InvalidTime for none
    };
    // Creates and registers one pin per stream entry.
    HRESULT ReadHeader(DWORD& durationMs);
    void IndexRecords();
    std::unique_ptr<Packet> ReadRecord(size_t index);
    bool RunPass();

    std::unique_ptr<CBaseSplitterFile> File;
    std::vector<RecordIndex> Index;
    size_t FirstRecord = 0;  // streaming thread: where the current segment starts
    size_t NextRecord = 0;
    int PassesLeft = 0;
    std::atomic<int> InitCalls{0};
    std::mutex RecordLock;  // guards the three records below
    std::condition_variable RecordChanged;
    std::vector<REFERENCE_TIME> Seeks;
    std::vector<Routed> RoutedList;
    int PassesEnded = 0;
};

// A toy splitter whose InitDemux, like one still building its index, takes the first command
// (waiting for it) and answers a seek at once; an exit it leaves pending, for the thread's
// command loop.
class SeekDuringInitSplitter : public ToySplitter {
public:
    SeekDuringInitSplitter() : ToySplitter(&Result) {}
    HRESULT Result = S_OK;

protected:
    bool InitDemux() override;
};

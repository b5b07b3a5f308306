// The format-independent demultiplexing filter: one input pin, one output pin per stream, a
// streaming thread that drives the demultiplexer, and IMediaSeeking. A concrete splitter derives
// from it and supplies CreateOutputPins, InitDemux, SeekDemux and RunDemux; the filter routes
// each Packet to the pin of its track, brackets each run of the demultiplexer with a new segment
// and an end of stream, coordinates flushing with stop and seek, and throttles the demultiplexer
// against the output queues.
//
// Ownership: the filter owns its input pin, its output pins and the pins it retired; pins count
// their references on the filter. Locks: FilterLock (the CCritSec base, re-entrant) is also the
// lock of every pin and is held while state changes and seeks wait for the streaming thread, so
// the streaming thread never takes it; TrackPinsLock comes after it.
#pragma once

#include "platform/AMThread.h"
#include "platform/BaseFilter.h"
#include "splitter/BaseSplitterInputPin.h"
#include "splitter/BaseSplitterOutputPin.h"
#include "splitter/Packet.h"
#include "splitter/QueueSpaceWait.h"
#include "splitter/SeekingInterface.h"
#include "splitter/SourceTurn.h"
#include "splitter/WorkerCommand.h"

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <vector>

class CBaseSplitter : public CBaseFilter, public CAMThread, public IMediaSeeking, public CCritSec {
public:
    // clsid: the filter's class identifier. phr receives a failure of the platform bases or of
    // the input pin, if any.
    CBaseSplitter(LPUNKNOWN pUnk, HRESULT* phr, REFCLSID clsid);
    // Ends the streaming thread and destroys every pin. A derived splitter whose demultiplexing
    // operations use its own members calls ExitStreamingThread in its destructor first.
    ~CBaseSplitter() override;

    DECLARE_IUNKNOWN
    // IMediaSeeking first, then the platform filter. IPropertyBag and IPropertyBag2 are
    // E_NOINTERFACE: the filter holds no properties.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // CBaseFilter. The input pin comes after the output pins, which are in creation order.
    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    // Retires every output pin (after disconnecting it and its peer); the objects stay valid
    // until the next call or the filter's destruction. Resets Duration and destroys the pins
    // retired before, even when it then fails with VFW_E_NOT_STOPPED.
    virtual HRESULT DeleteOutputPins();

    // The concrete splitter's operations.
    // Opens the container through `reader`, creates and registers (AddOutputPin) one output pin
    // per stream and sets Duration, SegmentStop, CurrentPosition, PendingStart and PendingStop.
    // Fails when no pin was created. Called stopped, under FilterLock.
    virtual HRESULT CreateOutputPins(IAsyncReader* reader) = 0;
    // Streaming thread, first thing at every start. False: nothing can be delivered. It may poll
    // CheckRequest and Reply S_OK to a seek at once, but must not reply to CommandExit.
    virtual bool InitDemux() = 0;
    // Streaming thread: position the demultiplexer so that the next RunDemux starts at `rt`.
    virtual void SeekDemux(REFERENCE_TIME rt) = 0;
    // Streaming thread: hand packets to RoutePacket until the data ends, RoutePacket fails or
    // CheckRequest reports a command. True: the pass is over; false: run another pass.
    virtual bool RunDemux() = 0;

    // Carries out a seek once however many callers (the filter, each output pin) relay it; waits
    // for the streaming thread to reposition when it runs. Always S_OK.
    virtual HRESULT ApplyPositions(const void* caller, LONGLONG* pCurrent, DWORD dwCurrentFlags,
                                   LONGLONG* pStop, DWORD dwStopFlags);

    // Registers a pin under a track (replacing an earlier entry for it) and takes ownership.
    // E_INVALIDARG for a null pin.
    HRESULT AddOutputPin(DWORD track, std::unique_ptr<CBaseSplitterOutputPin> pin);
    // The pin registered for a track, or null. Not owned by the caller.
    CBaseSplitterOutputPin* GetOutputPin(DWORD track);
    // Streaming thread: makes the packet's times relative to the segment, marks the first packet
    // of each track discontinuous and queues it on its pin. Takes ownership. S_FALSE for a track
    // without an active pin; a refusing pin leaves the run, and its result comes back only when
    // it was the last active one.
    [[nodiscard]] HRESULT RoutePacket(std::unique_ptr<Packet> packet);
    // Streaming thread: whether the demultiplexer may add to the queues. Also lowers the
    // delivery threads' priority when a pin runs badly short, and restores it when the queues
    // fill up again. When it answers false, `totals` holds the totals over the active pins.
    bool MayQueueMore();
    bool MayQueueMore(QueueTotals& totals);
    // The streaming thread's wait for room, which the pins' pops and flushes signal.
    QueueSpaceWait& QueueSpace() { return SpaceWait; }
    // Whether the streaming thread needs the source now, for a worker that reads it beside
    // playback: claimed while the thread runs, yielded in each of its waits and once it ends.
    SourceTurn& ReadTurn() { return Turn; }

    // From the input pin's CompleteConnect: retires the old output pins and creates new ones.
    HRESULT OnInputConnected(CBaseSplitterInputPin* pPin);

    // IMediaFilter
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;

    // IMediaSeeking, in reference time only.
    DECLARE_IMEDIASEEKING_MEMBERS

    CCritSec* FilterLock() { return this; }

    // Capabilities reported by GetCapabilities.
    static constexpr DWORD SeekingCapabilities =
        AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
        AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;

protected:
    // The streaming thread.
    DWORD ThreadProc() override;
    // Streaming thread, no lock held: about to block until the flush around the seek that
    // started the run has ended. Does nothing here; lets a test end the flush in that window.
    virtual void WaitingForFlushEnd() {}
    // Tells the streaming thread to exit (inside a flush, so that a wait for queue space ends),
    // waits for it and reclaims it. Under FilterLock; does nothing when no thread runs.
    void ExitStreamingThread();
    // Around a seek or a stop: the pins discard their queues and refuse packets until the end,
    // which also releases the streaming thread waiting for it.
    void BeginFlushOutputs();
    void EndFlushOutputs();
    // Streaming thread: data was lost before the next packet (the demultiplexer skipped damaged
    // bytes), so the next packet of every track is marked discontinuous, as at a run's start.
    void MarkDiscontinuities() { DiscontinuitySent.clear(); }

    std::unique_ptr<CBaseSplitterInputPin> InputPin;
    std::vector<std::unique_ptr<CBaseSplitterOutputPin>> OutputPins;  // creation order
    // Times in 100 ns. Read without a lock by the seeking interface while threads write them.
    std::atomic<REFERENCE_TIME> Duration{0};
    REFERENCE_TIME SegmentStart = 0;  // streaming thread only
    std::atomic<REFERENCE_TIME> SegmentStop{0};
    std::atomic<REFERENCE_TIME> CurrentPosition{0};
    // Written under FilterLock, read by the streaming thread at the start of every run: after
    // the seek handshake, but for the first run of a thread also while a seek may be writing.
    std::atomic<REFERENCE_TIME> PendingStart{0};
    std::atomic<REFERENCE_TIME> PendingStop{0};
    std::atomic<double> Rate{1.0};
    // Streaming thread only.
    std::set<DWORD> DiscontinuitySent;
    std::vector<CBaseSplitterOutputPin*> ActivePins;  // not owned, OutputPins order
    CAMEvent EndFlushEvent{FALSE};                    // auto reset
    std::atomic<bool> Flushing{false};
    QueueSpaceWait SpaceWait;
    SourceTurn Turn;
    int DeliveryPriority = 0;  // streaming thread only: 0 normal, -1 one step below
    CCritSec TrackPinsLock;
    std::map<DWORD, CBaseSplitterOutputPin*> TrackPins;  // not owned
    std::vector<std::unique_ptr<CBaseSplitterOutputPin>> RetiredPins;
    // The last seek carried out and who asked for it, under FilterLock.
    REFERENCE_TIME LastSeekStart = InvalidTime;
    REFERENCE_TIME LastSeekStop = InvalidTime;
    std::vector<const void*> LastSeekers;

private:
    void SetDeliveryPriority(int level);
    // Until the flush around the seek that started the run has ended, or a command is pending.
    void WaitForFlushEnd();
    // One run of the streaming thread after its start position is known.
    void CollectActivePins();
    void QueueEndOfStream(DWORD& command);
    // The next command, the source yielded while it waits; claimed again unless it is the exit.
    DWORD AwaitCommand();
    void IdleUntilExit();
};

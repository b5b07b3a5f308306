// The index scan of a file without an index chunk, on a thread of its own beside playback. It
// reads through a reader of its own over the container's source, so that the streaming thread's
// cache and position are untouched, at a priority below the streaming and delivery threads, and
// appends its entries to the container's IndexEntries as it finds them. It is the source's guest
// (splitter/SourceTurn.h says when a guest reads): before each packet it reads, it sleeps while
// the streaming thread needs the source.
//
// Threads: the owner (the filter's streaming thread) begins the scan and asks how far it has
// come; the scan thread publishes every packet under EntriesLock, under which the owner reads
// the entries and announces the time it waits for. The scan wakes the owner (Owner::Wake) only when
// it passes an announced time and when it ends. The streaming thread's Cede and a cancel wake
// the scan thread from its wait for its turn. Cancel, from any thread while the owner does not
// use the scan, ends it after the packet being read (at once when it waits for its turn) and
// joins the thread.
//
// Lifetime: the container must outlive the object; the destructor cancels.
#pragma once

#include "platform/AMThread.h"
#include "realmedia/container/RMFile.h"
#include "realmedia/container/RMIndexScan.h"
#include "realmedia/splitter/DemuxStart.h"
#include "splitter/SourceTurn.h"

#include <atomic>
#include <functional>
#include <memory>

class CIndexScan final : private CAMThread, private RMIndexScanObserver {
public:
    // What the scan tells its owner, on the scan thread. Plain functions, not virtual ones of
    // the owner: a scan that ends while its owner is being destroyed must not dispatch through
    // the owner's changing vtable.
    struct Owner {
        // The scan has passed the announced time or has ended: the owner's wait may be over.
        std::function<void()> Wake;
        // The scan read the whole data (or as far as reads succeeded); not called when cancelled.
        // The argument is the largest packet time found, in ms.
        std::function<void(DWORD)> Finished;
        // May be empty. The scan found the source claimed and is about to sleep until its turn,
        // no lock held: lets a test give the turn, or cancel, in that window.
        std::function<void()> WaitingForTurn;
    };

    // Nothing is read until Begin. The scan's reader is made here; when it cannot be, the scan
    // counts as ended at once with no entries. `turn` (the filter's) must outlive the object;
    // the scan is its guest until destroyed.
    CIndexScan(CRMFile& file, SourceTurn& turn, Owner owner);
    ~CIndexScan() override;

    // Owner: starts the scan thread, once; later calls do nothing. The thread's first read waits
    // for its turn like every other.
    void Begin();
    // What Decides does when the entries do not decide yet.
    enum class IfUndecided {
        JustAsk,       // nothing more
        WakeWhenDone,  // announces `start`: the scan wakes the owner once it passes it or ends
    };
    // Owner: true when the entries found so far decide where `start` lies as the whole index
    // would on a file whose times rise: `start` is at or before 0, the scan has read a packet
    // of the index stream later than it, the file has no index stream, or the scan has ended.
    // Otherwise false, and `ifUndecided` says whether the owner is to be woken.
    [[nodiscard]] bool Decides(REFERENCE_TIME start, IfUndecided ifUndecided);
    // Owner: withdraws an announced time.
    void Withdraw();
    // Owner: FindDemuxStart over the entries found so far.
    DemuxStart FindStart(REFERENCE_TIME start);

    // Any thread: the scan ends after the packet it reads, or at once when it waits for its turn
    // (RequestCancel), and Cancel waits for its thread.
    void RequestCancel();
    void Cancel();
    // Any thread: waits until the scan has ended (finished or cancelled), at most `timeoutMs`.
    [[nodiscard]] bool WaitUntilEnded(DWORD timeoutMs);

    CIndexScan(const CIndexScan&) = delete;
    CIndexScan& operator=(const CIndexScan&) = delete;

private:
    DWORD ThreadProc() override;
    // Waits for the turn to read: false when cancelled.
    bool MayRead() override;
    bool OnPacket(const RMMediaPacket& packet, const RMIndexEntry* entry) override;
    // EntriesLock held.
    bool DecidesLocked(LONGLONG ms) const;
    void MarkEnded();

    CRMFile& File;
    SourceTurn& Turn;
    const Owner Listener;
    const int32_t IndexStream;
    const RMPacketLayout Layout;
    std::unique_ptr<CBaseSplitterFile> Reader;  // the scan thread's while it runs
    bool Started = false;                       // owner only
    std::atomic<bool> Cancelled{false};
    CCritSec EntriesLock;  // File.IndexEntries and the fields below
    bool Ended = false;
    bool SeenIndexPacket = false;
    DWORD LatestIndexMs = 0;  // the largest time of the index stream's packets read
    bool Announced = false;
    LONGLONG AnnouncedMs = 0;
    CAMEvent EndedEvent{TRUE};
};

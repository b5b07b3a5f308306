// An IAsyncReader over bytes in memory that can hold a reader thread at a chosen byte position:
// the first SyncRead from a thread that is not exempt and that starts at or after the position
// blocks until ReleaseHold. With the filter's streaming thread exempt, that thread is the index
// scan's, held as a slow device would hold it, while playback reads on. The exempt threads' reads
// can be held the same way, apart (HoldExemptAt), and every read is logged with the kind of
// thread that made it. Thread safe.
#pragma once

#include "host/AsyncReaderBase.h"
#include "host/ComRef.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class HoldingAsyncReader : public AsyncReaderBase {
public:
    static ComRef<HoldingAsyncReader> Create(std::vector<BYTE> data);

    // Copies the bytes at `position`: S_OK, or S_FALSE when the data end first; E_INVALIDARG for
    // a negative position or length, E_POINTER for a null buffer. Blocks as described above.
    STDMETHODIMP SyncRead(LONGLONG position, LONG length, BYTE* buffer) override;
    STDMETHODIMP Length(LONGLONG* total, LONGLONG* available) override;

    // The calling thread's reads are never held by HoldAt, only by HoldExemptAt.
    void ExemptThisThread();
    // Holds the next read of a thread that is not exempt starting at or after `position`.
    void HoldAt(LONGLONG position);
    // Waits until a read is held; false when `timeout` passes first.
    bool WaitUntilHeld(std::chrono::milliseconds timeout);
    // Lets the held read (and any later one) go on; nothing is held afterwards.
    void ReleaseHold();
    // Lets the held read go on and holds the next one at or after `position` instead.
    void MoveHold(LONGLONG position);
    // The position of the read held now or last.
    LONGLONG HeldPosition() const;
    // SyncRead calls of threads that are not exempt, so far.
    size_t OtherReads() const;

    // The same for the exempt threads' reads, with holds of their own.
    void HoldExemptAt(LONGLONG position);
    bool WaitUntilExemptHeld(std::chrono::milliseconds timeout);
    void ReleaseExemptHold();

    // Every SyncRead so far, in the order in which they began.
    struct Call {
        bool Exempt;  // made by an exempt thread
        LONGLONG Position;
    };
    std::vector<Call> Log() const;

    ULONG References() const { return RefCount(); }

private:
    // One kind of thread's hold.
    struct Hold {
        bool Armed = false;
        LONGLONG Position = 0;
        size_t Holds = 0;     // reads held so far
        size_t Releases = 0;  // of them, those let go
        LONGLONG Held = -1;
    };

    explicit HoldingAsyncReader(std::vector<BYTE> data) : Data(std::move(data)) {}
    ~HoldingAsyncReader() override = default;
    // Lock held.
    bool Exempt() const { return Exempted.contains(std::this_thread::get_id()); }
    void HoldIfArmed(std::unique_lock<std::mutex>& lock, Hold& hold, LONGLONG position);
    bool WaitUntil(Hold& hold, std::chrono::milliseconds timeout);
    void LetGo(Hold& hold);

    const std::vector<BYTE> Data;
    mutable std::mutex Lock;
    std::condition_variable Changed;
    std::set<std::thread::id> Exempted;
    Hold OthersHold;
    Hold ExemptHold;
    size_t Others = 0;
    std::vector<Call> Calls;
};

/*
 * Serves reads from memory and parks one chosen read until a controlling thread lets it go. The
 * controller arms a position, waits until a read is held there, then releases or moves the hold.
 * Both sides meet on one mutex and one condition variable, and the counters Holds and Releases
 * tell which held reads may go on.
 */
#include "tests/support/HoldingAsyncReader.h"

#include <cstring>

ComRef<HoldingAsyncReader> HoldingAsyncReader::Create(std::vector<BYTE> data) {
    return ComRef<HoldingAsyncReader>::Adopt(new HoldingAsyncReader(std::move(data)));
}

STDMETHODIMP HoldingAsyncReader::SyncRead(LONGLONG position, LONG length, BYTE* buffer) {
    if (!buffer) {
        return E_POINTER;
    }
    if (position < 0 || length < 0) {
        return E_INVALIDARG;
    }
    {
        std::unique_lock<std::mutex> lock(Lock);
        if (!Exempt()) {
            ++Others;
            if (Armed && position >= HoldPositionValue) {
                // Disarmed before the wait, so that just this read stops and later ones pass until
                // the hold is armed again.
                Armed = false;
                Held = position;
                // The read's number is its ticket. If read 1 waits and MoveHold sets Releases to
                // 1, read 1 may go even when read 2 is held before it wakes, since read 2 needs
                // Releases to reach 2.
                const size_t mine = ++Holds;
                Changed.notify_all();
                Changed.wait(lock, [this, mine] { return Releases >= mine; });
            }
        }
    }
    // The lock is already released here; Data is const, so copies on several threads need none.
    const auto size = static_cast<LONGLONG>(Data.size());
    const LONGLONG available = position < size ? size - position : 0;
    const LONGLONG n = length < available ? length : available;
    if (n > 0) {
        std::memcpy(buffer, Data.data() + position, static_cast<size_t>(n));
    }
    return n == length ? S_OK : S_FALSE;
}

STDMETHODIMP HoldingAsyncReader::Length(LONGLONG* total, LONGLONG* available) {
    if (!total || !available) {
        return E_POINTER;
    }
    *total = *available = static_cast<LONGLONG>(Data.size());
    return S_OK;
}

void HoldingAsyncReader::ExemptThisThread() {
    std::lock_guard<std::mutex> lock(Lock);
    Exempted.insert(std::this_thread::get_id());
}

void HoldingAsyncReader::HoldAt(LONGLONG position) {
    std::lock_guard<std::mutex> lock(Lock);
    Armed = true;
    HoldPositionValue = position;
}

bool HoldingAsyncReader::WaitUntilHeld(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(Lock);
    return Changed.wait_for(lock, timeout, [this] { return Holds > Releases; });
}

void HoldingAsyncReader::ReleaseHold() {
    {
        std::lock_guard<std::mutex> lock(Lock);
        // Also cancels a hold that no read has reached yet.
        Armed = false;
        Releases = Holds;
    }
    Changed.notify_all();
}

void HoldingAsyncReader::MoveHold(LONGLONG position) {
    {
        std::lock_guard<std::mutex> lock(Lock);
        Releases = Holds;
        Armed = true;
        HoldPositionValue = position;
    }
    Changed.notify_all();
}

LONGLONG HoldingAsyncReader::HeldPosition() const {
    std::lock_guard<std::mutex> lock(Lock);
    return Held;
}

size_t HoldingAsyncReader::OtherReads() const {
    std::lock_guard<std::mutex> lock(Lock);
    return Others;
}

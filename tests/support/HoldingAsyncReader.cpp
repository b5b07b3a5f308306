/*
 * Reads are served from a byte vector, and chosen ones are parked on a condition variable. A
 * parked read raises its hold's Holds and sleeps until Releases catches up; letting go sets
 * Releases equal to Holds. One mutex guards the holds, the log and the exempt set, while one
 * condition variable wakes both parked readers and the threads waiting for them.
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
        // Logging comes before the hold, so a parked read already shows in Log and OtherReads. The
        // lock ends with this block; the copy below needs none because Data is const.
        std::unique_lock<std::mutex> lock(Lock);
        const bool exempt = Exempt();
        Calls.push_back({exempt, position});
        if (!exempt) {
            ++Others;
        }
        HoldIfArmed(lock, exempt ? ExemptHold : OthersHold, position);
    }
    const auto size = static_cast<LONGLONG>(Data.size());
    const LONGLONG available = position < size ? size - position : 0;
    const LONGLONG n = length < available ? length : available;
    if (n > 0) {
        std::memcpy(buffer, Data.data() + position, static_cast<size_t>(n));
    }
    return n == length ? S_OK : S_FALSE;
}

void HoldingAsyncReader::HoldIfArmed(std::unique_lock<std::mutex>& lock, Hold& hold,
                                     LONGLONG position) {
    if (!hold.Armed || position < hold.Position) {
        return;
    }
    // Disarming first means one arming parks one read. `mine` is that read's ticket: the first
    // waits for Releases to reach 1, and still wakes if a second read has meanwhile raised Holds
    // to 2.
    hold.Armed = false;
    hold.Held = position;
    const size_t mine = ++hold.Holds;
    Changed.notify_all();
    Changed.wait(lock, [&hold, mine] { return hold.Releases >= mine; });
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
    OthersHold.Armed = true;
    OthersHold.Position = position;
}

void HoldingAsyncReader::HoldExemptAt(LONGLONG position) {
    std::lock_guard<std::mutex> lock(Lock);
    ExemptHold.Armed = true;
    ExemptHold.Position = position;
}

bool HoldingAsyncReader::WaitUntil(Hold& hold, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(Lock);
    // The counters persist, so a read parked before this call is seen at once and no notification
    // can be missed.
    return Changed.wait_for(lock, timeout, [&hold] { return hold.Holds > hold.Releases; });
}

bool HoldingAsyncReader::WaitUntilHeld(std::chrono::milliseconds timeout) {
    return WaitUntil(OthersHold, timeout);
}

bool HoldingAsyncReader::WaitUntilExemptHeld(std::chrono::milliseconds timeout) {
    return WaitUntil(ExemptHold, timeout);
}

void HoldingAsyncReader::LetGo(Hold& hold) {
    {
        std::lock_guard<std::mutex> lock(Lock);
        hold.Armed = false;
        // Assigning rather than incrementing leaves no spare release when nothing is parked, which
        // would let a later hold fall straight through.
        hold.Releases = hold.Holds;
    }
    Changed.notify_all();
}

void HoldingAsyncReader::ReleaseHold() {
    LetGo(OthersHold);
}

void HoldingAsyncReader::ReleaseExemptHold() {
    LetGo(ExemptHold);
}

// Releasing and arming again under one lock leaves no gap for another read to slip through. The
// released read is past the armed check, so the new position cannot catch it again.
void HoldingAsyncReader::MoveHold(LONGLONG position) {
    {
        std::lock_guard<std::mutex> lock(Lock);
        OthersHold.Releases = OthersHold.Holds;
        OthersHold.Armed = true;
        OthersHold.Position = position;
    }
    Changed.notify_all();
}

LONGLONG HoldingAsyncReader::HeldPosition() const {
    std::lock_guard<std::mutex> lock(Lock);
    return OthersHold.Held;
}

size_t HoldingAsyncReader::OtherReads() const {
    std::lock_guard<std::mutex> lock(Lock);
    return Others;
}

std::vector<HoldingAsyncReader::Call> HoldingAsyncReader::Log() const {
    std::lock_guard<std::mutex> lock(Lock);
    return Calls;
}

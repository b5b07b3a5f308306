/*
 * Turns each sample delivered to the callback into one JSON line and can park the delivering
 * thread until the program lets it go. The delivering thread enters through SampleCB, while the
 * test program arms, waits, releases and reads from its own thread. One mutex guards the record,
 * the latest start time and the hold state, and one condition variable carries the news both ways.
 * A hold runs from HoldFrom through WaitHeld to ReleaseHold, and must be armed before the sample
 * it is meant to catch arrives.
 */
#include "winetests/GrabberLog.h"

#include "host/Md5.h"
#include "winetests/JsonText.h"

#include <chrono>

namespace {

// A held delivery goes on by itself after this long, so a program that lost track of it ends.
constexpr auto kHoldLimit = std::chrono::seconds(60);

// A missing time becomes a bare null, so it stays distinct from a real time of 0.
std::string JsonTime(bool present, REFERENCE_TIME time) {
    return present ? std::to_string(time) : "null";
}

const char* JsonBool(bool value) {
    return value ? "true" : "false";
}

}  // namespace

CGrabberLog::CGrabberLog(int pin) : Pin(pin) {}

STDMETHODIMP CGrabberLog::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    if (iid == IID_IUnknown || iid == IID_ISampleGrabberCB) {
        *out = static_cast<ISampleGrabberCB*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CGrabberLog::AddRef() {
    return InterlockedIncrement(&References);
}

STDMETHODIMP_(ULONG) CGrabberLog::Release() {
    // Kept in a local because the member is gone once the object deletes itself.
    const LONG left = InterlockedDecrement(&References);
    if (left == 0) {
        delete this;
    }
    return left;
}

STDMETHODIMP CGrabberLog::SampleCB(double, IMediaSample* sample) {
    if (sample == nullptr) {
        return E_POINTER;
    }
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    const HRESULT times = sample->GetTime(&start, &stop);
    // VFW_S_NO_STOP_TIME means only the start is valid; with any other result but S_OK both times
    // print as null.
    const bool hasStart = times == S_OK || times == VFW_S_NO_STOP_TIME;
    const bool hasStop = times == S_OK;
    const long size = sample->GetActualDataLength();
    BYTE* data = nullptr;
    std::string md5 = "?";
    if (SUCCEEDED(sample->GetPointer(&data)) && data != nullptr && size >= 0) {
        md5 = Md5Hex(data, static_cast<size_t>(size));
    }
    std::string line = "{\"pin\":" + std::to_string(Pin) +
                       ",\"event\":\"sample\",\"start\":" + JsonTime(hasStart, start) +
                       ",\"stop\":" + JsonTime(hasStop, stop) +
                       ",\"sync\":" + JsonBool(sample->IsSyncPoint() == S_OK) +
                       ",\"discontinuity\":" + JsonBool(sample->IsDiscontinuity() == S_OK) +
                       ",\"preroll\":" + JsonBool(sample->IsPreroll() == S_OK) +
                       ",\"size\":" + std::to_string(size) + ",\"md5\":\"" + md5 + "\"}";
    // Taken only now, so hashing a large sample does not block the program's calls.
    std::unique_lock<std::mutex> lock(Lock);
    Recorded.push_back(std::move(line));
    // Keeps the maximum: after starts of 5 s and then 2 s it stays at 5 s, so a backward seek does
    // not lower it.
    if (hasStart && (!AnyStart || start > LatestStart)) {
        AnyStart = true;
        LatestStart = start;
    }
    Changed.notify_all();
    // Comes after recording, so the held sample is already in Lines and counts for WaitReached.
    if (HoldPhase == HoldState::Armed && hasStart && start >= HoldTime) {
        Hold(lock);
    }
    return S_OK;
}

STDMETHODIMP CGrabberLog::BufferCB(double, BYTE*, long) {
    return E_NOTIMPL;
}

void CGrabberLog::Hold(std::unique_lock<std::mutex>& lock) {
    HoldPhase = HoldState::Held;
    Changed.notify_all();
    // Counted, not read from the phase: the program may arm the next hold before this thread
    // wakes up from the release of this one.
    const unsigned releases = Releases;
    // The wait gives up the mutex, so Mark, Lines and ReleaseHold work meanwhile. If Releases was
    // 3, a release makes it 4 and the thread leaves even if HoldFrom has already set the phase
    // back to Armed.
    if (!Changed.wait_for(lock, kHoldLimit, [this, releases] { return Releases != releases; })) {
        HoldTimedOut = true;
        HoldPhase = HoldState::Released;
    }
}

void CGrabberLog::Mark(const std::string& name) {
    std::lock_guard<std::mutex> lock(Lock);
    Recorded.push_back("{\"pin\":" + std::to_string(Pin) +
                       ",\"event\":\"mark\",\"name\":" + JsonString(name) + "}");
}

void CGrabberLog::HoldFrom(REFERENCE_TIME time) {
    std::lock_guard<std::mutex> lock(Lock);
    HoldPhase = HoldState::Armed;
    HoldTime = time;
}

bool CGrabberLog::WaitHeld(DWORD milliseconds) {
    std::unique_lock<std::mutex> lock(Lock);
    return Changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                            [this] { return HoldPhase == HoldState::Held; });
}

// Also disarms a hold that no sample has reached yet. The release is not saved up: a later hold
// starts from the new count and needs its own release.
void CGrabberLog::ReleaseHold() {
    std::lock_guard<std::mutex> lock(Lock);
    HoldPhase = HoldState::Released;
    ++Releases;
    Changed.notify_all();
}

bool CGrabberLog::WaitReached(REFERENCE_TIME time, DWORD milliseconds) {
    std::unique_lock<std::mutex> lock(Lock);
    return Changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                            [this, time] { return AnyStart && LatestStart >= time; });
}

bool CGrabberLog::HoldKeptItsLimit() {
    std::lock_guard<std::mutex> lock(Lock);
    return !HoldTimedOut;
}

std::vector<std::string> CGrabberLog::Lines() {
    std::lock_guard<std::mutex> lock(Lock);
    return Recorded;
}

// What one Sample Grabber saw: its callback (ISampleGrabberCB::SampleCB) turns every sample into
// one JSON line in the sample format of `rmsplit dump --json`, and the test program adds marker
// lines between them. It can also hold the delivering thread at the first sample from a given
// time on, so the program can pause the graph while that stream is known to be mid-way. A held
// thread does not return when the graph flushes (the callback cannot see a flush), so a hold is
// released before anything flushes: the program pauses, releases, and the paused renderer then
// keeps the stream back the way a renderer must, until it runs or is flushed.
// Reference counted: created with one reference for its creator; the grabber takes its own.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <qedit.h>
#include <vfwmsgs.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class CGrabberLog : public ISampleGrabberCB {
public:
    explicit CGrabberLog(int pin);
    CGrabberLog(const CGrabberLog&) = delete;
    CGrabberLog& operator=(const CGrabberLog&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // Called on the thread that delivers to the grabber. The times are read from the sample
    // itself: the grabber's own time argument cannot tell a missing stop time from a present one.
    STDMETHODIMP SampleCB(double time, IMediaSample* sample) override;
    STDMETHODIMP BufferCB(double time, BYTE* buffer, long size) override;

    // A line of its own at this point of the record, {"pin":N,"event":"mark","name":NAME}.
    void Mark(const std::string& name);
    // The next sample starting at or after `time` (100 ns) holds its thread, once, until Release.
    void HoldFrom(REFERENCE_TIME time);
    // Waits until a sample is held; false when none is within the limit.
    bool WaitHeld(DWORD milliseconds);
    // Lets the held thread (and any later one) go on.
    void ReleaseHold();
    // Waits until a sample starting at or after `time` has been recorded, without holding it;
    // false when none came within the limit.
    bool WaitReached(REFERENCE_TIME time, DWORD milliseconds);
    // False when a held thread was never released in time (it then went on by itself).
    bool HoldKeptItsLimit();
    std::vector<std::string> Lines();

private:
    virtual ~CGrabberLog() = default;
    void Hold(std::unique_lock<std::mutex>& lock);

    const int Pin;
    LONG References = 1;
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<std::string> Recorded;
    bool AnyStart = false;
    REFERENCE_TIME LatestStart = 0;
    enum class HoldState { None, Armed, Held, Released } HoldPhase = HoldState::None;
    REFERENCE_TIME HoldTime = 0;
    unsigned Releases = 0;
    bool HoldTimedOut = false;
};

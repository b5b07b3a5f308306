// Locks and events of our own over the platform's primitives.
#pragma once
#include "platform/platform.h"

#include <memory>

// A re-entrant critical section: the thread that holds it may take it again.
class CCritSec {
public:
    CCritSec();
    ~CCritSec();
    CCritSec(const CCritSec&) = delete;
    CCritSec& operator=(const CCritSec&) = delete;
    void Lock();
    void Unlock();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Holds a critical section for its scope. The lock is not owned and must outlive the guard.
class CAutoLock {
public:
    explicit CAutoLock(CCritSec* lock) : m_lock(lock) { m_lock->Lock(); }
    ~CAutoLock() { m_lock->Unlock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CCritSec* m_lock;
};

// An event, auto-reset (one waiter released per Set) or manual-reset (stays set until Reset).
class CAMEvent {
public:
    explicit CAMEvent(BOOL fManualReset = FALSE);
    ~CAMEvent();
    CAMEvent(const CAMEvent&) = delete;
    CAMEvent& operator=(const CAMEvent&) = delete;
    void Set();
    void Reset();
    // Waits up to dwTimeout milliseconds (INFINITE for no limit). TRUE when the event was set;
    // an auto-reset event is then reset.
    BOOL Wait(DWORD dwTimeout = INFINITE);
    BOOL Check() { return Wait(0); }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

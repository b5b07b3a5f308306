// A worker thread with a synchronous command handshake: callers post a command and block until
// the worker replies; the worker takes commands when it chooses.
#pragma once
#include "platform/Sync.h"

#include <atomic>
#include <memory>

#ifndef _WIN32
// Thread priority levels, as the Windows API numbers them.
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#endif

class CAMThread {
public:
    CAMThread();
    // Waits for a thread that is still running to end: the owner must have told it to exit.
    virtual ~CAMThread();
    CAMThread(const CAMThread&) = delete;
    CAMThread& operator=(const CAMThread&) = delete;

    // Starts ThreadProc on a new thread unless one exists (then FALSE). A thread that has ended
    // is reclaimed first. The thread runs at `level` (THREAD_PRIORITY_*) from its first
    // instruction, so a background worker never competes at normal priority.
    BOOL Create(int level = THREAD_PRIORITY_NORMAL);
    // Posts a command and blocks until the worker replies; returns the reply. Callers are
    // serialised. (DWORD)E_FAIL at once when no thread exists, and E_FAIL too if the worker
    // ends without answering (so no caller is left waiting on a thread that is gone).
    DWORD CallWorker(DWORD dwParam);
    // Worker side: blocks until a command is posted and returns it.
    DWORD GetRequest();
    // Worker side: TRUE (and the command in *pParam, if non-null) when a command is posted and
    // not yet answered; the command stays pending. Never blocks.
    BOOL CheckRequest(DWORD* pParam);
    // Worker side: answers the pending command, releasing the caller of CallWorker. Does
    // nothing when no command is pending.
    void Reply(DWORD dw);
    // Any thread: releases the worker from WaitForWork, now or, when it is not waiting, at its
    // next call. The worker's own state must be changed before this, so that the worker, woken,
    // finds it changed.
    void WakeWorker();

    // TRUE from Create until the worker calls ClearThreadExists, its ThreadProc returns, or
    // Close.
    BOOL ThreadExists() const { return m_exists.load(); }
    // Waits for the thread, if any, to end and releases it. Not on the worker itself.
    void Close();

    // Sets the running thread's priority (THREAD_PRIORITY_NORMAL, _BELOW_NORMAL or _LOWEST).
    // Returns FALSE when there is no thread (ThreadExists FALSE) or the platform refused; the level
    // asked for is remembered either way. Where raising a lowered thread back is not permitted, it
    // stays lowered.
    BOOL SetPriority(int level);
    // The level last asked for with SetPriority since the thread started (Create's at start).
    int RequestedPriority() const { return m_priority.load(); }

protected:
    // The thread body. Its return value ends the thread.
    virtual DWORD ThreadProc() = 0;
    // Worker side: blocks until a command is posted or WakeWorker is called; returns at once when
    // a command is pending, or when a WakeWorker or a command came since the last return (even
    // one answered by now). That wake is kept until taken, so one that comes after the worker
    // tested what it waits for and before it blocks here is not lost. The worker tests its
    // condition before every call and again after every return. With a time limit it also
    // returns when that has passed.
    void WaitForWork(DWORD dwTimeout = INFINITE);
    // Worker side: marks the thread as gone (ThreadExists FALSE) before it replies to its exit
    // command, so no caller posts to a thread that is about to end.
    void ClearThreadExists() { m_exists.store(FALSE); }

private:
    struct Impl;
    static void ThreadEntry(void* self);  // runs ThreadProc, then answers a command left over
    void Reclaim();                       // joins an ended OS thread

    std::unique_ptr<Impl> m_impl;
    std::atomic<BOOL> m_exists{FALSE};
    std::atomic<int> m_priority{THREAD_PRIORITY_NORMAL};
};

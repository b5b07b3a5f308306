// The command handshake of CAMThread. The OS thread itself lives in platform/native or
// platform/win (OsThread.h).
#include "platform/AMThread.h"

#include "platform/OsThread.h"

using platform_detail::OsThread;

struct CAMThread::Impl {
    CCritSec callLock;             // serialises CallWorker: one command in flight at a time
    CCritSec lifeLock;             // serialises Create and Close
    CCritSec stateLock;            // the fields below
    CAMEvent requestPosted{TRUE};  // manual reset: set while a command awaits its reply
    CAMEvent replyReady{FALSE};    // auto reset: releases the caller of CallWorker
    CAMEvent wake{FALSE};          // auto reset: a command or a WakeWorker since WaitForWork
    bool pending = false;          // a command is posted and not yet answered
    bool running = false;          // ThreadProc has not returned yet
    DWORD param = 0;
    DWORD result = 0;
    OsThread* os = nullptr;  // owned; joined by Reclaim

    // Answers the pending command; stateLock held.
    void Answer(DWORD value) {
        result = value;
        pending = false;
        requestPosted.Reset();
        replyReady.Set();
    }
};

CAMThread::CAMThread() : m_impl(std::make_unique<Impl>()) {}

CAMThread::~CAMThread() {
    Close();
    if (m_impl->os) {
        // Destroyed on its own worker: nothing can wait for the thread any more.
        platform_detail::DetachOsThread(m_impl->os);
    }
}

void CAMThread::ThreadEntry(void* self) {
    auto* thread = static_cast<CAMThread*>(self);
    thread->ThreadProc();
    Impl& impl = *thread->m_impl;
    CAutoLock lock(&impl.stateLock);
    thread->m_exists.store(FALSE);
    impl.running = false;
    if (impl.pending) {
        impl.Answer(static_cast<DWORD>(E_FAIL));
    }
}

void CAMThread::Reclaim() {
    OsThread* os = nullptr;
    {
        CAutoLock lock(&m_impl->stateLock);
        if (m_impl->os && platform_detail::IsCurrentOsThread(m_impl->os)) {
            return;  // a thread cannot wait for itself; the next Create or Close does it
        }
        os = m_impl->os;
        m_impl->os = nullptr;
    }
    if (os) {
        platform_detail::JoinOsThread(os);
    }
}

BOOL CAMThread::Create(int level) {
    CAutoLock life(&m_impl->lifeLock);
    if (m_exists.load()) {
        return FALSE;
    }
    // A worker that cleared ThreadExists may still be on its way out: wait for it here so two
    // OS threads never share this object.
    Reclaim();
    CAutoLock lock(&m_impl->stateLock);
    if (m_impl->os) {
        return FALSE;  // Create from the ending worker itself
    }
    m_impl->pending = false;
    m_impl->requestPosted.Reset();
    m_impl->wake.Reset();  // wakes meant for an earlier thread
    m_impl->running = true;
    m_priority.store(level);
    m_exists.store(TRUE);
    m_impl->os = platform_detail::StartOsThread(&CAMThread::ThreadEntry, this, level);
    if (!m_impl->os) {
        m_exists.store(FALSE);
        m_impl->running = false;
        return FALSE;
    }
    return TRUE;
}

void CAMThread::Close() {
    CAutoLock life(&m_impl->lifeLock);
    Reclaim();
    CAutoLock lock(&m_impl->stateLock);
    if (!m_impl->os) {
        m_exists.store(FALSE);
    }
}

DWORD CAMThread::CallWorker(DWORD dwParam) {
    CAutoLock call(&m_impl->callLock);
    {
        CAutoLock lock(&m_impl->stateLock);
        if (!m_exists.load() || !m_impl->running) {
            return static_cast<DWORD>(E_FAIL);
        }
        m_impl->param = dwParam;
        m_impl->pending = true;
        m_impl->requestPosted.Set();
        m_impl->wake.Set();  // after pending: a worker woken by it finds the command
    }
    m_impl->replyReady.Wait();
    CAutoLock lock(&m_impl->stateLock);
    return m_impl->result;
}

DWORD CAMThread::GetRequest() {
    for (;;) {
        m_impl->requestPosted.Wait();
        CAutoLock lock(&m_impl->stateLock);
        if (m_impl->pending) {
            return m_impl->param;
        }
    }
}

BOOL CAMThread::CheckRequest(DWORD* pParam) {
    CAutoLock lock(&m_impl->stateLock);
    if (!m_impl->pending) {
        return FALSE;
    }
    if (pParam) {
        *pParam = m_impl->param;
    }
    return TRUE;
}

void CAMThread::Reply(DWORD dw) {
    CAutoLock lock(&m_impl->stateLock);
    if (m_impl->pending) {
        m_impl->Answer(dw);
    }
}

void CAMThread::WakeWorker() {
    m_impl->wake.Set();
}

void CAMThread::WaitForWork(DWORD dwTimeout) {
    if (CheckRequest(nullptr)) {
        return;
    }
    m_impl->wake.Wait(dwTimeout);
}

BOOL CAMThread::SetPriority(int level) {
    m_priority.store(level);
    CAutoLock lock(&m_impl->stateLock);
    if (!m_exists.load() || !m_impl->os || !m_impl->running) {
        return FALSE;  // no thread, or one that has announced its end
    }
    return platform_detail::SetOsThreadPriority(m_impl->os, level) ? TRUE : FALSE;
}

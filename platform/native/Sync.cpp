// Locks and events over the standard library's primitives.
#include "platform/Sync.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

// Wraps a recursive mutex and a condition variable behind private structs. A thread that owns the
// lock may take it again and must unlock it as often.
struct CCritSec::Impl {
    std::recursive_mutex mutex;
};

CCritSec::CCritSec() : m_impl(std::make_unique<Impl>()) {}
// Defaulted here because destroying m_impl needs the complete Impl.
CCritSec::~CCritSec() = default;

void CCritSec::Lock() {
    m_impl->mutex.lock();
}

void CCritSec::Unlock() {
    m_impl->mutex.unlock();
}

struct CAMEvent::Impl {
    std::mutex mutex;
    std::condition_variable signalled;
    // Guarded by mutex. It remembers a Set that comes before any Wait; repeated Sets do not add
    // up.
    bool set = false;
    bool manualReset = false;
};

CAMEvent::CAMEvent(BOOL fManualReset) : m_impl(std::make_unique<Impl>()) {
    m_impl->manualReset = fManualReset != FALSE;
}

CAMEvent::~CAMEvent() = default;

void CAMEvent::Set() {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->set = true;
    // An auto-reset event releases one waiter; a manual one all of them.
    if (m_impl->manualReset) {
        m_impl->signalled.notify_all();
    } else {
        m_impl->signalled.notify_one();
    }
}

void CAMEvent::Reset() {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->set = false;
}

BOOL CAMEvent::Wait(DWORD dwTimeout) {
    std::unique_lock<std::mutex> lock(m_impl->mutex);
    auto isSet = [this] { return m_impl->set; };
    if (dwTimeout == INFINITE) {
        m_impl->signalled.wait(lock, isSet);
    } else if (!m_impl->signalled.wait_for(lock, std::chrono::milliseconds(dwTimeout), isSet)) {
        return FALSE;
    }
    // Still under the lock, so one Set lets only one waiter through an auto-reset event.
    if (!m_impl->manualReset) {
        m_impl->set = false;
    }
    return TRUE;
}

// Locks and events over Win32 critical sections and event objects.
#include "platform/Sync.h"

// Each lock or event owns one Win32 primitive, created in its constructor and released in its
// destructor, so no thread may still be using it then.
struct CCritSec::Impl {
    CRITICAL_SECTION section;
};

CCritSec::CCritSec() : m_impl(std::make_unique<Impl>()) {
    InitializeCriticalSection(&m_impl->section);
}

CCritSec::~CCritSec() {
    DeleteCriticalSection(&m_impl->section);
}

void CCritSec::Lock() {
    // The owning thread may enter again, but needs one Unlock per Lock.
    EnterCriticalSection(&m_impl->section);
}

void CCritSec::Unlock() {
    LeaveCriticalSection(&m_impl->section);
}

struct CAMEvent::Impl {
    HANDLE event = nullptr;
};

CAMEvent::CAMEvent(BOOL fManualReset) : m_impl(std::make_unique<Impl>()) {
    m_impl->event = CreateEventW(nullptr, fManualReset, FALSE, nullptr);
}

CAMEvent::~CAMEvent() {
    if (m_impl->event) {
        CloseHandle(m_impl->event);
    }
}

void CAMEvent::Set() {
    SetEvent(m_impl->event);
}

void CAMEvent::Reset() {
    ResetEvent(m_impl->event);
}

// FALSE covers a timeout and a failed wait alike. With auto-reset, a successful wait also clears
// the signal.
BOOL CAMEvent::Wait(DWORD dwTimeout) {
    return WaitForSingleObject(m_impl->event, dwTimeout) == WAIT_OBJECT_0;
}

// Threads over the Win32 thread API; priorities are the Windows levels themselves.
#include "platform/OsThread.h"

#include <new>

namespace platform_detail {

struct OsThread {
    HANDLE handle = nullptr;
    DWORD id = 0;
    void (*entry)(void*) = nullptr;
    void* arg = nullptr;
};

namespace {

DWORD WINAPI Run(LPVOID param) {
    auto* t = static_cast<OsThread*>(param);
    t->entry(t->arg);
    return 0;
}

}  // namespace

OsThread* StartOsThread(void (*entry)(void*), void* arg, int level) {
    auto* t = new (std::nothrow) OsThread;
    if (!t) {
        return nullptr;
    }
    t->entry = entry;
    t->arg = arg;
    // Suspended until its priority is set, so that it never runs a step at another level.
    t->handle = CreateThread(nullptr, 0, Run, t, CREATE_SUSPENDED, &t->id);
    if (!t->handle) {
        delete t;
        return nullptr;
    }
    if (level != THREAD_PRIORITY_NORMAL) {
        SetThreadPriority(t->handle, level);
    }
    ResumeThread(t->handle);
    return t;
}

void JoinOsThread(OsThread* thread) {
    WaitForSingleObject(thread->handle, INFINITE);
    CloseHandle(thread->handle);
    delete thread;
}

void DetachOsThread(OsThread* thread) {
    // The thread no longer reads the record once it runs its entry function.
    CloseHandle(thread->handle);
    delete thread;
}

bool IsCurrentOsThread(const OsThread* thread) {
    return thread->id == GetCurrentThreadId();
}

bool SetOsThreadPriority(OsThread* thread, int level) {
    return SetThreadPriority(thread->handle, level) != FALSE;
}

}  // namespace platform_detail
